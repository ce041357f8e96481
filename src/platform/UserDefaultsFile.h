#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Looks at the user defaults' INI file before QSettings reads it.
//
// QSettings builds every "@Variant(...)" and "@DateTime(...)" value of the
// file with QDataStream, which reserves room for as many elements as a count
// in the bytes says and builds any type a type number names: one damaged
// byte asks for gigabytes. Here every such value is walked first, without
// building it: only the types a settings value is made of (texts, numbers,
// booleans, dates, byte arrays, lists and maps of them), every count and
// length within the bytes that are left, at most kMaxDepth containers deep.
// A file with values that fail is kept aside and written again without them.
class UserDefaultsFile {
 public:
  static constexpr int kMaxDepth = 32;
  // Larger than any file of settings the app writes: kept aside, and read
  // without its entries (lines) of more than kMaxEntrySize bytes, which no
  // value the app keeps comes near; when that is not enough, not read at all.
  static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;
  static constexpr qint64 kMaxEntrySize = 1024 * 1024;

  // The keys of the file at path whose values would not read back sanely
  // ("*" alone when the file is too large to be read).
  static QStringList unreadableKeys(const QString& path);
  // Checks the file and, when some values would not read back sanely or it
  // is too large, moves it to aside and writes at path what is left. Answers
  // the keys dropped ("*" alone when nothing could be kept).
  static QStringList repair(const QString& path, const QString& aside);

  // Whether bytes hold one whole QVariant in the form QSettings stores it
  // (the "@Variant" form when legacyStream, else the "@DateTime" one) made
  // only of the types above.
  static bool isSaneVariant(const QByteArray& bytes, bool legacyStream);
};
