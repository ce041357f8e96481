#pragma once
#include <QString>
#include <QtGlobal>

// The bound of the picture caches on disk (the pictures loaded by address and
// the pictures drawn): a cache never takes the room the user's own files need
// (the store, the saved queues, downloaded stories). Each holds at most a
// tenth of what it could take on its disk (its own bytes and the free ones),
// and never more than kMaxBytes. A picture that would take a cache past its
// bound makes it remove its oldest pictures down to a low-water mark (nine
// tenths of the bound, as QNetworkDiskCache::expire() does), so that room is
// made once for many new pictures, not for each; the pictures let go are
// removed on a thread of their own. A picture that does not fit is not kept
// on disk (it stays in memory, or is drawn again).
//
// The bytes of a folder are counted once a run, by a listing that also
// removes what writes of an earlier run left there (LeftoverFiles), and then
// kept up to date as pictures come and go; only making room lists the folder
// again.
class ImageDiskCache {
 public:
  ImageDiskCache() = delete;
  static constexpr qint64 kMaxBytes = 100LL * 1024 * 1024;
  static constexpr int kShareOfDisk = 10;       // at most 1/kShareOfDisk of cached + free
  static constexpr int kLowWaterPercent = 90;   // what making room leaves, of the bound

  // The most the cache may hold with cachedBytes in it and freeBytes free.
  static qint64 budget(qint64 cachedBytes, qint64 freeBytes);
  // What making room in a cache with that bound brings it down to.
  static qint64 lowWater(qint64 budget) { return budget / 100 * kLowWaterPercent; }
  // Another cap than kMaxBytes (tests; 0 puts kMaxBytes back).
  static void setMaxBytes(qint64 bytes);

  // Makes room in folder for a picture of size bytes about to be put there
  // and counts it in. False when it does not fit even in an empty cache: it
  // is not to be put there. Any thread.
  static bool admit(const QString& folder, qint64 size);
  // Bytes that left folder (a picture removed) or never reached it (an
  // admitted picture whose write failed).
  static void release(const QString& folder, qint64 size);
  // Counts folder now, unless it was counted in this run (removing what
  // writes of an earlier run left in it). Any thread.
  static void prepare(const QString& folder);
  // The whole cache removed, or changed behind its back: counted anew when
  // next used.
  static void forget(const QString& folder);
  // The bytes counted in folder; -1 before it was counted (tests).
  static qint64 countedBytes(const QString& folder);
};
