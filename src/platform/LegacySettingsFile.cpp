#include "platform/LegacySettingsFile.h"

#include <QDataStream>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <optional>

namespace {

// Stands in for every '@' while the file is read as plain texts: a private
// use character that no escape of the INI form turns back into '@'.
constexpr char16_t kAt = 0xE040;
const QByteArray kAtUtf8 = QString(QChar(kAt)).toUtf8();

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isOctal(char c) { return c >= '0' && c <= '7'; }
uint hexValue(char c) { return c <= '9' ? uint(c - '0') : uint((c | 0x20) - 'a' + 10); }

// The file with every '@' a value could start with (written as it is, or as
// a hexadecimal or octal escape, which QSettings cuts to 16 bits) replaced:
// read by QSettings, no value of it is built from bytes.
QByteArray withoutAtSigns(const QByteArray& raw) {
  QByteArray out;
  out.reserve(raw.size() + raw.size() / 8);
  for (qsizetype i = 0; i < raw.size();) {
    const char c = raw.at(i);
    if (c == '@') {
      out += kAtUtf8;
      ++i;
      continue;
    }
    if (c != '\\' || i + 1 >= raw.size()) {
      out += c;
      ++i;
      continue;
    }
    const char kind = raw.at(i + 1);
    qsizetype end = i + 2;
    quint32 value = 0;
    bool numeric = false;
    if (kind == 'x' && end < raw.size() && isHex(raw.at(end))) {
      numeric = true;
      while (end < raw.size() && isHex(raw.at(end))) value = (value << 4) + hexValue(raw.at(end++));
    } else if (isOctal(kind)) {
      numeric = true;
      value = uint(kind - '0');
      while (end < raw.size() && isOctal(raw.at(end))) value = (value << 3) + uint(raw.at(end++) - '0');
    }
    if (numeric && (value & 0xffff) == '@')
      out += kAtUtf8;
    else
      out += raw.mid(i, end - i);
    i = end;
  }
  return out;
}

QString restoreAtSigns(QString s) { return s.replace(QChar(kAt), QLatin1Char('@')); }

// Whether QSettings reads line (without its line break) as an entry of its
// own, as every line it wrote for the app: not a section line (the app kept
// every value under "General", the section of the keys read without one), no
// quote left open (a quoted text runs on over line breaks), no backslash at
// its end (it joins the next line), no carriage return (a line break of its
// own), no second '=' outside quotes (QSettings quotes a value that holds
// one: a second one is a damaged byte, which may have cut a longer key to
// another key's name). A damaged byte that would make QSettings read other
// lines with this one, under another section's name or under another key's
// name, costs this line alone.
bool readsAlone(QByteArrayView line) {
  if (line.trimmed().startsWith('[') || line.contains('\r')) return false;
  bool quoted = false;
  int separators = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      if (++i == line.size()) return false;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == '=' && !quoted && ++separators > 1) {
      return false;
    }
  }
  return !quoted;
}

// Walks one QVariant in QDataStream form without building it.
class VariantWalk {
 public:
  VariantWalk(const QByteArray& bytes, bool legacy) : p_(bytes.constData()), end_(p_ + bytes.size()), legacy_(legacy) {}

  bool whole() { return variant(0) && p_ == end_; }

 private:
  qint64 left() const { return end_ - p_; }
  bool skip(qint64 n) {
    if (n < 0 || n > left()) return false;
    p_ += n;
    return true;
  }
  std::optional<quint32> u32() {
    if (left() < 4) return std::nullopt;
    const quint32 v = qFromBigEndian<quint32>(p_);
    p_ += 4;
    return v;
  }
  // Null (0xffffffff) or a length of bytes that are there.
  bool bytes(bool even) {
    const auto n = u32();
    if (!n) return false;
    if (*n == 0xffffffffU) return true;
    if (even && *n % 2 != 0) return false;
    return skip(*n);
  }
  bool text() { return bytes(true); }
  // A count of elements of at least `smallest` bytes each, all there.
  std::optional<quint32> count(qint64 smallest) {
    const auto n = u32();
    if (!n || qint64(*n) * smallest > left()) return std::nullopt;
    return n;
  }

  bool variant(int depth) {
    if (depth > LegacySettingsFile::kMaxDepth) return false;
    const auto type = u32();
    if (!type) return false;
    if (!legacy_ && !skip(1)) return false;  // the null flag
    switch (*type) {
      case 0:  // invalid: the old form carries an empty text after it
        return legacy_ ? text() : true;
      case 1: return skip(1);                   // bool
      case 2: case 3: return skip(4);           // int, uint
      case 4: case 5: case 6: return skip(8);   // qlonglong, qulonglong, double
      case 7: return skip(2);                   // QChar
      case 8: {                                 // QVariantMap
        const auto n = count(8);
        if (!n) return false;
        for (quint32 i = 0; i < *n; ++i)
          if (!text() || !variant(depth + 1)) return false;
        return true;
      }
      case 9: {  // QVariantList
        const auto n = count(legacy_ ? 4 : 5);
        if (!n) return false;
        for (quint32 i = 0; i < *n; ++i)
          if (!variant(depth + 1)) return false;
        return true;
      }
      case 10: return text();
      case 11: {  // QStringList
        const auto n = count(4);
        if (!n) return false;
        for (quint32 i = 0; i < *n; ++i)
          if (!text()) return false;
        return true;
      }
      case 12: return bytes(false);
      case 14: return skip(legacy_ ? 4 : 8);  // QDate: the day number
      case 15: return skip(4);                // QTime
      case 16: return dateTime();
      case 51: return !legacy_;   // nullptr, as a newer stream numbers it
      case 148: return legacy_;   // nullptr, as the old form numbers it
      default: return false;      // no type a setting of the app is made of
    }
  }

