#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Conversions of the values of the server's JSON records (as QVariant, the
// way QJsonDocument::toVariant gives them). Every conversion takes any value:
// a wrong type, a null or a missing key gives the documented default, never a
// failure.
class ServerValue {
 public:
  // The key is present and its value is JSON null.
  static bool isNull(const QVariant& v);
  static bool isNumber(const QVariant& v);
  // Stores the value as a list (QVariantList or QJsonArray) and answers true;
  // false, leaving out untouched, when the value is not a list.
  static bool list(const QVariant& v, QVariantList& out);

  // Text: a text as it is, a number as its decimal text, a boolean as "1" or
  // "0"; null, missing, lists and objects give the absent text.
  static QString text(const QVariant& v);

  // Integer value: a number truncated toward zero; a text read as a decimal
  // integer from its start (leading blanks and a sign allowed, stops at the
  // first other character, 0 when no digit comes first). Anything else 0.
  static qint64 integerValue(const QVariant& v);

  // Floating-point value: a number directly; a text read as a decimal number
  // from its start, 0 when none. Anything else 0.
  static double floatValue(const QVariant& v);

  // The server's flags: true exactly when the value is the text "1" or the
  // number 1 (the server sends some flags as texts and some as numbers).
  static bool flag(const QVariant& v);

  // Truth value of a free-form flag: a number is true when not 0; a text is
  // true when, after leading blanks, a sign and leading zeros, its first
  // character is 1-9 or one of Y, y, T, t.
  static bool truthValue(const QVariant& v);

  // Checksum text: "null" when the value is missing, null, "", "null" or
  // "NULL"; otherwise the value as text.
  static QString checksumText(const QVariant& v);

  // The text with every "<br />" deleted.
  static QString breaksRemoved(const QVariant& v);

  // Guarded integer: leaves the field untouched when the key's value is null,
  // otherwise stores its integer value (a missing key gives 0).
  static void readGuardedInteger(const QVariantMap& dict, const QString& key, qint64& field);
  // Guarded float: as above with the floating-point value.
  static void readGuardedFloat(const QVariantMap& dict, const QString& key, float& field);

  // What of a server value is kept on disk (settings, archives): the value as
  // it is when it is a number or flag, or a text of at most maxChars
  // characters; anything else, a longer text included, is left out (an
  // invalid value): a text cut short would be a wrong address or word.
  static QVariant keepable(const QVariant& v, qsizetype maxChars);
  // Hot keywords kept from an answer: at most so many, each at most so long.
  static constexpr qsizetype kMaxKeywords = 100;
  static constexpr qsizetype kMaxKeywordLength = 64;

  // The value as an object (a QVariantMap, QVariantHash or QJsonObject);
  // anything that is not an object gives an empty map.
  static QVariantMap map(const QVariant& v);
};
