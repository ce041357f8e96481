#include "platform/MemoryUse.h"

#include <QByteArray>
#include <QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryUse {

namespace {
// Blocks of this size and more are mapped on their own: a cover of 300 x 300
// pixels already is (360 KB), the row texts and answers of the catalogue are not.
constexpr int kOwnPagesFrom = 128 * 1024;
// Threads that decode pictures share two heaps instead of one each.
constexpr int kHeaps = 2;
}  // namespace

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
  // A fixed size also keeps the heap's trimming size fixed (the top of the
  // heap goes back once 128 KB of it are free).
  mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
  mallopt(M_ARENA_MAX, kHeaps);
#endif
}

long residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
  return 0;
}

}  // namespace MemoryUse
