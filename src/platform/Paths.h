#pragma once
#include <QString>

// The app's documents and caches folders. By default they live under the XDG
// data and cache folders of the app; when WENLO_HOME is set (or setHome() is
// called, as tests do) both move under that one folder. Each is its owner's
// alone from its first use in a run; what an older version left open to
// others inside is closed once, on a global worker (Dispatch), and the
// folder keeps a mark of it so that later runs do not look at its content.
class Paths {
 public:
  static QString documents();   // created on first use
  static QString caches();      // created on first use
  static QString dataFolder();  // where the user defaults file lives
  static QString documentPath(const QString& relative);
  static QString cachePath(const QString& relative);

  // Makes the folder and those missing above it, each new one for its owner
  // alone (the user's data is kept from other users); answers whether the
  // folder is there. A folder that is there already is left as it is.
  static bool makePrivateFolder(const QString& path);

  // Every file and folder the process (and every process it starts) makes
  // from now on is its owner's alone: 0600 and 0700, from the moment it is
  // made (the file mode creation mask). Call once at start, before any file.
  static void keepNewFilesPrivate();

  // Moves every folder under home (empty = back to the environment/XDG rule).
  static void setHome(const QString& home);

  // Marks a file or folder as not to be backed up (extended attribute).
  static bool excludeFromBackup(const QString& path);
  static bool isExcludedFromBackup(const QString& path);
};
