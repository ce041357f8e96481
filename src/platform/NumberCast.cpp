/*
 * Converts doubles to 64-bit integers, settling NaN and out-of-range values before the cast.
 */
#include "platform/NumberCast.h"

#include <cmath>
#include <limits>

qint64 NumberCast::saturatedInteger(double d, qint64 nanValue) {
  if (std::isnan(d)) return nanValue;
  d = std::trunc(d);
  // 2^63 is exactly representable; every double below it converts.
  if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(d);
}

// The NaN answer is limited too: with lo 1, hi 10 and nanValue 0, NaN gives 1.
qint64 NumberCast::boundedInteger(double d, qint64 lo, qint64 hi, qint64 nanValue) {
  return qBound(lo, saturatedInteger(d, nanValue), hi);
}
