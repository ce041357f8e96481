// File layout of stories, covers, archives and pictures.
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>

#include "TestHome.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ImageLoader.h"
#include "store/ConfigLogCapture.h"
#include "store/QivFileUtil.h"
#include "store/WenloConfig.h"

namespace {
using F = QivFileUtil;

// Makes missing folders first, so tests can place files at paths the app has not prepared yet. The
// file is closed on return, which puts the data on disk before the caller reads it. A failed open
// ends only this helper, not the test.
void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

class ConfigFileTest : public HomeTest {
 protected:
  // Version 12 puts the audio files under Documents/iMusic; the test of old systems overrides it
  // again.
  void SetUp() override { DeviceInfo::setSystemVersionOverride("12"); }
  void TearDown() override {
    // Comes first, as background writes may still use the hook and the version that are reset
    // next.
    Dispatch::waitForGlobal();
    DeviceInfo::setSystemVersionOverride(QString());
    F::setArchiveWriteHook(nullptr);
  }
  // Expected paths are spelled out from the home folder and not taken from Paths, so a change in
  // the layout on disk makes a test fail.
  QString docs(const QString& rel) { return home.path() + "/Documents/" + rel; }
  QString caches(const QString& rel) { return home.path() + "/Caches/" + rel; }
};

TEST_F(ConfigFileTest, StoryAndChapterPaths) {
  EXPECT_EQ(F::filePathAtSong("123"), docs("iMusic/123.mp3"));
  EXPECT_EQ(F::filePathAtSong("123_4"), docs("iMusic/123_4.mp3"));
  // The unfinished file lies beside the finished one and differs only by a suffix after the whole
  // name, so neither can be taken for the other.
  EXPECT_EQ(F::tempFilePathAtSong("123_4"), docs("iMusic/123_4.mp3.download"));
  EXPECT_EQ(F::imagePathAtSong("123_4"), docs("iArtist/123_4.jpg"));
  EXPECT_EQ(F::lyricPathWithName("123"), docs("iLyrics/123.txt"));
  EXPECT_EQ(F::tempFilePathWithType("hotKeywords"), docs("iCache/hotKeywords.tmp"));
  // Nothing has been written yet: asking for the path has to make the folder.
  EXPECT_TRUE(QFileInfo(docs("iCache")).isDir());
  // Both folders exist and are kept out of backups.
  EXPECT_TRUE(Paths::isExcludedFromBackup(docs("iMusic")));
  EXPECT_TRUE(Paths::isExcludedFromBackup(docs("iArtist")));

  // Only a finished file counts as downloaded.
  writeFile(F::tempFilePathAtSong("123_4"), "part");
  EXPECT_FALSE(F::fileExistsAtSong("123_4"));
  writeFile(F::filePathAtSong("123_4"), "whole");
  EXPECT_TRUE(F::fileExistsAtSong("123_4"));
  EXPECT_TRUE(F::removeTempFileAtSong("123_4"));
  // The answer tells whether a file was really removed, so a second call gives false and is no
  // error.
  EXPECT_FALSE(F::removeTempFileAtSong("123_4"));
  EXPECT_TRUE(F::removeFileAtSong("123_4"));
  EXPECT_FALSE(F::fileExistsAtSong("123_4"));
  EXPECT_FALSE(F::removeFileAtSong("123_4"));
  writeFile(F::imagePathAtSong("9"), "jpg");
  EXPECT_TRUE(F::imageExistsAtSong("9"));
  EXPECT_TRUE(F::removeImageAtSong("9"));
  EXPECT_FALSE(F::imageExistsAtSong("9"));
}

TEST_F(ConfigFileTest, RecordsFindTheirFilesByTextId) {
  UserDefaults::standard().setString("http://files.example.com/", "server_file");
  Song story;
  story.songId = "123";
  story.faceUrl = "/covers/123.jpg";
  Chapter chapter;
  chapter.songId = "123_4";
  EXPECT_EQ(F::filePathAtSong(story), docs("iMusic/123.mp3"));
  EXPECT_EQ(F::filePathAtSong(chapter), docs("iMusic/123_4.mp3"));
  EXPECT_EQ(F::tempFilePathAtSong(chapter), docs("iMusic/123_4.mp3.download"));
  EXPECT_EQ(F::imagePathAtSong(chapter), docs("iArtist/123_4.jpg"));
  // The server address ends in a slash and the picture's path begins with one, but the joined
  // address must have just one between them.
  EXPECT_EQ(F::imageUrlAtSong(story), "http://files.example.com/covers/123.jpg");
  // An empty file is enough to count as downloaded; its hash is then the MD5 of no bytes.
  writeFile(F::filePathAtSong(chapter), "");
  EXPECT_TRUE(F::fileExistsAtSong(chapter));
  // The chapter 123_4 is there, but that must not make the story 123 count as downloaded: ids are
  // compared whole.
  EXPECT_FALSE(F::fileExistsAtSong(story));
  EXPECT_EQ(F::computeMD5HashOfSong(chapter), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(F::removeFileAtSong(chapter));
  EXPECT_FALSE(F::removeTempFileAtSong(chapter));
  EXPECT_FALSE(F::imageExistsAtSong(story));
  EXPECT_FALSE(F::removeImageAtSong(story));
}

TEST_F(ConfigFileTest, CoversComeFromTheFileTheImageCacheOrTheAddress) {
  QImage blue(5, 5, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  blue.save(&buffer, "PNG");
  Song cached, uncached;
  cached.songId = "1";
  cached.faceUrl = "http://covers.example.com/1.png";
  uncached.songId = "2";
  uncached.faceUrl = "http://covers.example.com/2.png";
  const QString source = home.path() + "/3.png";
  blue.save(source, "PNG");
  // Puts the picture into the image cache under its address, which lets the steps below do without
  // the network.
  ASSERT_TRUE(ImageLoader::shared()->storeImageData(cached.faceUrl, png));

  // Makes the cover file out of the cached picture, so from here on the cover no longer depends on
  // the cache.
  F::addImageAtSong(cached);
  EXPECT_TRUE(F::imageExistsAtSong(cached));
  EXPECT_EQ(F::imageAtSong(cached).size(), QSize(5, 5));
  F::addImageAtSong(uncached);  // nothing cached: nothing happens
  EXPECT_FALSE(F::imageExistsAtSong(uncached));
  // Without a cover file the cached picture of the address serves, and then the address itself.
  EXPECT_TRUE(F::removeImageAtSong(cached));
  EXPECT_EQ(F::imageAtUrlString(cached.faceUrl).pixelColor(2, 2), QColor(Qt::blue));
  EXPECT_EQ(F::imageAtUrlString(QUrl::fromLocalFile(source).toString()).size(), QSize(5, 5));
  EXPECT_TRUE(F::imageAtUrlString("").isNull());
  // Empties the cache and drops the shared loader, so that the stored picture is not found by a
  // later test.
  ImageLoader::shared()->clearDisk();
  ImageLoader::resetShared();
}

TEST_F(ConfigFileTest, OldSystemsKeepAudioInTheCaches) {
  const std::vector<std::tuple<QString, QString, int>> versions = {
      {"10.0", "5.0.1", 1}, {"5.0", "5.0.1", -1}, {"5.0.1", "5.0.1", 0}, {"5.0.1.0", "5.0.1", 0},
      {"5.1", "5.0.1", 1},  {"12", "5.0.1", 1},   {"4.3.5", "5.0.1", -1}};
  for (const auto& [a, b, order] : versions)
    EXPECT_EQ(F::compareVersions(a, b), order) << a.toStdString();
  // 5.0 lies below 5.0.1, so audio and covers go to the caches folder. The version is looked at on
  // each call, so the switch to 10.0 further down takes effect at once.
  DeviceInfo::setSystemVersionOverride("5.0");
  EXPECT_EQ(F::localSongDirectory(), caches("babyStory"));
  EXPECT_EQ(F::filePathAtSong("7"), caches("babyStory/7.mp3"));
  EXPECT_EQ(F::imagePathAtSong("7"), caches("iArtist/7.jpg"));
  EXPECT_FALSE(Paths::isExcludedFromBackup(caches("iArtist")));
  DeviceInfo::setSystemVersionOverride("10.0");
  EXPECT_EQ(F::localSongDirectory(), docs("iMusic"));
}

TEST_F(ConfigFileTest, UnsafeIdsNeverLeaveTheirFolder) {
  // Covers steps to a parent folder, both kinds of slash, a zero character, a leading dot,
  // wildcards, percent signs and the empty id. The two long ids differ only in their last
  // character: simply cutting them to length would give both the same name, so the name has to
  // depend on the whole id.
  const QStringList ids = {"../../etc/passwd", "..", ".", "a/b", "a\\b", "/abs", QString("x") + QChar(0) + "y",
                           "..\\..\\x", ".hidden", "a:b*c?d", "line\nbreak", "%2F", "%", "",
                           "故事", "a b", QString(400, 'z'), QString(400, 'z') + "1",
                           QString(300, '/')};
  QSet<QString> names;
  for (const QString& id : ids) {
    const QString name = F::safeFileName(id);
    EXPECT_FALSE(name.contains('/')) << name.toStdString();
    EXPECT_FALSE(name.contains('\\'));
    EXPECT_FALSE(name.contains(QChar(0)));
    EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
    EXPECT_FALSE(name.isEmpty());
    // Measured in UTF-8 bytes, as file systems do, not in characters. The longest suffix here,
    // .mp3.download, adds 13 bytes, so a name of 200 stays under the usual limit of 255.
    EXPECT_LE(name.toUtf8().size(), 200);
    names.insert(name);
    for (const QString& path : {F::filePathAtSong(id), F::tempFilePathAtSong(id), F::imagePathAtSong(id),
                                F::lyricPathWithName(id), F::tempFilePathWithType(id)}) {
      const QFileInfo info(path);
      // cleanPath resolves any ".." left in the path, so a path that climbs out shows its real
      // folder here.
      const QString folder = QDir::cleanPath(info.absolutePath());
      EXPECT_TRUE(folder == docs("iMusic") || folder == docs("iArtist") || folder == docs("iLyrics") ||
                  folder == docs("iCache"))
          << id.toStdString() << " -> " << path.toStdString();
      // The path must come out in its shortest form already, without double slashes or dot parts.
      EXPECT_EQ(QDir::cleanPath(path), path) << path.toStdString();
    }
  }
  EXPECT_EQ(names.size(), ids.size()) << "two ids share one file name";
  // Ordinary ids keep their names, so files of earlier versions are found.
  EXPECT_EQ(F::safeFileName("123_4"), "123_4");
  EXPECT_EQ(F::safeFileName("hotKeywords"), "hotKeywords");
  // A dot inside the name is kept, which saves the extension; only a leading one is not allowed.
  EXPECT_EQ(F::safeFileName("userBabyIcon.png"), "userBabyIcon.png");

  // A story whose id climbs up writes inside iMusic and nowhere else.
  writeFile(F::filePathAtSong("../escape"), "x");
  EXPECT_FALSE(QFile::exists(docs("escape.mp3")));
  // The same id has to lead to the same changed name each time, or a stored story could not be
  // found or removed again.
  EXPECT_TRUE(F::fileExistsAtSong("../escape"));
  EXPECT_TRUE(F::removeFileAtSong("../escape"));
  // Picture names are made safe too.
  EXPECT_TRUE(F::saveImage(QImage(2, 2, QImage::Format_RGB32), "../outside.png"));
  EXPECT_FALSE(QFile::exists(home.path() + "/outside.png"));
  // Reading must change the name in the same way as saving did.
  EXPECT_FALSE(F::getImageWithNameString("../outside.png").isNull());
}

TEST_F(ConfigFileTest, Md5OfEmptyLargeAndMissingFiles) {
  writeFile(F::filePathAtSong("empty"), QByteArray());
  EXPECT_EQ(F::computeMD5HashOfSong("empty"), "d41d8cd98f00b204e9800998ecf8427e");
  // The extra 123 bytes keep the length off a round block size, so a reader that works in blocks
  // has to hash a short last one as well. The fixed seed gives the same bytes on every run.
  QByteArray big(5 * 1024 * 1024 + 123, Qt::Uninitialized);
  QRandomGenerator gen(7);
  for (char& c : big) c = char(gen.generate());
  writeFile(F::filePathAtSong("big"), big);
  EXPECT_EQ(F::computeMD5HashOfSong("big"),
            QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
  // A missing file gives an empty text, which keeps it apart from an empty file with its valid
  // hash.
  EXPECT_EQ(F::computeMD5HashOfSong("missing"), "");
}

TEST_F(ConfigFileTest, LegacyAudioFilesMoveOnceAndTheDayCounterStays) {
  writeFile(caches("babyStory/a.mp3"), "a");
  writeFile(caches("babyStory/b.mp3"), "b");
  writeFile(caches("babyStory/everyDayDict.plist"), "<plist/>");
  writeFile(docs("iMusic/b.mp3"), "new b");  // a name taken already: logged, not lost
  ConfigLogCapture log;
  // Asking for the folder starts the move in the background, so the results can be checked only
  // after the wait.
  F::SongDocumentDirectory();
  Dispatch::waitForGlobal();
  EXPECT_TRUE(QFile::exists(docs("iMusic/a.mp3")));
  EXPECT_FALSE(QFile::exists(caches("babyStory/a.mp3")));
  // Since its name is taken in the new folder, the old b.mp3 stays where it was and the newer file
  // is not replaced.
  EXPECT_TRUE(QFile::exists(caches("babyStory/b.mp3")));
  EXPECT_TRUE(log.contains("file b.mp3 move error!"));
  EXPECT_TRUE(QFile::exists(caches("babyStory/everyDayDict.plist")));
  // The old folder still holds b.mp3 and the day counter, so it must stay; an empty one is
  // removed, as the next test shows.
  EXPECT_TRUE(QFileInfo(caches("babyStory")).isDir());
  // A second call in the same process does not move again.
  writeFile(caches("babyStory/c.mp3"), "c");
  F::SongDocumentDirectory();
  Dispatch::waitForGlobal();
  EXPECT_TRUE(QFile::exists(caches("babyStory/c.mp3")));
}

TEST_F(ConfigFileTest, AnEmptyLegacyFolderIsRemoved) {
  QDir().mkpath(caches("babyStory"));
  F::SongDocumentDirectory();
  Dispatch::waitForGlobal();
  EXPECT_FALSE(QFileInfo::exists(caches("babyStory")));
  EXPECT_TRUE(QFileInfo(docs("iMusic")).isDir());
}

TEST_F(ConfigFileTest, ArchivesRoundTripAndFallBackByType) {
  F::archiveTempObject(QVariantList{"a", 1}, "searchHistory");
  F::archiveTempObject(QVariantList{"not", "a", "map"}, "hotKeywords");
  // Archives are written in the background; without this wait the reads below could come too
  // early.
  Dispatch::waitForGlobal();
  EXPECT_EQ(F::unarchiveTempObjectWithType("searchHistory"), QVariant(QVariantList{"a", 1}));
  // hotKeywords must be a dictionary; anything else falls back to the app's default (none here).
  EXPECT_EQ(F::unarchiveTempObjectWithType("hotKeywords"), std::nullopt);
  F::archiveTempObject(QVariantMap{{"k", "v"}}, "hotKeywords");
  Dispatch::waitForGlobal();
  EXPECT_EQ(F::unarchiveTempObjectWithType("hotKeywords"), QVariant(QVariantMap{{"k", "v"}}));
  EXPECT_EQ(F::unarchiveObjectFromFilePath(docs("nothing.tmp")), std::nullopt);
  // Bytes that are no archive have to give the same answer as a missing file.
  writeFile(docs("iCache/damaged.tmp"), "not an archive");
  EXPECT_EQ(F::unarchiveTempObjectWithType("damaged"), std::nullopt);
}

TEST_F(ConfigFileTest, AnOlderSnapshotNeverOverwritesANewerOne) {
  // The first write is held up on its thread until the second had every
  // chance to finish; the file must still end with the second snapshot.
  QSemaphore firstStarted, releaseFirst;
  // Atomic because the hook counts on a writing thread while the test reads the number here.
  std::atomic<int> writes{0};
  F::setArchiveWriteHook([&](const QString&, const QVariant& object) {
    ++writes;
    if (object.toString() == "old") {
      firstStarted.release();
      // The time limit lets the write go on by itself if the test fails before it releases the
      // semaphore, so the run cannot hang.
      releaseFirst.tryAcquire(1, 5000);
    }
  });
  F::archiveTempObject("old", "order");
  // Makes sure that the old snapshot is already being written when the new one is asked for;
  // otherwise the order of the two would be left to chance.
  ASSERT_TRUE(firstStarted.tryAcquire(1, 5000));
  F::archiveTempObject("new", "order");
  // Give the second write time to run; it must wait for the first.
  waitUntil([&] { return writes.load() >= 2; }, 300);
  releaseFirst.release();
  // Both writes must have ended before the test returns, as the hook refers to its locals.
  Dispatch::waitForGlobal();
  // A missing archive turns into an empty text here, so a lost write fails the comparison instead
  // of throwing.
  EXPECT_EQ(F::unarchiveObjectFromFilePath(F::tempFilePathWithType("order")).value_or(QVariant()).toString(), "new");

  // Many writes in a burst: the last one asked for is what stays.
  F::setArchiveWriteHook(nullptr);
  for (int i = 0; i < 200; ++i) F::archiveTempObject(i, "burst");
  Dispatch::waitForGlobal();
  EXPECT_EQ(F::unarchiveObjectFromFilePath(F::tempFilePathWithType("burst")).value_or(QVariant()).toInt(), 199);
}

TEST_F(ConfigFileTest, PicturesInTheDocumentsFolder) {
  QImage red(4, 3, QImage::Format_ARGB32);
  red.fill(Qt::red);
  EXPECT_TRUE(F::saveImage(red, "userBabyIcon.png"));
  const QImage back = F::getImageWithNameString("userBabyIcon.png");
  ASSERT_FALSE(back.isNull());
  EXPECT_EQ(back.size(), QSize(4, 3));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
  // No image writes nothing and leaves the older file.
  EXPECT_FALSE(F::saveImage(QImage(), "userBabyIcon.png"));
  EXPECT_FALSE(F::getImageWithNameString("userBabyIcon.png").isNull());
  F::removeBabyIconImage();
  EXPECT_FALSE(QFile::exists(docs("userBabyIcon.png")));
  F::removeImageWithNameString("userBabyIcon.png");  // gone already: ignored

  // The launch ad comes from an address (a local file here).
  const QString source = home.path() + "/ad.png";
  red.save(source, "PNG");
  F::saveLaunchADImageFromImageUrl(QUrl::fromLocalFile(source).toString());
  EXPECT_EQ(F::getLaunchADImage().size(), QSize(4, 3));
  F::removeLaunchADImage();
  EXPECT_TRUE(F::getLaunchADImage().isNull());
  // An address that gives nothing leaves no file.
  F::saveLaunchADImageFromImageUrl(QUrl::fromLocalFile(home.path() + "/none.png").toString());
  EXPECT_FALSE(QFile::exists(docs("launchAD.png")));
  writeFile(docs("broken.png"), "not a picture");
  // A file that exists but cannot be decoded gives a null image, just as a missing one does.
  EXPECT_TRUE(F::getImageWithNameString("broken.png").isNull());
}

TEST_F(ConfigFileTest, UnreadableDocumentsFolderGivesEmptyResultsAndALoggedError) {
  // A file stands where the documents folder should be.
  QDir(home.path() + "/Documents").removeRecursively();
  // No folder can be made below a plain file, whoever runs the test; taking away permissions would
  // not stop root.
  writeFile(home.path() + "/Documents", "in the way");
  ConfigLogCapture log;
  // Reading has to give the same empty answers as a home in which nothing was ever stored, without
  // throwing.
  EXPECT_TRUE(WenloConfig::favSongList().isEmpty());
  EXPECT_FALSE(F::fileExistsAtSong("1"));
  EXPECT_EQ(F::computeMD5HashOfSong("1"), "");
  EXPECT_EQ(F::unarchiveTempObjectWithType("playlist"), std::nullopt);
  EXPECT_FALSE(F::saveImage(QImage(1, 1, QImage::Format_RGB32), "x.png"));
  F::archiveTempObject(QVariantList{1}, "playlist");
  // The archive fails on its background thread, so its error may reach the log only after this
  // wait.
  Dispatch::waitForGlobal();
  EXPECT_TRUE(log.contains("cannot create")) << log.lines().join("\n").toStdString();
}
}  // namespace
