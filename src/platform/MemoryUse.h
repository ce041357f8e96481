#pragma once

// How the process keeps its memory.
namespace MemoryUse {

// How the heaps keep memory at rest; call once at start, before the first
// thread. Blocks from 128 KB up (pictures, drawing buffers, answers) get pages
// of their own, which go back to the system as soon as they are freed, and a
// heap gives back its free end once 128 KB of it are free. (By default the C
// library raises that size to the largest block freed so far, up to 32 MB,
// after which pictures come from the heaps, and a heap with a few small blocks
// still alive among freed pictures keeps all their pages.) The threads that
// decode pictures, read the network and paint share two heaps (by default the
// C library gives each of up to eight per core one of its own, each keeping
// free memory of its own).
void setUpHeaps();

// While at least one lives, a large transfer runs (a download): blocks up to
// 4 MB (what Qt reads from the socket at once) come from the heaps, which keep
// what is freed for the next blocks and give back the free end of a heap only
// past 16 MB. Pages of their own for every block from 128 KB up made each
// block a download reads a new mapping faulted in page by page (a download
// took five times as long as curl's). When the last one goes, the heaps keep
// memory as at rest again and give back what they hold once the app comes to
// rest (below). Made and ended on any thread.
class LargeTransfer {
 public:
  LargeTransfer();
  ~LargeTransfer();
  LargeTransfer(const LargeTransfer&) = delete;
  LargeTransfer& operator=(const LargeTransfer&) = delete;
};

// Once the app comes to rest (a screen was left, the pictures asked for
// came, the last large transfer ended, the app went to the background), the
// free pages of every heap go back to the system: kRestMs after the last such
// moment of a burst, on the main thread, unless a large transfer runs by then.
// May be called from any thread.
void giveBackWhenAtRest();
constexpr int kRestMs = 1000;

// Gives the heaps' free pages back to the system now.
void giveBackFreePages();

// The resident memory of this process, in KiB (0 where it cannot be read).
long residentKiB();

}  // namespace MemoryUse
