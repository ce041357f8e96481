#include "platform/LegacySettingsFile.h"

#include <QDataStream>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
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

// Reads one QVariant in the QDataStream form QSettings stores it in, built
// only of the types a setting of the app was made of. QDataStream reads each
// text, byte array and date itself (texts and byte arrays in blocks, never
// more than the bytes hold); the counts of lists and maps, for which it would
// reserve room first, are checked here against the bytes that are left.
class VariantReader {
 public:
  VariantReader(const QByteArray& bytes, bool legacy) : stream_(bytes), legacy_(legacy) {
    stream_.setVersion(legacy ? QDataStream::Qt_4_0 : QDataStream::Qt_5_6);
  }

  std::optional<QVariant> whole() {
    std::optional<QVariant> v = variant(0);
    if (!v || !stream_.atEnd()) return std::nullopt;
    return v;
  }

 private:
  bool ok() const { return stream_.status() == QDataStream::Ok; }
  template <typename T>
  std::optional<QVariant> read() {
    T value{};
    stream_ >> value;
    return ok() ? std::optional<QVariant>(QVariant::fromValue(value)) : std::nullopt;
  }
  // A count of elements of at least `smallest` bytes each, all there.
  std::optional<quint32> count(qint64 smallest) {
    quint32 n = 0;
    stream_ >> n;
    if (!ok() || qint64(n) * smallest > stream_.device()->bytesAvailable()) return std::nullopt;
    return n;
  }

  std::optional<QVariant> variant(int depth) {
    if (depth > LegacySettingsFile::kMaxDepth) return std::nullopt;
    quint32 type = 0;
    stream_ >> type;
    if (!legacy_) stream_.skipRawData(1);  // the null flag
    if (!ok()) return std::nullopt;
    switch (type) {
      case 0:  // invalid: the old form carries an empty text after it
        if (legacy_ && !read<QString>()) return std::nullopt;
        return QVariant();
      case 1: return read<bool>();
      case 2: return read<qint32>();
      case 3: return read<quint32>();
      case 4: return read<qint64>();
      case 5: return read<quint64>();
      case 6: return read<double>();
      case 7: return read<QChar>();
      case 8: {  // QVariantMap
        const auto n = count(8);
        if (!n) return std::nullopt;
        QVariantMap map;
        for (quint32 i = 0; i < *n; ++i) {
          const std::optional<QVariant> key = read<QString>();
          const std::optional<QVariant> value = key ? variant(depth + 1) : std::nullopt;
          if (!value) return std::nullopt;
          map.insert(key->toString(), *value);
        }
        return map;
      }
      case 9: {  // QVariantList
        const auto n = count(legacy_ ? 4 : 5);
        if (!n) return std::nullopt;
        QVariantList list;
        for (quint32 i = 0; i < *n; ++i) {
          const std::optional<QVariant> element = variant(depth + 1);
          if (!element) return std::nullopt;
          list << *element;
        }
        return list;
      }
      case 10: return read<QString>();
      case 11: {  // QStringList
        const auto n = count(4);
        if (!n) return std::nullopt;
        QStringList list;
        for (quint32 i = 0; i < *n; ++i) {
          const std::optional<QVariant> text = read<QString>();
          if (!text) return std::nullopt;
          list << text->toString();
        }
        return list;
      }
      case 12: return read<QByteArray>();
      case 14: return read<QDate>();
      case 15: return read<QTime>();
      case 16: return read<QDateTime>();
      case 51:  // nullptr, as a newer stream numbers it
      case 148:  // nullptr, as the old form numbers it
        if ((type == 51) == legacy_) return std::nullopt;
        return QVariant::fromValue(nullptr);
      default: return std::nullopt;  // no type a setting of the app is made of
    }
  }

  QDataStream stream_;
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
    if (dateTime || s.startsWith(QLatin1String("@Variant(")))
      return VariantReader(payload(dateTime ? 10 : 9).toLatin1(), !dateTime).whole();
  }
  return s.startsWith(QLatin1String("@@")) ? s.mid(1) : s;
}

}  // namespace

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
