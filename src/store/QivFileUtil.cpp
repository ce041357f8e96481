/*
 * Maps story ids and other names to paths in the app's folders and does the file work there:
 * covers, pictures, archives and clean-up. Names pass through safeFileName() before they become
 * part of a path, and the audio and cover folders are chosen by the system version. Pictures are
 * looked for on disk first, then in the image loader's cache, then on the network, which blocks
 * the caller. Archive writes are queued on workers and numbered per path, so that the newest
 * snapshot wins. Two global mutexes guard the state shared between threads: one for the folders
 * already prepared, one for the archive bookkeeping and its hook.
 */
#include "store/QivFileUtil.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTimer>
#include <map>
#include <memory>

#include "model/Audio.h"
#include "platform/Archiver.h"
#include "platform/AtomicFile.h"
#include "platform/Crypto.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/LeftoverFiles.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ui/ImageDiskCache.h"
#include "platform/ui/ImageLoader.h"
#include "store/WenloConfig.h"

namespace {
constexpr int kImageFetchTimeoutMs = 30000;

QMutex g_dirMutex;
QSet<QString> g_readyDirs;  // folders created (and marked) by this process

// Creates a folder once per process; `prepare` runs after the first creation.
QString onceReady(const QString& path, const std::function<void(const QString&)>& prepare = {}) {
  {
    QMutexLocker lock(&g_dirMutex);
    if (g_readyDirs.contains(path)) return path;
    // The path is noted before the folder is made, so `prepare` runs once even when several
    // threads ask together. The lock is released before the slow work, which lets `prepare` use
    // these folder functions itself.
    g_readyDirs.insert(path);
  }
  if (!Paths::makePrivateFolder(path)) qCWarning(lcStore) << "cannot create" << path;
  if (prepare) prepare(path);
  return path;
}

// Moves the audio files that earlier versions kept in Caches/babyStory.
void moveLegacyAudioFiles(const QString& target) {
  const QString legacy = QivFileUtil::babyStoryDirectory();
  Paths::makePrivateFolder(legacy);
  QDir dir(legacy);
  const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  if (names.isEmpty()) {
    // The folder goes only when it is found empty. A run that moves files leaves it standing, and
    // a later process removes it, unless "everyDayDict.plist", which is never moved, still lies in
    // it.
    dir.removeRecursively();
    return;
  }
  for (const QString& name : names) {
    if (name == "everyDayDict.plist") continue;
    const QString from = QStringLiteral("%1/%2").arg(legacy, name);
    const QString to = QStringLiteral("%1/%2").arg(target, name);
    // QFile::rename() does not overwrite, so a file already in the new folder is kept and the old
    // one stays where it was.
    if (!QFile::rename(from, to))
      qCWarning(lcStore).noquote()
          << QStringLiteral("file %1 move error!，%2").arg(name, QFile::exists(to) ? "target exists" : "rename failed");
  }
}

// Writes of one archive file: each gets a number when it is queued; a write
// whose number is below the last one written is dropped.
struct ArchiveFileState {
  // Held during the whole write, so two workers never write the same path at once. It guards
  // `written`; `queued` is guarded by g_archiveMutex instead.
  QMutex mutex;
  quint64 queued = 0;
  quint64 written = 0;
};
QMutex g_archiveMutex;
// One entry per path, kept until the process ends, because the numbering must go on across writes.
// The shared pointer lets a worker use its entry without holding the global mutex.
std::map<QString, std::shared_ptr<ArchiveFileState>> g_archiveStates;
std::function<void(const QString&, const QVariant&)> g_archiveHook;

QString documentsFile(const QString& name) {
  return QivFileUtil::documentDirectory() + "/" + QivFileUtil::safeFileName(name);
}
}  // namespace

// --- folders ------------------------------------------------------------------

QString QivFileUtil::documentDirectory() { return Paths::documents(); }
QString QivFileUtil::cacheDirectory() { return Paths::caches(); }
QString QivFileUtil::babyStoryDirectory() { return WenloConfig::babyStoryDirectory(); }

