#pragma once
#include <QDateTime>

// The time the app reads. Tests may fix it or move it on.
class Clock {
 public:
  static QDateTime now();               // local time
  static qint64 currentMSecsSinceEpoch();
  static void setNow(const QDateTime& fixed);  // fixes the clock
  static void advance(qint64 msecs);            // moves a fixed clock on
  static void reset();                          // back to the system clock
  static bool isFixed();
};
