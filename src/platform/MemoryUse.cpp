#include "platform/MemoryUse.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace MemoryUse {

void keepFreedBlocksUntilRest() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_ARENA_MAX, 2);
#endif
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
    QObject::connect(rest, &QTimer::timeout, [] { giveBackFreePages(); });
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
