#include "platform/UserDefaultsFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<UserDefaultsFile::Entry> UserDefaultsFile::entry(const QString& key, const QVariant& value) {
  const QJsonObject object{{key, QJsonValue::fromVariant(value)}};
  return readLine(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<UserDefaultsFile::Entry> UserDefaultsFile::readLine(const QByteArray& line) {
  const QByteArray text = line.trimmed();
  if (text.size() > kMaxLineSize) return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  const QJsonObject object = doc.object();
  if (error.error != QJsonParseError::NoError || object.size() != 1) return std::nullopt;
  const auto it = object.constBegin();
  if (it.value().isNull() || it.value().isUndefined()) return std::nullopt;
  return Entry{it.key(), it.value().toVariant(), text};
}

namespace {
// The entries of a line that does not read as one: two (or more) lines
// whose line break was damaged, which read on as they were. The JSON reader
// tells where the first object ends and more follows; the next one starts
// there or one byte on (the byte that was the line break).
QList<UserDefaultsFile::Entry> joinedEntries(QByteArray text) {
  QList<UserDefaultsFile::Entry> out;
  while (!text.isEmpty()) {
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::GarbageAtEnd || error.offset <= 0) break;
    const std::optional<UserDefaultsFile::Entry> first = UserDefaultsFile::readLine(text.left(error.offset));
    if (!first) break;
    out << *first;
    text = text.mid(error.offset);
    if (!text.startsWith('{')) text = text.mid(1);
    if (const std::optional<UserDefaultsFile::Entry> last = UserDefaultsFile::readLine(text)) {
      out << *last;
      break;
    }
  }
  return out;
}
}  // namespace

UserDefaultsFile::Contents UserDefaultsFile::read(const QString& path) {
  Contents contents;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    contents.unreadable = f.exists();
    return contents;
  }
  // A line and its break, or the start of a line longer than any the app
  // writes (kMaxLineSize + 2 bytes at most), read into one buffer for them
  // all: an array of that size made and given back for each line costs more
  // than the reading.
  QByteArray buffer(kMaxLineSize + 3, Qt::Uninitialized);
  auto nextLine = [&] {
    const qint64 n = f.readLine(buffer.data(), buffer.size());
    return n > 0 ? QByteArray(buffer.constData(), n) : QByteArray();
  };
  qint64 size = 0;
  while (!f.atEnd()) {
    // A line longer than any the app writes is passed over to its end.
    QByteArray line = nextLine();
    if (!line.endsWith('\n') && !f.atEnd()) {
      while (!line.endsWith('\n') && !f.atEnd()) line = nextLine();
      ++contents.unreadLines;
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    QList<Entry> entries;
    if (std::optional<Entry> e = readLine(line)) {
      entries << *e;
    } else {
      // Damaged: what reads of it still counts, and the file is written anew.
      ++contents.unreadLines;
      if (line.trimmed().size() <= 2 * kMaxLineSize) entries = joinedEntries(line.trimmed());
    }
    for (const Entry& e : entries) {
      const qint64 grown = fileSizeWith(contents.entries, size, e);
      if (grown > kMaxFileSize) {
        ++contents.unreadLines;
        continue;
      }
      size = grown;
      contents.entries.insert(e.key, e);
    }
  }
  return contents;
}

qint64 UserDefaultsFile::fileSize(const QMap<QString, Entry>& entries) {
  qint64 size = 0;
  for (const Entry& e : entries) size += e.line.size() + 1;
  return size;
}

qint64 UserDefaultsFile::fileSizeWith(const QMap<QString, Entry>& entries, qint64 size, const Entry& e) {
  const auto old = entries.constFind(e.key);
  return size + e.line.size() + 1 - (old == entries.cend() ? 0 : old->line.size() + 1);
}

QByteArray UserDefaultsFile::bytes(const QMap<QString, Entry>& entries) {
  QByteArray out;
  for (const Entry& e : entries) out += e.line + '\n';
  return out;
}
