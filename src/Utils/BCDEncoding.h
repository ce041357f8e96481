#pragma once
#include <QList>
#include <QString>
#include <utility>

// Text encodings of the story shares: the upper-case hexadecimal form of a
// text's UTF-8 bytes, and the compact JSON text of an object of texts.
class BCDEncoding {
 public:
  BCDEncoding() = delete;
  // Two characters of "0123456789ABCDEF" per UTF-8 byte, high four bits first.
  static QString hexStringFromData(const QString& text);
  // {"name":"value",...} in the given order, without spaces or line breaks.
  // Only the quotation mark, the backslash and control characters are
  // escaped ("\b", "\t", "\n", "\f", "\r", others as "\u%04x"): "/" and
  // non-ASCII characters stand as they are.
  static QString compactJsonObject(const QList<std::pair<QString, QString>>& members);
  static QString jsonString(const QString& text);
};
