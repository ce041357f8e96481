#pragma once
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// What writes cut short by an earlier run (a crash, a kill, a power cut) left
// beside the files they were writing: the temporary files of AtomicFile's
// saves ("<saved name>.XXXXXX", as QSaveFile names them) and the partial
// files of the picture caches ("….part"). Nothing finds them again, so each
// folder of the app's own that may hold them has them removed once a run.
//
// A file counts only when the name before the temporary part is one the app
// saves in that folder (the caller names them, wildcards allowed): a family's
// "notes.backup" or "WenloSong.db.backup" is no save of the app's and stays.
// A file this run may still be writing is never one: only files last written
// before this process started count.
class LeftoverFiles {
 public:
  LeftoverFiles() = delete;

  // For a folder that holds nothing but the app's own files (a picture cache).
  static inline const QStringList kAnyName{QStringLiteral("*")};

  // Whether file is a temporary file of a save of one of the names saved or,
  // with parts, a partial file, last written before this run.
  static bool isLeftover(const QFileInfo& file, const QStringList& saved, bool parts);
  // The same for a file of that name last written at writtenMs (since the epoch).
  static bool isLeftover(const QString& name, qint64 writtenMs, const QStringList& saved, bool parts);
  // Removes the leftovers directly in folder (not in the folders below it);
  // answers how many went. A missing folder has none. Any thread.
  static int removeIn(const QString& folder, const QStringList& saved, bool parts = false);
  // Files last written before this time are an earlier run's.
  static QDateTime runStart();
};
