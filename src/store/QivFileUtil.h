#pragma once
#include <QImage>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

class Audio;

// Where every file of a story lives, and small file operations: audio files
// and their partial downloads, covers, lyrics, the child's avatar, the launch
// ad picture and small archives. Never instantiated.
//
// Ids and names from the server become file names here. safeFileName() makes
// sure that none of them reaches outside its folder, whatever it holds.
class QivFileUtil {
 public:
  QivFileUtil() = delete;

  // --- folders -----------------------------------------------------------------
  static QString documentDirectory();
  static QString cacheDirectory();
  static QString babyStoryDirectory();
  // Documents/iMusic; the first call creates it, marks it as excluded from
  // backups and moves the files of the old audio folder into it.
  static QString SongDocumentDirectory();
  static QString SongArtistDirectory();
  static QString localSongDirectory();
  static QString lyricsDirectory();  // Documents/iLyrics (not created here)

  // True when the system version (dotted numbers) is later than 5.0.1.
  static bool usesDocumentsForSongs(const QString& systemVersion);
  // -1, 0 or 1 as dotted version a is before, equal to or after b.
  static int compareVersions(const QString& a, const QString& b);

  // A file name stem that stays inside its folder: letters, digits, "_", "-"
  // and inner dots stay as they are ("123_4"); anything else is written as %XX
  // of its UTF-8 bytes, so two ids never share a name.
  static QString safeFileName(const QString& id);

  // --- a story's files, by its text id (`songId`) ---------------------------------
  static QString filePathAtSong(const QString& songId);
  static bool fileExistsAtSong(const QString& songId);
  static QString tempFilePathAtSong(const QString& songId);
  static bool removeFileAtSong(const QString& songId);
  static bool removeTempFileAtSong(const QString& songId);
  // 32 lower-case hex digits; empty when the file cannot be read.
  static QString computeMD5HashOfSong(const QString& songId);
  static QString imagePathAtSong(const QString& songId);
  static bool imageExistsAtSong(const QString& songId);
  static bool removeImageAtSong(const QString& songId);
  static QString lyricPathWithName(const QString& name);  // Documents/iLyrics/<name>.txt

  // --- the same by story record (a story or a chapter) -----------------------------
  static QString filePathAtSong(const Audio& song);
  static bool fileExistsAtSong(const Audio& song);
  static QString tempFilePathAtSong(const Audio& song);
  static bool removeFileAtSong(const Audio& song);
  static bool removeTempFileAtSong(const Audio& song);
  static QString computeMD5HashOfSong(const Audio& song);
  static QString imagePathAtSong(const Audio& song);
  static bool imageExistsAtSong(const Audio& song);
  static bool removeImageAtSong(const Audio& song);
  // The cover address made absolute.
  static QString imageUrlAtSong(const Audio& song);
  // Copies the cover from the image loader's disk cache, when it holds it.
  static void addImageAtSong(const Audio& song);
  // The cover file, else the picture of the cover address.
  static QImage imageAtSong(const Audio& song);
  // The image loader's cached picture of the address, else the address
  // fetched on the calling thread (blocks).
  static QImage imageAtUrlString(const QString& url);

  // --- pictures in the documents folder --------------------------------------------
  static void removeBabyIconImage();
  static QImage getImageWithNameString(const QString& name);
  static bool hasImageWithNameString(const QString& name);
  static void removeImageWithNameString(const QString& name);
  // Fetches the address on the calling thread (blocks; 30 s at most).
  static QImage getImageFromURL(const QString& url);
  static bool saveImage(const QImage& image, const QString& name);
  static void saveImageFromImageUrl(const QString& url, const QString& name);
  static void saveLaunchADImageFromImageUrl(const QString& url);
  static QImage getLaunchADImage();
  static void removeLaunchADImage();

  // --- small archives ----------------------------------------------------------------
  static QString tempFilePathWithType(const QString& type);  // Documents/iCache/<type>.tmp
  // Queues the write on a worker and returns at once. Writes of one file are
  // applied in the order they were asked for: an older snapshot that comes
  // late never replaces a newer one.
  static bool archiveTempObject(const QVariant& object, const QString& type);
  static bool archiveObject(const QVariant& object, const QString& path);
  static std::optional<QVariant> unarchiveTempObjectWithType(const QString& type);
  static std::optional<QVariant> unarchiveObjectFromFilePath(const QString& path);
  // The app's own default for a type (resource ":/defaults/<type>.tmp").
  static std::optional<QVariant> getDefaultObjectsWithType(const QString& type);

  static bool addSkipBackupAttributeToItemAtURL(const QString& path);

  // --- leftovers --------------------------------------------------------------------
  // Removes what saves cut short by an earlier run (a crash, a kill, a power
  // cut) left in the app's folders: the temporary files of the settings, the
  // saved queues, archives, pictures and lyrics, and the picture cache's
  // partial pictures (counting that cache on the way). Only those folders are
  // looked through, never the downloaded stories' (whose partial downloads
  // are resumed). Any thread; the start runs it on a worker.
  static void removeLeftoverFiles();

  // Tests: called on the writing thread just before an archive is written.
  static void setArchiveWriteHook(std::function<void(const QString& path, const QVariant& object)> hook);
};