  bool dateTime() {
    if (legacy_) return skip(4 + 4 + 1);
    if (!skip(8 + 4) || left() < 1) return false;
    const qint8 timeKind = qint8(*p_++);
    switch (timeKind) {
      case 0: case 1: return true;     // local time, UTC
      case 2: return skip(4);          // an offset in seconds
      case 3: {                        // a time zone: its id, and more for a fixed offset
        const char* idAt = p_;
        if (!text()) return false;
        const qint64 idLength = p_ - idAt;
        // A zone at a fixed offset ("OffsetFromUtc") is followed by its
        // offset, long name, abbreviation, territory and comment.
        static const QByteArray kOffsetId = [] {
          QByteArray b;
          const QString id = QStringLiteral("OffsetFromUtc");
          b.append(char(0)).append(char(0)).append(char(0)).append(char(id.size() * 2));
          for (QChar c : id) b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
          return b;
        }();
        if (idLength == kOffsetId.size() && QByteArray(idAt, idLength) == kOffsetId)
          return text() && skip(4) && text() && text() && skip(4) && text();
        return true;
      }
      default: return false;
    }
  }

  const char* p_;
  const char* end_;
  const bool legacy_;
};

// A text of the file as QSettings reads it into a value; nothing for a
// "@Variant" or "@DateTime" value that is not made of the types above.
std::optional<QVariant> fromText(const QString& s) {
  if (!s.startsWith(QLatin1Char('@'))) return s;
  if (s.endsWith(QLatin1Char(')'))) {
    auto payload = [&s](qsizetype prefix) { return s.mid(prefix, s.size() - prefix - 1); };
    if (s.startsWith(QLatin1String("@ByteArray("))) return payload(11).toLatin1();
    if (s.startsWith(QLatin1String("@String("))) return payload(8);
    if (s == QLatin1String("@Invalid()")) return QVariant();
    const bool dateTime = s.startsWith(QLatin1String("@DateTime("));
    if (dateTime || s.startsWith(QLatin1String("@Variant("))) {
      const QByteArray bytes = payload(dateTime ? 10 : 9).toLatin1();
      if (!LegacySettingsFile::isSaneVariant(bytes, !dateTime)) return std::nullopt;
      QDataStream stream(bytes);
      stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
      QVariant value;
      stream >> value;
      if (stream.status() != QDataStream::Ok) return std::nullopt;
      return value;
    }
  }
  return s.startsWith(QLatin1String("@@")) ? s.mid(1) : s;
}

}  // namespace

bool LegacySettingsFile::isSaneVariant(const QByteArray& bytes, bool legacyStream) {
  return VariantWalk(bytes, legacyStream).whole();
}

QVariantMap LegacySettingsFile::read(const QString& path, QStringList* dropped) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  auto keyOf = [](QByteArrayView line) {
    return QString::fromUtf8(line.first(qMax<qsizetype>(0, qMin<qsizetype>(line.indexOf('='), 200))));
  };
  QByteArray kept;
  QSet<QByteArray> keys;
  // One buffer for every line: a new one of this size for each would be
  // mapped and unmapped again line by line.
  QByteArray buffer(kMaxEntrySize + 2, Qt::Uninitialized);
  while (!f.atEnd() && kept.size() < kMaxFileSize) {
    const qint64 n = f.readLine(buffer.data(), buffer.size());
    if (n <= 0) break;
    QByteArrayView line(buffer.constData(), n);
    if (!line.endsWith('\n') && !f.atEnd()) {
      dropped->append(keyOf(line));
      while (!line.endsWith('\n') && !f.atEnd()) {
        const qint64 more = f.readLine(buffer.data(), buffer.size());
        if (more <= 0) break;
        line = QByteArrayView(buffer.constData(), more);
      }
      continue;
    }
    if (line.endsWith('\n')) line.chop(1);
    if (!readsAlone(line)) {
      if (!line.trimmed().startsWith('[')) dropped->append(keyOf(line));
      continue;
    }
    // A key given twice: the first line keeps it (QSettings would take the
    // last, which only damage writes).
    const qsizetype separator = line.indexOf('=');
    if (separator > 0) {
      const QByteArray key = line.first(separator).trimmed().toByteArray();
      if (keys.contains(key)) continue;
      keys.insert(key);
    }
    kept += line;
    kept += '\n';
  }
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("settings.ini"));
  QFile out(copy);
  if (!dir.isValid() || !out.open(QIODevice::WriteOnly) || out.write(withoutAtSigns(kept)) < 0) {
    dropped->append(QStringLiteral("*"));
    return {};
  }
  out.close();
  QSettings plain(copy, QSettings::IniFormat);
  QVariantMap values;
  for (const QString& name : plain.allKeys()) {
    // A key of a section: the app kept every value in one, "General", and
    // only damage writes a key with a separator there.
    if (name.contains(QLatin1Char('/'))) {
      dropped->append(restoreAtSigns(name));
      continue;
    }
    const QString key = restoreAtSigns(name);
    const QVariant v = plain.value(name);
    std::optional<QVariant> value;
    if (v.typeId() == QMetaType::QStringList) {
      QVariantList list;
      for (const QString& t : v.toStringList()) {
        const std::optional<QVariant> element = fromText(restoreAtSigns(t));
        if (!element) break;
        list << *element;
      }
      if (list.size() == v.toStringList().size()) value = list;
    } else if (v.isValid()) {
      value = fromText(restoreAtSigns(v.toString()));
    }
    if (!value)
      dropped->append(key);
    else if (value->isValid())
      values.insert(key, *value);
  }
  return values;
}
