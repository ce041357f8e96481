#include "platform/ui/ImageDiskCache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStorageInfo>
#include <algorithm>
#include <atomic>

#include "platform/Log.h"

namespace {
QMutex g_mutex;
QHash<QString, qint64> g_sizes;  // bytes in each cache folder, as counted
std::atomic<qint64> g_maxBytes{ImageDiskCache::kMaxBytes};

QFileInfoList picturesIn(const QString& folder) {
  QFileInfoList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    // Transfers on their way in are not pictures of the cache yet.
    if (!it.fileName().endsWith(QLatin1String(".part"))) out << it.fileInfo();
  }
  return out;
}

qint64 total(const QFileInfoList& files) {
  qint64 sum = 0;
  for (const QFileInfo& f : files) sum += f.size();
  return sum;
}
}  // namespace

qint64 ImageDiskCache::budget(qint64 cachedBytes, qint64 freeBytes) {
  const qint64 reachable = qMax<qint64>(0, cachedBytes) + qMax<qint64>(0, freeBytes);
  return qMin(g_maxBytes.load(), reachable / kShareOfDisk);
}

void ImageDiskCache::setMaxBytes(qint64 bytes) { g_maxBytes = bytes > 0 ? bytes : kMaxBytes; }

bool ImageDiskCache::admit(const QString& folder, qint64 size) {
  QMutexLocker lock(&g_mutex);
  auto known = g_sizes.find(folder);
  if (known == g_sizes.end()) known = g_sizes.insert(folder, total(picturesIn(folder)));
  // The disk of the folder, or of the nearest folder around it there is.
  QString at = folder;
  while (!QFileInfo::exists(at) && QFileInfo(at).path() != at) at = QFileInfo(at).path();
  const QStorageInfo disk(at);
  const qint64 free = disk.isValid() ? disk.bytesAvailable() : 0;
  const qint64 most = budget(*known, free);
  if (size > most) {
    qCDebug(lcPlatform) << "picture of" << size << "bytes not cached on disk: the cache may hold" << most;
    return false;
  }
  if (*known + size > most) {
    // The oldest pictures go first, until the new one fits.
    QFileInfoList files = picturesIn(folder);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    qint64 left = total(files);
    int removed = 0;
    for (const QFileInfo& f : files) {
      if (left + size <= most) break;
      if (QFile::remove(f.filePath())) {
        left -= f.size();
        ++removed;
      }
    }
    qCDebug(lcPlatform) << "picture cache: removed" << removed << "oldest pictures," << left << "bytes left of" << most;
    *known = left;
    if (left + size > most) return false;
  }
  *known += size;
  return true;
}

void ImageDiskCache::forget(const QString& folder) {
  QMutexLocker lock(&g_mutex);
  g_sizes.remove(folder);
}
