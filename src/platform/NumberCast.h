#pragma once
#include <QtGlobal>

// Turns numbers read from files and server answers into integers. A plain
// cast of a double that is NaN, infinite or beyond the target's range is
// undefined; these conversions are defined for every double.
class NumberCast {
 public:
  NumberCast() = delete;

  // Truncated toward zero; NaN gives nanValue; values beyond the range of
  // qint64 (infinities included) saturate at its ends.
  static qint64 saturatedInteger(double d, qint64 nanValue = 0);
  // As above, then limited to [lo, hi].
  static qint64 boundedInteger(double d, qint64 lo, qint64 hi, qint64 nanValue = 0);
};
