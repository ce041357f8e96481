#include "platform/MemoryUse.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryUse {

namespace {
// At rest: a cover of 300 x 300 pixels already gets pages of its own (360 KB),
// the row texts and answers of the catalogue do not.
constexpr int kOwnPagesAtRest = 128 * 1024;
constexpr int kTrimAtRest = 128 * 1024;
// While a large transfer runs.
constexpr int kOwnPagesTransferring = 4 * 1024 * 1024;
constexpr int kTrimTransferring = 16 * 1024 * 1024;
constexpr int kHeaps = 2;

std::mutex g_transfersLock;
int g_transfers = 0;

bool transferring() {
  std::lock_guard<std::mutex> lock(g_transfersLock);
  return g_transfers > 0;
}

void keepBlocks(int ownPagesFrom, int trimFrom) {
#if defined(__GLIBC__)
  // Fixed sizes: the C library no longer moves them itself.
  mallopt(M_MMAP_THRESHOLD, ownPagesFrom);
  mallopt(M_TRIM_THRESHOLD, trimFrom);
#else
  (void)ownPagesFrom;
  (void)trimFrom;
#endif
}
}  // namespace

void setUpHeaps() {
  keepBlocks(kOwnPagesAtRest, kTrimAtRest);
#if defined(__GLIBC__)
  mallopt(M_ARENA_MAX, kHeaps);
#endif
}

LargeTransfer::LargeTransfer() {
  std::lock_guard<std::mutex> lock(g_transfersLock);
  if (g_transfers++ == 0) keepBlocks(kOwnPagesTransferring, kTrimTransferring);
}

LargeTransfer::~LargeTransfer() {
  {
    std::lock_guard<std::mutex> lock(g_transfersLock);
    if (--g_transfers > 0) return;
    keepBlocks(kOwnPagesAtRest, kTrimAtRest);
  }
  // What the transfers read into is freed as they are deleted, after this.
  giveBackWhenAtRest();
}

void giveBackWhenAtRest() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [] { giveBackWhenAtRest(); }, Qt::QueuedConnection);
    return;
  }
  static QPointer<QTimer> rest;
  if (!rest) {
    rest = new QTimer(app);
    rest->setSingleShot(true);
    rest->setInterval(kRestMs);
    // A transfer under way uses what the heaps keep; its end comes back here.
    QObject::connect(rest, &QTimer::timeout, [] {
      if (!transferring()) giveBackFreePages();
    });
  }
  // The last moment of a burst sets the time: the pages go back once.
  rest->start();
}

void giveBackFreePages() {
#if defined(__GLIBC__)
  // Every heap, and the free pages inside them too, not only at their tops.
  malloc_trim(0);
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
