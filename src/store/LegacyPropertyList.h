#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// Reads the property-list files that earlier versions of the app left behind,
// in their XML form. Plain property lists give their values as they stand
// (dict -> QVariantMap, array -> QVariantList, string, integer, real, true,
// false, date, data). Keyed archives are resolved into the same values: an
// archived array or dictionary becomes a list or map, an archived object a map
// of its keys with the key "$class" naming its class (the form in which the
// records read their archives: Audio::decodeList reads a list of stories). A file in any other
// form, or a damaged one, reads as nothing and is logged.
class LegacyPropertyList {
 public:
  static std::optional<QVariant> parse(const QByteArray& xml, QString* error = nullptr);
  static std::optional<QVariant> readFile(const QString& path);
};
