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

UserDefaultsFile::Contents UserDefaultsFile::read(const QString& path) {
  Contents contents;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    contents.unreadable = f.exists();
    return contents;
  }
  qint64 size = 0;
  while (!f.atEnd()) {
    // A line and its break, or the start of a line longer than any the app
    // writes, which is passed over to its end.
    QByteArray line = f.readLine(kMaxLineSize + 2);
    if (!line.endsWith('\n') && !f.atEnd()) {
      while (!line.endsWith('\n') && !f.atEnd()) line = f.readLine(kMaxLineSize + 2);
      ++contents.unreadLines;
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    std::optional<Entry> e = readLine(line);
    const qint64 grown = e ? fileSizeWith(contents.entries, size, *e) : 0;
    if (!e || grown > kMaxFileSize) {
      ++contents.unreadLines;
      continue;
    }
    size = grown;
    contents.entries.insert(e->key, *e);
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