QString QivFileUtil::SongDocumentDirectory() {
  return onceReady(documentDirectory() + "/iMusic", [](const QString& path) {
    Paths::excludeFromBackup(path);
    // The move runs on a worker, so the first caller may get the path before the old files have
    // arrived.
    Dispatch::global([path] { moveLegacyAudioFiles(path); }, Dispatch::Priority::High);
  });
}

QString QivFileUtil::SongArtistDirectory() {
  if (usesDocumentsForSongs(DeviceInfo::systemVersion()))
    return onceReady(documentDirectory() + "/iArtist",
                     [](const QString& path) { Paths::excludeFromBackup(path); });
  // In Caches no backup mark is set, unlike the Documents folder above.
  return onceReady(cacheDirectory() + "/iArtist");
}

QString QivFileUtil::localSongDirectory() {
  // Audio paths are built from this folder, so asking for a path can itself create iMusic and
  // start the move of the old files.
  return usesDocumentsForSongs(DeviceInfo::systemVersion()) ? SongDocumentDirectory()
                                                             : babyStoryDirectory();
}

QString QivFileUtil::lyricsDirectory() { return documentDirectory() + "/iLyrics"; }

int QivFileUtil::compareVersions(const QString& a, const QString& b) {
  const QStringList pa = a.split('.'), pb = b.split('.');
  for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
    // Parts are compared as numbers and missing ones count as 0: "5.0.10" comes after "5.0.9", and
    // "5.0" equals "5.0.0". A part that is not a number counts as 0 too.
    const qint64 x = i < pa.size() ? pa[i].toLongLong() : 0;
    const qint64 y = i < pb.size() ? pb[i].toLongLong() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool QivFileUtil::usesDocumentsForSongs(const QString& systemVersion) {
  // Strictly later: "5.0.1" itself gives false, "5.0.2" and "6" give true.
  return compareVersions(systemVersion, "5.0.1") > 0;
}

QString QivFileUtil::safeFileName(const QString& id) {
  // No other id can give a bare "%", since a percent sign in an id is written as "%25".
  if (id.isEmpty()) return QStringLiteral("%");
  const QByteArray utf8 = id.toUtf8();
  QString out;
  out.reserve(utf8.size());
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const unsigned char c = uchar(utf8[i]);
    // A leading dot is encoded, so ".." becomes "%2E." and cannot climb out of the folder, and no
    // name is hidden. Slashes are never plain: "a/b" becomes "a%2Fb".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain)
      out += QChar(c);
    else
      out += QString::asprintf("%%%02X", c);
  }
  // Keep within the file system's name limit with room for an extension; the
  // digest of the whole id keeps long names apart.
  constexpr int kMaxStem = 200;
  // 167 characters, "~" and 32 hex digits make exactly 200. As "~" in an id is written "%7E", a
  // shortened name cannot equal an unshortened one.
  if (out.size() > kMaxStem) out = out.left(kMaxStem - 33) + "~" + Crypto::md5Hex(utf8);
  return out;
}

// --- a story's files ------------------------------------------------------------

QString QivFileUtil::filePathAtSong(const QString& songId) {
  // Both markers are filled in one pass, so a "%2F" left by safeFileName() is not read as a
  // marker, which chained arg() calls could do.
  return QStringLiteral("%1/%2.mp3").arg(localSongDirectory(), safeFileName(songId));
}

bool QivFileUtil::fileExistsAtSong(const QString& songId) {
  return QFileInfo(filePathAtSong(songId)).isFile();
}

QString QivFileUtil::tempFilePathAtSong(const QString& songId) {
  // The extra ending keeps a partial download from being taken for the finished file by
  // fileExistsAtSong().
  return QStringLiteral("%1/%2.mp3.download").arg(localSongDirectory(), safeFileName(songId));
}

