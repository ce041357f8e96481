/*
 * Turns text into upper-case hex digits or into compact JSON, where names and values pass through
 * the same quoting before being joined.
 */
#include "Utils/BCDEncoding.h"

QString BCDEncoding::hexStringFromData(const QString& text) {
  static const char digits[] = "0123456789ABCDEF";
  const QByteArray bytes = text.toUtf8();
  QString out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The unsigned cast keeps bytes from 0x80 up from giving a negative index where char is
    // signed: 0xE5 gives 14 and 5, so "E5".
    const auto b = static_cast<unsigned char>(c);
    out += QLatin1Char(digits[b >> 4]);
    out += QLatin1Char(digits[b & 0x0F]);
  }
  return out;
}

QString BCDEncoding::jsonString(const QString& text) {
  QString out = QStringLiteral("\"");
  for (const QChar ch : text) {
    switch (ch.unicode()) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\b': out += QStringLiteral("\\b"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\f': out += QStringLiteral("\\f"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      // Surrogate halves are copied one at a time and in order, so characters beyond U+FFFF
      // survive intact.
      default:
        if (ch.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
        else
          out += ch;
    }
  }
  out += QLatin1Char('"');
  return out;
}

QString BCDEncoding::compactJsonObject(const QList<std::pair<QString, QString>>& members) {
  QStringList parts;
  // Repeated names are all kept, and an empty list gives "{}".
  for (const auto& [name, value] : members) parts << jsonString(name) + QLatin1Char(':') + jsonString(value);
  return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}
