#pragma once
#include <QString>
#include <QStringList>

// Locale-aware text order (ICU collation of the root locale): the order in
// which texts are sorted for display, where "_" sorts before digits and
// letters, and capital letters sit beside their small ones.
class Collator {
 public:
  // Negative, zero or positive as a orders before, with or after b.
  static int compare(const QString& a, const QString& b);
  static void sort(QStringList& texts);
};