bool QivFileUtil::removeFileAtSong(const QString& songId) {
  // Also false when there was no file, so false does not by itself mean trouble.
  return QFile::remove(filePathAtSong(songId));
}

bool QivFileUtil::removeTempFileAtSong(const QString& songId) {
  return QFile::remove(tempFilePathAtSong(songId));
}

QString QivFileUtil::computeMD5HashOfSong(const QString& songId) {
  return Crypto::md5HexOfFile(filePathAtSong(songId));
}

QString QivFileUtil::imagePathAtSong(const QString& songId) {
  return QStringLiteral("%1/%2.jpg").arg(SongArtistDirectory(), safeFileName(songId));
}

bool QivFileUtil::imageExistsAtSong(const QString& songId) {
  return QFileInfo(imagePathAtSong(songId)).isFile();
}

bool QivFileUtil::removeImageAtSong(const QString& songId) {
  return QFile::remove(imagePathAtSong(songId));
}

QString QivFileUtil::lyricPathWithName(const QString& name) {
  return QStringLiteral("%1/%2.txt").arg(lyricsDirectory(), safeFileName(name));
}

// The record overloads only pick out songId, so a story or chapter and its bare id lead to the
// same files.
QString QivFileUtil::filePathAtSong(const Audio& song) { return filePathAtSong(song.songId); }
bool QivFileUtil::fileExistsAtSong(const Audio& song) { return fileExistsAtSong(song.songId); }
QString QivFileUtil::tempFilePathAtSong(const Audio& song) { return tempFilePathAtSong(song.songId); }
bool QivFileUtil::removeFileAtSong(const Audio& song) { return removeFileAtSong(song.songId); }
bool QivFileUtil::removeTempFileAtSong(const Audio& song) { return removeTempFileAtSong(song.songId); }
QString QivFileUtil::computeMD5HashOfSong(const Audio& song) { return computeMD5HashOfSong(song.songId); }
QString QivFileUtil::imagePathAtSong(const Audio& song) { return imagePathAtSong(song.songId); }
bool QivFileUtil::imageExistsAtSong(const Audio& song) { return imageExistsAtSong(song.songId); }
bool QivFileUtil::removeImageAtSong(const Audio& song) { return removeImageAtSong(song.songId); }

QString QivFileUtil::imageUrlAtSong(const Audio& song) {
  // The result is also the key for the image cache; a look-up with the raw faceUrl could miss a
  // cover that is there.
  return WenloConfig::transformSeverUrlString(song.faceUrl);
}

void QivFileUtil::addImageAtSong(const Audio& song) {
  const ImageLoader images;  // reads the shared disk cache from any thread
  const QString cached = images.cachedFilePath(imageUrlAtSong(song));
  // Nothing is downloaded here: a cover that is not cached yet is simply not saved.
  if (cached.isEmpty()) return;
  const QString target = imagePathAtSong(song);
  if (!AtomicFile::copy(cached, target))
    qCWarning(lcStore).noquote()
        << QStringLiteral("file %1 move error!，%2").arg(target, QFile::exists(target) ? "target exists" : "copy failed");
}

QImage QivFileUtil::imageAtSong(const Audio& song) {
  if (imageExistsAtSong(song)) {
    QImage cover(imagePathAtSong(song));
    // A cover file that cannot be decoded does not end the search; the address is tried next.
    if (!cover.isNull()) return cover;
  }
  return imageAtUrlString(imageUrlAtSong(song));
}

QImage QivFileUtil::imageAtUrlString(const QString& url) {
  if (url.isEmpty()) return {};
  const ImageLoader images;
  const QString cached = images.cachedFilePath(url);
  if (!cached.isEmpty()) {
    QImage image(cached);
    // A cached file that cannot be decoded falls through to the network in the same way.
    if (!image.isNull()) return image;
  }
  return getImageFromURL(url);
}

// --- pictures -----------------------------------------------------------------------

