#include "platform/ui/ImageDiskCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

#include "platform/LeftoverFiles.h"
#include "platform/Log.h"

namespace {
QMutex g_diskCacheMutex;
QHash<QString, qint64> g_sizes;  // bytes in each cache folder, as counted
QSet<QString> g_leaving;         // pictures let go, not removed yet
std::atomic<qint64> g_maxBytes{ImageDiskCache::kMaxBytes};

struct Picture {
  QString path;
  qint64 size;
  qint64 writtenNs;  // last written, in nanoseconds since the epoch
};

// The pictures in folder, read with one stat each and nothing more (a cache
// of 10,000 pictures is listed in a few milliseconds). What writes of an
// earlier run left goes on the way; transfers on their way in are not
// pictures of the cache yet.
std::vector<Picture> picturesIn(const QString& folder) {
  std::vector<Picture> out;
  DIR* dir = ::opendir(QFile::encodeName(folder).constData());
  if (!dir) return out;
  const int at = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const QString fileName = QFile::decodeName(entry->d_name);
    const qint64 writtenMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
    if (LeftoverFiles::isLeftover(fileName, writtenMs, LeftoverFiles::kAnyName, true)) {
      ::unlinkat(at, entry->d_name, 0);
      continue;
    }
    if (name.ends_with(".part")) continue;
    const QString path = folder + QLatin1Char('/') + fileName;
    if (g_leaving.contains(path)) continue;
    out.push_back({path, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
  }
  ::closedir(dir);
  return out;
}

qint64 total(const std::vector<Picture>& pictures) {
  qint64 sum = 0;
  for (const Picture& p : pictures) sum += p.size;
  return sum;
}

// Bytes free on the disk of folder, or of the nearest folder around it there is.
qint64 freeBytesAt(QString at) {
  struct statvfs st {};
  while (::statvfs(QFile::encodeName(at).constData(), &st) != 0) {
    const QString up = QFileInfo(at).path();
    if (up == at) return 0;
    at = up;
  }
  return qint64(st.f_bavail) * qint64(st.f_frsize);
}

// The bytes counted in folder, counting it first when this run has not.
qint64& counted(const QString& folder) {
  auto known = g_sizes.find(folder);
  if (known == g_sizes.end()) known = g_sizes.insert(folder, total(picturesIn(folder)));
  return *known;
}

// Removing a file can take milliseconds (a disk mounted with online discard
// frees its blocks at once), so the pictures let go leave on a thread of their
// own: neither the picture that made room nor the next ones wait for them.
// At the end of the program those not removed yet stay, for a later run.
QThreadPool& remover() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(1);
    qAddPostRoutine([] {
      remover().clear();
      remover().waitForDone(2000);
    });
    return p;
  }();
  return *pool;
}

// Lets the oldest pictures of folder go until it holds at most goal bytes;
// answers what it then holds. Called with g_diskCacheMutex held.
qint64 trim(const QString& folder, qint64 goal) {
  std::vector<Picture> pictures = picturesIn(folder);
  std::sort(pictures.begin(), pictures.end(),
            [](const Picture& a, const Picture& b) { return a.writtenNs < b.writtenNs; });
  qint64 left = total(pictures);
  QStringList leaving;
  for (const Picture& p : pictures) {
    if (left <= goal) break;
    left -= p.size;
    leaving << p.path;
    g_leaving.insert(p.path);
  }
  qCDebug(lcPlatform) << "picture cache" << folder << ": letting" << leaving.size() << "oldest pictures go,"
                      << left << "bytes left";
  remover().start([leaving] {
    for (const QString& path : leaving) {
      ::unlink(QFile::encodeName(path).constData());
      QMutexLocker lock(&g_diskCacheMutex);
      g_leaving.remove(path);
    }
  });
  return left;
}
}  // namespace

qint64 ImageDiskCache::budget(qint64 cachedBytes, qint64 freeBytes) {
  const qint64 reachable = qMax<qint64>(0, cachedBytes) + qMax<qint64>(0, freeBytes);
  return qMin(g_maxBytes.load(), reachable / kShareOfDisk);
}

void ImageDiskCache::setMaxBytes(qint64 bytes) { g_maxBytes = bytes > 0 ? bytes : kMaxBytes; }

bool ImageDiskCache::admit(const QString& folder, qint64 size) {
  QMutexLocker lock(&g_diskCacheMutex);
  qint64& known = counted(folder);
  const qint64 most = budget(known, freeBytesAt(folder));
  if (size > most) {
    qCDebug(lcPlatform) << "picture of" << size << "bytes not cached on disk: the cache may hold" << most;
    return false;
  }
  if (known + size > most) {
    known = trim(folder, qMax<qint64>(0, lowWater(most) - size));
    if (known + size > most) return false;
  }
  known += size;
  return true;
}

void ImageDiskCache::release(const QString& folder, qint64 size) {
  QMutexLocker lock(&g_diskCacheMutex);
  auto known = g_sizes.find(folder);
  if (known != g_sizes.end()) *known = qMax<qint64>(0, *known - size);
}

void ImageDiskCache::prepare(const QString& folder) {
  QMutexLocker lock(&g_diskCacheMutex);
  counted(folder);
}

void ImageDiskCache::forget(const QString& folder) {
  QMutexLocker lock(&g_diskCacheMutex);
  g_sizes.remove(folder);
}

qint64 ImageDiskCache::countedBytes(const QString& folder) {
  QMutexLocker lock(&g_diskCacheMutex);
  return g_sizes.value(folder, -1);
}
