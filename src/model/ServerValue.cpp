/*
 * Turns loosely typed values, such as those from JSON or archives, into the plain types the model
 * records hold. The readers look at the stored type of the variant and pick a conversion for it; a
 * type they do not handle gives, depending on the method, a null text, 0, false or an empty map
 * instead of an error. A null string therefore means absent, which differs from an empty one. The
 * guarded readers combine isNull with the number readers.
 */
#include "model/ServerValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantList>
#include <cmath>
#include <limits>

#include "platform/NumberCast.h"

// True for an explicit JSON null only. A missing key gives an invalid variant, which counts as not
// null here.
bool ServerValue::isNull(const QVariant& v) {
  return v.isValid() && v.isNull() && v.typeId() == QMetaType::Nullptr;
}

bool ServerValue::isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

namespace {
bool isFloating(const QVariant& v) {
  return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Reads a decimal integer from the start of the text, the way the server's
// numeric texts ("12", " 7 ", "-3abc") are meant.
qint64 leadingInteger(const QString& s) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n && s.at(i).isSpace()) ++i;
  bool negative = false;
  if (i < n && (s.at(i) == u'+' || s.at(i) == u'-')) {
    negative = s.at(i) == u'-';
    ++i;
  }
  quint64 value = 0;
  bool overflow = false;
  for (; i < n; ++i) {
    const char16_t c = s.at(i).unicode();
    if (c < u'0' || c > u'9') break;
    // Tests before multiplying, since the result could wrap. After 1844674407370955161 the digit 5
    // still fits, while a 6 lowers the limit to 1844674407370955160 and sets overflow.
    if (value > (std::numeric_limits<quint64>::max() - (c - u'0')) / 10) {
      overflow = true;
    } else {
      value = value * 10 + (c - u'0');
    }
  }
  if (negative) {
    // The lowest qint64 has the magnitude 9223372036854775808, one more than the highest, so it
    // cannot be cast first and then negated. It is returned directly, and larger magnitudes
    // saturate to it.
    if (overflow || value > quint64(std::numeric_limits<qint64>::max()) + 1) return std::numeric_limits<qint64>::min();
    return value == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                     : -static_cast<qint64>(value);
  }
  if (overflow || value > quint64(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(value);
}

// Reads the longest decimal number at the start of the text ("12.5元" is 12.5).
double leadingDouble(const QString& s) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n && s.at(i).isSpace()) ++i;
  const qsizetype start = i;
  if (i < n && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
  bool digits = false;
  // isDigit also accepts digits of other scripts, so the test below 128 limits the scan to 0 to 9.
  while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) { ++i; digits = true; }
  if (i < n && s.at(i) == u'.') {
    ++i;
    while (i < n && s.at(i).isDigit() && s.at(i).unicode() < 128) { ++i; digits = true; }
  }
  if (!digits) return 0;
  if (i < n && (s.at(i) == u'e' || s.at(i) == u'E')) {
    // The exponent is taken only if a digit follows: "2e3" gives 2000, while "2em" stops at 2.
    qsizetype j = i + 1;
    if (j < n && (s.at(j) == u'+' || s.at(j) == u'-')) ++j;
    if (j < n && s.at(j).isDigit() && s.at(j).unicode() < 128) {
      while (j < n && s.at(j).isDigit() && s.at(j).unicode() < 128) ++j;
      i = j;
    }
  }
  bool ok = false;
  const double d = s.mid(start, i - start).toDouble(&ok);
  return ok ? d : 0;
}
}  // namespace

QString ServerValue::text(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) return v.toString();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
  if (isFloating(v)) {
    const double d = v.toDouble();
    // Whole numbers print without fraction or exponent, so an id held as 12.0 becomes "12". Below
    // 1e15 a double holds integers exactly and the cast stays in range; 12.5 goes on to the
    // shortest form.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
  }
  if (isNumber(v)) return v.toString();
  if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
  return QString();
}

QVariant ServerValue::keepable(const QVariant& v, qsizetype maxChars) {
  if (isNumber(v) || v.typeId() == QMetaType::Bool) return v;
  if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) return {};
  // Too long a text is dropped, not cut: with maxChars 4, "abcd" stays and "abcde" gives an
  // invalid variant.
  const QString t = text(v);
  return t.size() <= maxChars ? QVariant(t) : QVariant();
}

