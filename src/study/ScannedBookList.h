#pragma once
#include <QString>
#include <QVariantList>
#include <optional>

// The scanner's list of the books added from this device (user default
// "cachkey"): at most 11 entries, oldest first, each {"barcode", "bookstatus"
// ("noremoved" / "removed"), "numofscan" (decimal text)}. With it the scanner
// refuses a book that is in the room already, or that was added and removed
// too often; the book detail page marks a removed book.
class ScannedBookList {
 public:
  static constexpr int kMaxEntries = 11;
  static constexpr int kMaxScans = 6;
  static const QString kKey;  // "cachkey"

  enum class Decision { Add, AlreadyAdded, TooOften };

  static QVariantList load();
  // Stores the list and writes the user defaults out.
  static void save(const QVariantList& list);
  // Stores an empty list when the key is absent.
  static void ensureExists();

  // What adding the code means: walking from the oldest entry, an entry of the
  // code still in the room decides "already added", a removed one with 6 or
  // more additions "too often"; a removed one with fewer is passed over.
  static Decision decide(const QVariantList& list, const QString& code);
  // The list after the server accepted the code: its entry counts one more
  // addition and is in the room again; a code without an entry gets a new one
  // ("1"), dropping the oldest entries to keep at most 11. A code never has
  // two entries (older duplicates of the code are dropped).
  static QVariantList afterAdd(const QVariantList& list, const QString& code);
  // The list with the code's entry marked removed (its count kept); nothing
  // when the code has no entry.
  static std::optional<QVariantList> afterRemoval(const QVariantList& list, const QString& code);
};
