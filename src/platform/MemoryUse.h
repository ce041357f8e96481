#pragma once

// How the process keeps its memory.
namespace MemoryUse {

// Large blocks (pictures, drawing buffers, answers) get pages of their own,
// which go back to the system as soon as they are freed. By default the C
// library raises that size to the largest block freed so far (up to 32 MB),
// after which pictures come from the shared heap, and a heap with a few small
// blocks still alive among freed pictures keeps all their pages. Call once at
// start, before the first window.
void returnLargeBlocksWhenFreed();

// The resident memory of this process, in KiB (0 where it cannot be read).
long residentKiB();

}  // namespace MemoryUse
