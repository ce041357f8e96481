#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

// Reads the property-list files that earlier versions of the app left behind,
// in their XML form or their binary form ("bplist00", what the platform's
// keyed archiver wrote). Plain property lists give their values as they stand
// (dict -> QVariantMap, array and set -> QVariantList, string, integer, real,
// true, false, date, data). Keyed archives are resolved into the same values:
// an archived array or dictionary becomes a list or map, an archived object a
// map of its keys with the key "$class" naming its class (the form in which
// the records read their archives: Audio::decodeList reads a list of stories).
// A file in any other form, or a damaged one, reads as nothing and is logged.
//
// Both forms can share one object between several places. Each shared object
// is read once, and a file whose values, counted at every place they appear,
// exceed kMaxValues, or that nests deeper than kMaxDepth, is refused: a few
// kilobytes of references to references must not take minutes or gigabytes.
class LegacyPropertyList {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr qint64 kMaxValues = 1000000;
  static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

  static std::optional<QVariant> parse(const QByteArray& bytes, QString* error = nullptr);
  static std::optional<QVariant> readFile(const QString& path);

  // Seconds since 2001-01-01 00:00:00 UTC (the platform's reference date) as
  // a local date-time; invalid for a time that is no number or lies
  // thousands of years away, where no file of the app could point.
  static QDateTime dateFromReferenceSeconds(double seconds);

  // A keyed archive's reference to an entry of its object table (a "CF$UID"
  // dictionary in XML, a UID object in the binary form), as the plain
  // readers hand it to the resolver.
  struct ArchiveRef {
    qint64 index = -1;
  };

  // A plain value, how many values it stands for once every shared object is
  // counted at each place it appears, and how deeply it nests.
  struct Counted {
    QVariant value;
    qint64 count = 1;
    int height = 0;
  };

 private:
  static std::optional<Counted> parseXml(const QByteArray& xml, QString* error);
  static std::optional<Counted> parseBinary(const QByteArray& data, QString* error);
  static std::optional<QVariant> resolveKeyedArchive(const QVariantMap& top, QString* error);
};
Q_DECLARE_METATYPE(LegacyPropertyList::ArchiveRef)
