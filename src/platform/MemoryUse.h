#pragma once

// How the process keeps its memory.
namespace MemoryUse {

// The threads that decode pictures, read the network and paint share two
// heaps (by default the C library gives each of up to eight per core one of
// its own, each keeping free memory of its own). Call once at start, before
// the first thread. The C library's other settings stay its own: it keeps
// freed blocks for the next ones of their size, where pages of their own for
// every block from 128 KB up made each block a download reads from the socket
// a new mapping, faulted in page by page.
void shareTwoHeaps();

// While the app works, the C library's heaps keep what is freed for the
// next blocks (a download reads every block from the socket into memory
// used again and again, not into new pages faulted in one by one). Once the
// app comes to rest (a screen was left, the downloads ended, the app went to
// the background), the free pages of every heap go back to the system:
// kRestMs after the first such moment, once for a burst of them, on the
// main thread. May be called from any thread.
void giveBackWhenAtRest();
constexpr int kRestMs = 2000;

// Gives the heaps' free pages back to the system now.
void giveBackFreePages();

// The resident memory of this process, in KiB (0 where it cannot be read).
long residentKiB();

}  // namespace MemoryUse
