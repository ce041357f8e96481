#include "platform/UserDefaultsFile.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <optional>

#include "platform/Log.h"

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
    if (depth > UserDefaultsFile::kMaxDepth) return false;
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

// What reading the file found: the keys whose values would not read back
// sanely, and the texts of the others (a list for a list value).
struct Scan {
  bool tooLarge = false;
  QStringList badKeys;
  QStringList keys;
  QList<QStringList> texts;
  QList<bool> isList;
};

bool isSaneText(const QString& s) {
  // The bytes between the opening and the closing parenthesis; a value
  // QSettings wrote always has the closing one.
  auto payload = [&s](qsizetype prefix) { return s.mid(prefix, s.size() - prefix - 1).toLatin1(); };
  const bool closed = s.endsWith(QLatin1Char(')'));
  if (s.startsWith(QLatin1String("@Variant(")))
    return closed && UserDefaultsFile::isSaneVariant(payload(9), true);
  if (s.startsWith(QLatin1String("@DateTime(")))
    return closed && UserDefaultsFile::isSaneVariant(payload(10), false);
  return true;
}

std::optional<Scan> scan(const QString& path) {
  QFile f(path);
  if (!f.exists() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  Scan result;
  if (f.size() > UserDefaultsFile::kMaxFileSize) {
    result.tooLarge = true;
    return result;
  }
  const QByteArray raw = f.readAll();
  f.close();
  // A file without '@' and without escapes holds no value built from bytes.
  if (!raw.contains('@') && !raw.contains('\\')) return result;
  QTemporaryDir dir;
  if (!dir.isValid()) return std::nullopt;
  const QString copy = dir.filePath(QStringLiteral("settings.ini"));
  QFile out(copy);
  const QByteArray cleaned = withoutAtSigns(raw);
  if (!out.open(QIODevice::WriteOnly) || out.write(cleaned) < 0) return std::nullopt;
  out.close();
  // QSettings builds the value of every entry it parses, also of those it
  // does not list (an empty key, the first of a key given twice) and of those
  // it lists under a name that does not lead back to them (a section name
  // with escapes and slashes): each '@' must turn up in a key or value read
  // back, or the file holds values that were never looked at. A section's
  // name counts once however many keys it holds.
  const qsizetype atSigns = cleaned.count(kAtUtf8);
  qsizetype atSignsSeen = 0;
  bool unreadEntries = false;
  QSet<QString> sections;
  QSettings plain(copy, QSettings::IniFormat);
  for (const QString& key : plain.allKeys()) {
    const QVariant v = plain.value(key);
    // Every value of the copy reads as a text: none is built from an '@'.
    if (!v.isValid()) {
      unreadEntries = true;
      continue;
    }
    const bool list = v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList;
    QStringList texts = list ? v.toStringList() : QStringList{v.toString()};
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : key.left(slash);
    if (!sections.contains(section)) {
      sections.insert(section);
      atSignsSeen += section.count(QChar(kAt));
    }
    atSignsSeen += key.mid(slash + 1).count(QChar(kAt));
    bool sane = true;
    for (QString& t : texts) {
      atSignsSeen += t.count(QChar(kAt));
      t = restoreAtSigns(t);
      sane = sane && isSaneText(t);
    }
    const QString name = restoreAtSigns(key);
    if (!sane) {
      result.badKeys << name;
      continue;
    }
    result.keys << name;
    result.texts << texts;
    result.isList << list;
  }
  if (unreadEntries || atSignsSeen < atSigns) result.badKeys << QStringLiteral("(entries without a readable key)");
  return result;
}

// A text in the INI form that QSettings reads back exactly: every character
// as a hexadecimal escape, each ended by the next backslash or the quote.
QByteArray quotedEscaped(const QString& s) {
  QByteArray out = "\"";
  for (QChar c : s) out += "\\x" + QByteArray::number(c.unicode(), 16);
  out += '"';
  return out;
}

// Copies the INI file from to to without its lines longer than
// kMaxEntrySize, reading it a piece at a time; the keys of the lines left out
// are added to dropped.
bool copyWithoutLargeEntries(const QString& from, const QString& to, QStringList* dropped) {
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) ||
      !out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
    return false;
  constexpr qint64 kPiece = UserDefaultsFile::kMaxEntrySize + 1;
  QByteArray line;
  while (!in.atEnd()) {
    line = in.readLine(kPiece + 1);  // at most kPiece bytes
    if (line.isEmpty()) break;
    if (line.size() < kPiece || line.endsWith('\n')) {
      if (out.write(line) != line.size()) return false;
      continue;
    }
    // Too long: its key is noted, and the rest of the line skipped.
    dropped->append(QString::fromUtf8(line.left(qMin<qsizetype>(line.indexOf('='), 200))));
    while (!in.atEnd() && !line.endsWith('\n')) line = in.readLine(kPiece + 1);
  }
  return out.flush() && out.error() == QFileDevice::NoError;
}

}  // namespace

