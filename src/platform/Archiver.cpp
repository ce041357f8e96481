#include "platform/Archiver.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/Log.h"

namespace {
constexpr quint32 kMagic = 0x574e4c41;  // "WNLA"
constexpr quint32 kVersion = 1;
}  // namespace

QByteArray Archiver::archivedData(const QVariant& root) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_4);
  s << kMagic << kVersion << root;
  return out;
}

std::optional<QVariant> Archiver::unarchive(const QByteArray& data) {
  QDataStream s(data);
  s.setVersion(QDataStream::Qt_6_4);
  quint32 magic = 0, version = 0;
  s >> magic >> version;
  if (s.status() != QDataStream::Ok || magic != kMagic || version != kVersion) return std::nullopt;
  QVariant root;
  s >> root;
  if (s.status() != QDataStream::Ok || !s.atEnd()) return std::nullopt;
  return root;
}

bool Archiver::archiveRootObject(const QVariant& root, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    qCWarning(lcPlatform) << "cannot write archive" << path << f.errorString();
    return false;
  }
  const QByteArray data = archivedData(root);
  if (f.write(data) != data.size()) {
    f.cancelWriting();
    qCWarning(lcPlatform) << "short write of archive" << path;
    return false;
  }
  return f.commit();
}

std::optional<QVariant> Archiver::unarchiveObjectWithFile(const QString& path) {
  QFile f(path);
  if (!f.exists()) return std::nullopt;
  if (!f.open(QIODevice::ReadOnly)) {
    qCWarning(lcPlatform) << "cannot read archive" << path << f.errorString();
    return std::nullopt;
  }
  auto root = unarchive(f.readAll());
  if (!root) qCWarning(lcPlatform) << "archive" << path << "is damaged or not an archive; ignored";
  return root;
}
