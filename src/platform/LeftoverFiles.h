#pragma once
#include <QDateTime>
#include <QFileInfo>
#include <QString>

// What writes cut short by an earlier run (a crash, a kill, a power cut) left
// beside the files they were writing: AtomicFile's temporary files
// ("<name>.XXXXXX", as QSaveFile names them; the settings file's too) and
// the partial files of the picture caches ("….part"). Nothing finds them
// again, so each folder of the app's own that may hold them has them removed
// once a run. A file this run may still be writing is never one: only files
// last written before this process started count.
class LeftoverFiles {
 public:
  LeftoverFiles() = delete;

  // Whether file is a temporary file or, with parts, a partial file, last
  // written before this run.
  static bool isLeftover(const QFileInfo& file, bool parts);
  // The same for a file of that name last written at writtenMs (since the epoch).
  static bool isLeftover(const QString& name, qint64 writtenMs, bool parts);
  // Removes the leftovers directly in folder (not in the folders below it);
  // answers how many went. A missing folder has none. Any thread.
  static int removeIn(const QString& folder, bool parts = false);
  // Files last written before this time are an earlier run's.
  static QDateTime runStart();
};
