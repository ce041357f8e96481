#pragma once
#include <QFile>
#include <QString>
#include <memory>

#include "model/Song.h"

// The files and stories the store's damage tests work with.
namespace StoreTestFiles {

// The whole file, or nothing when it cannot be read.
inline QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file with bytes; answers whether all of them were written.
inline bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// A story of the catalogue as the store keeps it: its id, name and address.
inline SongPtr story(qint64 id) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = QStringLiteral("故事%1").arg(id);
  s->downUrl = QStringLiteral("http://files/%1.mp3").arg(id);
  return s;
}

}  // namespace StoreTestFiles
