#pragma once
#include <QtGlobal>
#include <cmath>
#include <limits>

// Turns numbers read from files and server answers into integers. A plain
// cast of a double that is NaN, infinite or beyond the target's range is
// undefined; these conversions are defined for every double.
class NumberCast {
 public:
  NumberCast() = delete;

  // Truncated toward zero; NaN gives nanValue; values beyond the range of
  // qint64 (infinities included) saturate at its ends.
  static qint64 saturatedInteger(double d, qint64 nanValue = 0) {
    if (std::isnan(d)) return nanValue;
    d = std::trunc(d);
    // 2^63 is exactly representable; every double below it converts.
    if (d >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
  }
  // As above, then limited to [lo, hi].
  static qint64 boundedInteger(double d, qint64 lo, qint64 hi, qint64 nanValue = 0) {
    return qBound(lo, saturatedInteger(d, nanValue), hi);
  }
};