void QivFileUtil::removeBabyIconImage() { QFile::remove(documentsFile("userBabyIcon.png")); }

QImage QivFileUtil::getImageWithNameString(const QString& name) {
  // Only the file of that very name: a reader given a missing file would try
  // the name with every picture suffix appended (and load the list of picture
  // plug-ins to do so), taking "name.png.png" for it.
  return hasImageWithNameString(name) ? QImage(documentsFile(name)) : QImage();
}

bool QivFileUtil::hasImageWithNameString(const QString& name) { return QFileInfo(documentsFile(name)).isFile(); }

void QivFileUtil::removeImageWithNameString(const QString& name) { QFile::remove(documentsFile(name)); }

QImage QivFileUtil::getImageFromURL(const QString& url) {
  qCDebug(lcStore) << "执行图片下载函数" << url;
  const QUrl address(url);
  if (!address.isValid() || address.isEmpty()) return {};
  QNetworkAccessManager manager;
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  // This limit applies to a transfer that makes no progress. The timer below limits the whole
  // wait, so a reply that trickles in slowly cannot hold the caller for longer.
  request.setTransferTimeout(kImageFetchTimeoutMs);
  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(kImageFetchTimeoutMs, &loop, &QEventLoop::quit);
  // A reply that is already finished would not send its signal again, and the loop would then run
  // until the timer fires.
  if (!reply->isFinished()) loop.exec();
  QImage image;
  if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
    image.loadFromData(reply->readAll());
  else
    qCWarning(lcStore) << "picture" << url << "not fetched:" << reply->errorString();
  // After a timeout the transfer is still running. It is ended while the loop and the manager
  // exist, because abort() can emit finished() to the loop.
  reply->abort();
  reply->deleteLater();
  return image;
}

bool QivFileUtil::saveImage(const QImage& image, const QString& name) {
  // A null picture, such as a failed fetch, is refused before the disk is touched, so the picture
  // saved earlier under this name stays.
  if (image.isNull()) return false;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // Encoded in memory first, so a failure here leaves the old file as it was. The format is PNG
  // whatever ending the name has.
  if (!image.save(&buffer, "PNG")) return false;
  return AtomicFile::write(documentsFile(name), png);
}

void QivFileUtil::saveImageFromImageUrl(const QString& url, const QString& name) {
  saveImage(getImageFromURL(url), name);
}

void QivFileUtil::saveLaunchADImageFromImageUrl(const QString& url) {
  // One fixed name serves saving, reading and removing, so a new picture replaces the one before.
  saveImageFromImageUrl(url, QStringLiteral("launchAD.png"));
}

QImage QivFileUtil::getLaunchADImage() { return getImageWithNameString(QStringLiteral("launchAD.png")); }

void QivFileUtil::removeLaunchADImage() { removeImageWithNameString(QStringLiteral("launchAD.png")); }

// --- small archives -----------------------------------------------------------------

QString QivFileUtil::tempFilePathWithType(const QString& type) {
  const QString dir = documentDirectory() + "/iCache";
  // Runs for reads as well as writes, so the folder exists by the time a queued write reaches it.
  Paths::makePrivateFolder(dir);
  return QStringLiteral("%1/%2.tmp").arg(dir, safeFileName(type));
}

bool QivFileUtil::archiveTempObject(const QVariant& object, const QString& type) {
  return archiveObject(object, tempFilePathWithType(type));
}

