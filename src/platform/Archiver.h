#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Keyed archives: a record writes itself as a QVariantMap of its keys and is
// read back from one. An archive file holds one QVariant (a map, or a list of
// maps) behind a small header. Files are written atomically.
//
// Reading accepts only what the app writes: maps, lists, texts, numbers,
// booleans, nulls, byte arrays and date-times, at most kMaxDepth containers
// deep and kMaxValues values in all. A truncated, foreign or damaged file
// (any other type, a count beyond what the file holds, trailing bytes) reads
// as nothing, or, when its root is a list, as the records of it that read
// whole; a damaged file is logged and moved aside so that the next start
// does not stumble over it again and nothing overwrites it unseen.
class Archiver {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr qint64 kMaxValues = 1000000;
  static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

  static QByteArray archivedData(const QVariant& root);
  static std::optional<QVariant> unarchive(const QByteArray& data, QString* error = nullptr);
  // The records (maps) that read whole of a damaged archive whose root is a
  // list; nothing when its root is no list. unarchiveObjectWithFile() gives them
  // for a damaged file (which it still keeps aside).
  static std::optional<QVariantList> salvageList(const QByteArray& data);

  static bool archiveRootObject(const QVariant& root, const QString& path);
  static std::optional<QVariant> unarchiveObjectWithFile(const QString& path);
  // Where a damaged archive found at path is kept: beside it, with the time
  // of the discovery ("playlist.tmp.damaged-20240131-080910").
  static QString damagedCopyPath(const QString& path);
};