bool UserDefaultsFile::isSaneVariant(const QByteArray& bytes, bool legacyStream) {
  return VariantWalk(bytes, legacyStream).whole();
}

QStringList UserDefaultsFile::unreadableKeys(const QString& path) {
  const std::optional<Scan> s = scan(path);
  if (!s) return {};
  if (s->tooLarge) return {QStringLiteral("*")};
  return s->badKeys;
}

QStringList UserDefaultsFile::repair(const QString& path, const QString& aside) {
  std::optional<Scan> s = scan(path);
  if (!s || (!s->tooLarge && s->badKeys.isEmpty())) return {};
  const bool movedAside = QFile::rename(path, aside);
  if (!movedAside) {
    qCWarning(lcPlatform) << "cannot move the damaged settings file" << path << "aside";
    // Without the damaged values or not at all: QSettings must not read them.
    QFile::remove(path);
  }
  QStringList dropped;
  if (s->tooLarge) {
    // One oversized value costs only itself: the other entries are read on.
    const QString trimmed = path + QStringLiteral(".trimmed");
    const bool kept = movedAside && copyWithoutLargeEntries(aside, trimmed, &dropped);
    if (kept) s = scan(trimmed);
    if (!kept || !s || s->tooLarge) {
      QFile::remove(trimmed);
      return {QStringLiteral("*")};
    }
    if (s->badKeys.isEmpty()) {
      // Nothing else to mend: the file as it is, for its owner alone.
      QFile::setPermissions(trimmed, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
      if (QFile::rename(trimmed, path)) return dropped;
      QFile::remove(trimmed);
      return {QStringLiteral("*")};
    }
    QFile::remove(trimmed);
  }
  // The sound values are read back by QSettings itself from a file in which
  // each is written out in full, and stored again under their own keys.
  QTemporaryDir dir;
  const QString copy = dir.filePath(QStringLiteral("settings.ini"));
  {
    QFile out(copy);
    if (dir.isValid() && out.open(QIODevice::WriteOnly)) {
      QByteArray text = "[General]\n";
      for (int i = 0; i < s->keys.size(); ++i) {
        QByteArrayList parts;
        for (const QString& t : s->texts[i]) parts << quotedEscaped(t);
        // As QSettings writes lists: an empty one as "@Invalid()", one of a
        // single text as that text.
        const QByteArray line = s->isList[i] && parts.isEmpty() ? QByteArray("@Invalid()") : parts.join(", ");
        text += "k" + QByteArray::number(i) + "=" + line + "\n";
      }
      out.write(text);
    }
  }
  QSettings from(copy, QSettings::IniFormat);
  {
    // The file holds the log-in token: made for its owner only before the
    // settings write it (their save keeps the permissions of the file).
    QFile made(path);
    made.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  QSettings to(path, QSettings::IniFormat);
  for (int i = 0; i < s->keys.size(); ++i) {
    const QVariant v = from.value(QStringLiteral("k%1").arg(i));
    if (v.isValid()) to.setValue(s->keys[i], v);
  }
  to.sync();
  return dropped + s->badKeys;
}
