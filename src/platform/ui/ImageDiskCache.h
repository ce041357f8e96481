#pragma once
#include <QString>
#include <QtGlobal>

// The bound of the picture caches on disk (the pictures loaded by address and
// the pictures drawn): a cache never takes the room the user's own files need
// (the store, the saved queues, downloaded stories). Each holds at most a
// tenth of what it could take on its disk (its own bytes and the free ones),
// and never more than kMaxBytes; to take a new picture it removes its oldest
// ones first. A picture that does not fit is not kept on disk (it stays in
// memory, or is drawn again).
class ImageDiskCache {
 public:
  ImageDiskCache() = delete;
  static constexpr qint64 kMaxBytes = 100LL * 1024 * 1024;
  static constexpr int kShareOfDisk = 10;  // at most 1/kShareOfDisk of cached + free

  // The most the cache may hold with cachedBytes in it and freeBytes free.
  static qint64 budget(qint64 cachedBytes, qint64 freeBytes);
  // Another cap than kMaxBytes (tests; 0 puts kMaxBytes back).
  static void setMaxBytes(qint64 bytes);

  // Makes room in folder for a picture of size bytes about to be put there
  // (removing the oldest pictures first) and counts it in. False when it does
  // not fit even in an empty cache: it is not to be put there. Any thread.
  static bool admit(const QString& folder, qint64 size);
  // A cached picture removed, or the whole cache (size < 0): forgets what it
  // knew of the folder's size.
  static void forget(const QString& folder);
};
