#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

// The user defaults' file: one line for each value, a JSON object with the
// key and the value ({"app_token":"..."}), read by Qt's JSON reader. A
// damaged byte costs only the value of its line: the others read on.
//
// One rule for saving and reading: entry() keeps a value only as readLine()
// gives it back, so that what a run keeps is what the next start reads.
// Numbers, flags, texts, lists and maps keep their kind; a date comes back
// as its ISO 8601 text (QVariant::toDateTime() reads it).
class UserDefaultsFile {
 public:
  // Larger than any value the app keeps: a line longer than this is refused
  // (the file is read whole at every start).
  static constexpr qint64 kMaxLineSize = 64 * 1024;
  // The lines read from one file at most (fileSize() of its entries); those
  // after them are left out, and a value that would make the file larger is
  // not kept.
  static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

  struct Entry {
    QString key;
    QVariant value;   // as a read of line gives it
    QByteArray line;  // without its line break
  };
  struct Contents {
    QMap<QString, Entry> entries;
    int unreadLines = 0;      // damaged, too long, or past kMaxFileSize
    bool unreadable = false;  // the file is there but cannot be opened
  };

  // The line that keeps value under key; nothing when readLine() would refuse it.
  static std::optional<Entry> entry(const QString& key, const QVariant& value);
  // The entry of one line of the file, or nothing when it is not one.
  static std::optional<Entry> readLine(const QByteArray& line);
  static Contents read(const QString& path);
  static qint64 fileSize(const QMap<QString, Entry>& entries);
  // The size of the file with e in place of the entry of its key.
  static qint64 fileSizeWith(const QMap<QString, Entry>& entries, qint64 size, const Entry& e);
  static QByteArray bytes(const QMap<QString, Entry>& entries);
};
