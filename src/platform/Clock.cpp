/*
 * Answers the system time until setNow() or advance() fixes it, then the stored time until
 * reset(), with one mutex guarding flag and time together.
 */
#include "platform/Clock.h"

#include <QMutex>

namespace {
QMutex g_clockMutex;
bool g_fixed = false;
QDateTime g_now;
}  // namespace

QDateTime Clock::now() {
  QMutexLocker lock(&g_clockMutex);
  return g_fixed ? g_now : QDateTime::currentDateTime();
}

qint64 Clock::currentMSecsSinceEpoch() { return now().toMSecsSinceEpoch(); }

void Clock::setNow(const QDateTime& fixed) {
  QMutexLocker lock(&g_clockMutex);
  g_fixed = true;
  g_now = fixed;
}

void Clock::advance(qint64 msecs) {
  QMutexLocker lock(&g_clockMutex);
  // A clock still running is first fixed at the present.
  if (!g_fixed) {
    g_fixed = true;
    g_now = QDateTime::currentDateTime();
  }
  g_now = g_now.addMSecs(msecs);
}

void Clock::reset() {
  QMutexLocker lock(&g_clockMutex);
  g_fixed = false;
}

bool Clock::isFixed() {
  QMutexLocker lock(&g_clockMutex);
  return g_fixed;
}
