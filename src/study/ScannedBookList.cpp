/*
 * Keeps the scanned barcodes and their state as a list of maps in the user defaults. Storage is
 * touched by load, save and ensureExists alone; the other methods work on a list passed in and
 * leave it unchanged, so the caller must save what they return. decide has to come before
 * afterAdd, which doesn't check the scan limit itself.
 */
#include "study/ScannedBookList.h"

#include <QVariantMap>

#include "platform/UserDefaults.h"

const QString ScannedBookList::kKey = QStringLiteral("cachkey");

namespace {
const QString kBarcode = QStringLiteral("barcode");
const QString kStatus = QStringLiteral("bookstatus");
const QString kScans = QStringLiteral("numofscan");
const QString kInRoom = QStringLiteral("noremoved");
const QString kRemoved = QStringLiteral("removed");
}  // namespace

QVariantList ScannedBookList::load() { return UserDefaults::standard().arrayForKey(kKey); }

void ScannedBookList::save(const QVariantList& list) {
  UserDefaults& d = UserDefaults::standard();
  d.setObject(list, kKey);
  d.synchronize();
}

void ScannedBookList::ensureExists() {
  if (!UserDefaults::standard().contains(kKey)) save({});
}

ScannedBookList::Decision ScannedBookList::decide(const QVariantList& list, const QString& code) {
  for (const QVariant& v : list) {
    const QVariantMap e = v.toMap();
    if (e.value(kBarcode).toString() != code) continue;
    if (e.value(kStatus).toString() == kInRoom) return Decision::AlreadyAdded;
    // A removed code with "5" scans may still be added, which makes it "6"; once removed again it
    // is refused.
    if (e.value(kStatus).toString() == kRemoved && e.value(kScans).toString().toLongLong() >= kMaxScans)
      return Decision::TooOften;
  }
  return Decision::Add;
}

QVariantList ScannedBookList::afterAdd(const QVariantList& list, const QString& code) {
  QVariantList out;
  bool updated = false;
  for (const QVariant& v : list) {
    QVariantMap e = v.toMap();
    if (e.value(kBarcode).toString() != code) {
      out << e;
      continue;
    }
    if (updated) continue;  // a second entry of the code
    // A missing or unreadable count reads as 0 and so becomes 1.
    e.insert(kScans, QString::number(e.value(kScans).toString().toLongLong() + 1));
    e.insert(kStatus, kInRoom);
    out << e;
    updated = true;
  }
  if (updated) return out;
  while (out.size() >= kMaxEntries) out.removeFirst();
  // A full list of 11 was cut to 10 above, so this entry brings it back to 11.
  out << QVariantMap{{kBarcode, code}, {kScans, QStringLiteral("1")}, {kStatus, kInRoom}};
  return out;
}

std::optional<QVariantList> ScannedBookList::afterRemoval(const QVariantList& list, const QString& code) {
  QVariantList out = list;
  for (QVariant& v : out) {
    QVariantMap e = v.toMap();
    if (e.value(kBarcode).toString() != code) continue;
    e.insert(kStatus, kRemoved);
    // toMap gave a copy, so the changed map must be written back into the list.
    v = e;
    return out;
  }
  return std::nullopt;
}