bool QivFileUtil::archiveObject(const QVariant& object, const QString& path) {
  std::shared_ptr<ArchiveFileState> state;
  quint64 number = 0;
  {
    QMutexLocker lock(&g_archiveMutex);
    auto& slot = g_archiveStates[path];
    if (!slot) slot = std::make_shared<ArchiveFileState>();
    state = slot;
    // Numbered on the calling thread under the lock, so the numbers follow the order of the calls,
    // whichever worker runs first.
    number = ++state->queued;
  }
  Dispatch::global([state, number, object, path] {
    QMutexLocker lock(&state->mutex);
    // If writes 1 and 2 are queued and 2 runs first, `written` is 2 and write 1 ends here.
    if (number < state->written) return;  // a newer snapshot is on disk already
    std::function<void(const QString&, const QVariant&)> hook;
    {
      QMutexLocker hookLock(&g_archiveMutex);
      // Copied under the lock but called outside it, so a hook may itself queue an archive, which
      // needs the same mutex.
      hook = g_archiveHook;
    }
    if (hook) hook(path, object);
    // A failure was told once (StorageTrouble); each one is in the debug log.
    if (!Archiver::archiveRootObject(object, path)) qCDebug(lcStore) << "archive not written:" << path;
    // Set after a failed write as well, so an older snapshot still cannot follow a newer one.
    state->written = number;
  });
  // True means queued, not written; a failure shows up only later, on the worker.
  return true;
}

void QivFileUtil::setArchiveWriteHook(std::function<void(const QString&, const QVariant&)> hook) {
  QMutexLocker lock(&g_archiveMutex);
  g_archiveHook = std::move(hook);
}

std::optional<QVariant> QivFileUtil::unarchiveTempObjectWithType(const QString& type) {
  // Reads what is on disk now and does not wait for a write still in the queue.
  const std::optional<QVariant> stored = unarchiveObjectFromFilePath(tempFilePathWithType(type));
  // "hotKeywords" is kept as a map, every other type as a list. A stored value of another kind is
  // treated like a missing one and gives way to the default.
  const QMetaType::Type wanted = type == "hotKeywords" ? QMetaType::QVariantMap : QMetaType::QVariantList;
  if (stored && stored->typeId() == wanted) return stored;
  return getDefaultObjectsWithType(type);
}

std::optional<QVariant> QivFileUtil::unarchiveObjectFromFilePath(const QString& path) {
  return Archiver::unarchiveObjectWithFile(path);
}

std::optional<QVariant> QivFileUtil::getDefaultObjectsWithType(const QString& type) {
  const QString resource = QStringLiteral(":/defaults/%1.tmp").arg(safeFileName(type));
  // A type without a built-in default gives nullopt, so callers must be ready for no value at all.
  if (!QFile::exists(resource)) return std::nullopt;
  return Archiver::unarchiveObjectWithFile(resource);
}

bool QivFileUtil::addSkipBackupAttributeToItemAtURL(const QString& path) {
  return Paths::excludeFromBackup(path);
}

void QivFileUtil::removeLeftoverFiles() {
  // The files the app saves (through AtomicFile) in each folder: only their
  // temporary files are leftovers, never a file of the family's.
  const struct {
    QString folder;
    // Exact names or patterns such as "*.tmp". A new file saved through AtomicFile in one of these
    // folders needs its name here, or its leftovers stay.
    QStringList saved;
  } folders[] = {
      {Paths::dataFolder(), {QStringLiteral("UserDefaults.jsonl"), QStringLiteral("UserDefaults.ini")}},
      {documentDirectory(),
       {QStringLiteral("downloaders.tmp"), QStringLiteral("playlist.tmp"), QStringLiteral("catlist.tmp"),
        QStringLiteral("BookRoom"), QStringLiteral("userBabyIcon.png"), QStringLiteral("parentIcon.png"),
        QStringLiteral("launchAD.png"), QStringLiteral("WenloSong.db.check"), QStringLiteral("WenloSong.db.salvaging")}},
      {documentDirectory() + QStringLiteral("/iCache"), {QStringLiteral("*.tmp")}},
      {lyricsDirectory(), {QStringLiteral("*.txt")}},
      {Paths::caches(), {QStringLiteral("analytics-queue.jsonl"), QStringLiteral("brevinMusic.mp3")}},
  };
  for (const auto& f : folders) LeftoverFiles::removeIn(f.folder, f.saved);
  ImageDiskCache::prepare(ImageLoader::diskCacheFolder());
}