qint64 ServerValue::integerValue(const QVariant& v) {
  if (isFloating(v)) return NumberCast::saturatedInteger(v.toDouble());
  // Unsigned values above the signed range are held at its top instead of wrapping to negative
  // ones.
  if (v.typeId() == QMetaType::ULongLong) {
    const quint64 u = v.toULongLong();
    return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
  }
  if (isNumber(v)) return v.toLongLong();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
  if (v.typeId() == QMetaType::QString) return leadingInteger(v.toString());
  return 0;
}

double ServerValue::floatValue(const QVariant& v) {
  if (isNumber(v)) return v.toDouble();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
  if (v.typeId() == QMetaType::QString) return leadingDouble(v.toString());
  return 0;
}

// Stricter than truthValue: 2 and "01" are false here but true there.
bool ServerValue::flag(const QVariant& v) {
  if (v.typeId() == QMetaType::QString) return v.toString() == QLatin1String("1");
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (isNumber(v)) return v.toDouble() == 1.0;
  return false;
}

bool ServerValue::truthValue(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (isNumber(v)) return v.toDouble() != 0.0;
  if (v.typeId() != QMetaType::QString) return false;
  const QString s = v.toString();
  // Skips spaces, one sign and leading zeros, then judges by a single character: " +007" stops at
  // 7 and is true, "000" runs out and is false, "no" is false.
  qsizetype i = 0;
  while (i < s.size() && s.at(i).isSpace()) ++i;
  if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) ++i;
  while (i < s.size() && s.at(i) == u'0') ++i;
  if (i >= s.size()) return false;
  const char16_t c = s.at(i).unicode();
  return (c >= u'1' && c <= u'9') || c == u'Y' || c == u'y' || c == u'T' || c == u't';
}

QString ServerValue::checksumText(const QVariant& v) {
  const QString t = text(v);
  // Absent, empty and both null spellings become one marker, so the result is never empty.
  if (t.isEmpty() || t == QLatin1String("null") || t == QLatin1String("NULL")) return QStringLiteral("null");
  return t;
}

QString ServerValue::breaksRemoved(const QVariant& v) {
  QString t = text(v);
  if (!t.isNull()) t.remove(QStringLiteral("<br />"));
  return t;
}

void ServerValue::readGuardedInteger(const QVariantMap& dict, const QString& key, qint64& field) {
  // A field holding 5 keeps it when the server sends null, but becomes 0 when the key is missing.
  const QVariant v = dict.value(key);
  if (isNull(v)) return;
  field = integerValue(v);
}

void ServerValue::readGuardedFloat(const QVariantMap& dict, const QString& key, float& field) {
  const QVariant v = dict.value(key);
  if (isNull(v)) return;
  field = static_cast<float>(floatValue(v));
}

QVariantMap ServerValue::map(const QVariant& v) {
  if (v.typeId() == QMetaType::QVariantMap) return v.toMap();
  if (v.typeId() == QMetaType::QJsonObject) return v.toJsonObject().toVariantMap();
  if (v.typeId() == QMetaType::QJsonValue && v.toJsonValue().isObject()) return v.toJsonValue().toObject().toVariantMap();
  if (v.typeId() == QMetaType::QVariantHash) {
    QVariantMap m;
    const QVariantHash h = v.toHash();
    for (auto it = h.begin(); it != h.end(); ++it) m.insert(it.key(), it.value());
    return m;
  }
  return QVariantMap();
}

// The output list is written only on success: a false result leaves it as it was, while an empty
// list still returns true.
bool ServerValue::list(const QVariant& v, QVariantList& out) {
  if (v.typeId() == QMetaType::QVariantList) {
    out = v.toList();
    return true;
  }
  if (v.typeId() == QMetaType::QJsonArray) {
    out = v.toJsonArray().toVariantList();
    return true;
  }
  if (v.typeId() == QMetaType::QJsonValue && v.toJsonValue().isArray()) {
    out = v.toJsonValue().toArray().toVariantList();
    return true;
  }
  return false;
}
