#pragma once
#include <QString>

// What the app does when the user's files cannot be saved (a full disk, a
// home that is read-only): it goes on with what it has, and says so once,
// however many saves fail after the first: one line in the log, and the
// notification "StorageNotWritable" (posted on the main thread), on which the shell
// tells the user. Later failures go to the debug log only.
class StorageTrouble {
 public:
  StorageTrouble() = delete;
  // A save of path failed for the reason why. Any thread.
  static void report(const QString& path, const QString& why);
  // Whether a failure was reported in this run.
  static bool reported();
  // Forgets that one was (tests).
  static void reset();
};
