#pragma once

// How the process keeps its memory.
namespace MemoryUse {

// How the heaps keep memory while the app works; call once at start, before
// the first thread. Blocks up to 4 MB (what a download reads from the socket
// at once, pictures up to a screen's size) come from the heaps, which keep
// what is freed for the next blocks and give back the free end of a heap only
// past 16 MB: pages of their own for every block from 128 KB up made each
// block a download reads a new mapping faulted in page by page (a download
// took five times as long as curl's). The threads that decode pictures, read
// the network and paint share two heaps (by default the C library gives each
// of up to eight per core one of its own, each keeping free memory of its
// own). What the heaps keep goes back at rest (below).
void keepFreedBlocksUntilRest();

// Once the app comes to rest (a screen was left, the pictures asked for
// came, the downloads ended, the app went to the background), the free pages
// of every heap go back to the system: kRestMs after the last such moment of
// a burst, on the main thread. May be called from any thread.
void giveBackWhenAtRest();
constexpr int kRestMs = 1000;

// Gives the heaps' free pages back to the system now.
void giveBackFreePages();

// The resident memory of this process, in KiB (0 where it cannot be read).
long residentKiB();

}  // namespace MemoryUse
