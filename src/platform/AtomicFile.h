#pragma once
#include <QByteArray>
#include <QString>

// Replaces a file as a whole. The new content goes to a temporary file beside
// it, which takes the file's place only once every byte is on the file system:
// a full disk, a quota or a size limit leaves the last good file as it was.
// Every file the app saves goes through here, made for its owner alone (0600),
// also when it replaces a file that others could read.
//
// Qt's QSaveFile alone is not enough: a file smaller than its write buffer is
// written only in commit(), which reports success when that write fails or
// comes up short (Qt 6.4). Here the file is written unbuffered, so each write
// that fails or comes up short shows at once.
class AtomicFile {
 public:
  AtomicFile() = delete;
  // Answers whether the whole content was saved; on failure the file at path
  // is untouched, *error (when given) says why and StorageTrouble hears of it.
  static bool write(const QString& path, const QByteArray& data, QString* error = nullptr);
  // Copies a file (a resource too) to a new path as write() saves it: its
  // owner's alone from its first byte, whatever the mode of the original.
  // False, and nothing written, when to is there already or from cannot be read.
  static bool copy(const QString& from, const QString& to, QString* error = nullptr);
};
