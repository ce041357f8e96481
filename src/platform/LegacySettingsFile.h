#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Reads the settings file of earlier versions ("UserDefaults.ini", QSettings'
// INI form) once, to carry its values over into the user defaults' file.
//
// QSettings builds every "@Variant(...)" and "@DateTime(...)" value of such a
// file with QDataStream, which reserves room for as many elements as a count
// in the bytes says and builds any type a type number names: one damaged
// byte asks for gigabytes. Here QSettings reads a copy of the file in which
// no value can start with '@', so that every value comes as its text; those
// texts are then read as QSettings reads them, a QDataStream value only of
// the types a setting was made of (texts, numbers, booleans, dates, byte
// arrays, lists and maps of them), every list's and map's count checked
// against the bytes that are left before its elements are read, at most
// kMaxDepth containers deep. A line QSettings would read together with the
// next ones (a quote left open, a backslash at its end) or under the name of
// a section is left out: a damaged byte costs the value of its own line.
class LegacySettingsFile {
 public:
  static constexpr int kMaxDepth = 32;
  // Lines longer than this are left out; no value of the app came near.
  static constexpr qint64 kMaxEntrySize = 1024 * 1024;
  // The lines read at most; those after them are left out.
  static constexpr qint64 kMaxFileSize = 8 * 1024 * 1024;

  // The values of the file at path that read back sanely, by key (the app
  // kept them all in the "General" section); the keys of the others are
  // added to dropped.
  static QVariantMap read(const QString& path, QStringList* dropped);
};
