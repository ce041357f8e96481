#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Keyed archives: a record writes itself as a QVariantMap of its keys and is
// read back from one. An archive file holds one QVariant (a map, or a list of
// maps) behind a small header. Files are written atomically; a truncated or
// foreign file reads as nothing.
class Archiver {
 public:
  static QByteArray archivedData(const QVariant& root);
  static std::optional<QVariant> unarchive(const QByteArray& data);

  static bool archiveRootObject(const QVariant& root, const QString& path);
  static std::optional<QVariant> unarchiveObjectWithFile(const QString& path);
};
