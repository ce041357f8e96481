/*
 * Checks how the answers about a story follow from its links in the store's numbered folders, the
 * audio file on disk, the registry of running downloads and the free bytes reported. Each test
 * builds stories and chapters through the shared fixture, changes these inputs step by step and
 * asks QivSongUtil again. Chapters are linked under a folder number of their own, so a link that
 * counts for a story need not count for a chapter.
 */
#include <QDir>

#include "DownloadTestSupport.h"
#include "download/QivSongUtil.h"

namespace {

// A failed ASSERT leaves only this helper; the calling test runs on, marked as failed.
void touchAudio(const Audio& item) {
  QDir().mkpath(QivFileUtil::SongDocumentDirectory());
  QFile f(QivFileUtil::filePathAtSong(item));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("mp3");
}

}  // namespace

class QivSongUtilTest : public DownloadEngineTest {};

TEST_F(QivSongUtilTest, ChapterDownloadStatus) {
  struct Case {
    const char* name;
    QString chapterNumber;
    int downloaded;    // chapters linked into -7 (of 3 in the list)
    bool downloading;  // one more chapter is in the registry
    // As the cases show: 0 all downloaded, 1 some, 2 one on its way, 3 none. A running download
    // outranks the counts, so two of three linked plus one running gives 2, not 1.
    quint64 status;
  };
  const std::vector<Case> cases = {
      {"all downloaded", "3", 3, false, 0},
      {"one downloading, others downloaded", "3", 2, true, 2},
      {"some downloaded", "3", 1, false, 1},
      {"none", "3", 0, false, 3},
      {"none, one downloading", "3", 0, true, 2},
      // A story whose count is unknown is not complete for want of chapters.
      {"count absent, nothing downloaded", "", 0, false, 3},
      {"count \"0\", nothing downloaded", "0", 0, false, 3},
      {"count absent, some downloaded", "", 2, false, 1},
  };
  qint64 id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Steps of 10 keep the cases apart: the first story is 1010 with chapters 1011 to 1013, the
    // next is 1020.
    SongPtr s = story(id += 10, QString());
    for (int i = 1; i <= 3; ++i) chapter(s, id + i, i, QStringLiteral("/files/audio/x.mp3"));
    s->chapterNumber = c.chapterNumber;
    QivDBUtil::addSong(s);
    for (int i = 0; i < c.downloaded; ++i) QivDBUtil::insertAtFolderID(-7, s->chapterSongs[i]->sid);
    // A case that registers the last chapter links at most the first two, so no chapter is both
    // linked and downloading.
    if (c.downloading) Downloader::initWithDownloadSong(s->chapterSongs.last());
    EXPECT_EQ(QivSongUtil::isChaptersDownloading(s), c.downloading);
    EXPECT_EQ(QivSongUtil::chapterDownloadStatusForSong(s), c.status);
  }
}

TEST_F(QivSongUtilTest, DownloadedMeansFileAndLink) {
  SongPtr s = story(2001, QString());
  SongPtr multi = story(2100, QString());
  ChapterPtr ch = chapter(multi, 2101, 1, QString());
  EXPECT_FALSE(QivSongUtil::isSongDownloaded(s));
  QivDBUtil::insertAtFolderID(-1, s->sid);
  EXPECT_FALSE(QivSongUtil::isSongDownloaded(s)) << "linked, but the file is gone";
  touchAudio(*s);
  EXPECT_TRUE(QivSongUtil::isSongDownloaded(s));
  touchAudio(*ch);
  EXPECT_FALSE(QivSongUtil::isSongDownloaded(ch)) << "file, but not linked";
  QivDBUtil::insertAtFolderID(-1, ch->sid);
  EXPECT_FALSE(QivSongUtil::isSongDownloaded(ch)) << "a chapter counts in -7 only";
  QivDBUtil::insertAtFolderID(-7, ch->sid);
  EXPECT_TRUE(QivSongUtil::isSongDownloaded(ch));
}

TEST_F(QivSongUtilTest, ChaptersAnswerForTheirStory) {
  SongPtr multi = story(3000, QString());
  ChapterPtr ch = chapter(multi, 3001, 1, QString());
  EXPECT_FALSE(QivSongUtil::isSongFavirited(ch));
  // Only the story is linked, so the chapter's answer has to come through its parent.
  QivDBUtil::insertAtFolderID(-4, multi->sid);
  EXPECT_TRUE(QivSongUtil::isSongFavirited(ch));
  EXPECT_TRUE(QivSongUtil::isSongFavirited(multi));
  EXPECT_FALSE(QivSongUtil::isSongFavirited(story(3002, QString())));

  QivSongUtil::addToLatestPlay(ch);
  EXPECT_TRUE(QivDBUtil::isSong(multi->sid, -3));
  EXPECT_FALSE(QivDBUtil::isSong(ch->sid, -3));
}

TEST_F(QivSongUtilTest, DiskSpaceChecks) {
  SongPtr a = story(4001, QString());
  a->filesize = 5000;
  setFreeBytes(5000);
  EXPECT_TRUE(QivSongUtil::isDiskSpaceEnoughForAudio(a)) << "exactly enough for one item";
  EXPECT_FALSE(QivSongUtil::isDiskSpaceEnoughForAudios({a})) << "a batch must stay below";
  setFreeBytes(5001);
  EXPECT_TRUE(QivSongUtil::isDiskSpaceEnoughForAudios({a}));

  SongPtr b = story(4002, QString());
  b->filesize = 3000;
  EXPECT_EQ(QivSongUtil::filesizeOfAudios({a, b}), 8000);
  EXPECT_FALSE(QivSongUtil::isDiskSpaceEnoughForAudios({a, b}));

  // Under the 50 MiB reserve nothing is free: only empty items pass one by one.
  DeviceInfo::setFreeDiskBytesHook([](const QString&) -> std::optional<qint64> { return 10 * 1024 * 1024; });
  SongPtr empty = story(4003, QString());
  EXPECT_TRUE(QivSongUtil::isDiskSpaceEnoughForAudio(empty));
  EXPECT_FALSE(QivSongUtil::isDiskSpaceEnoughForAudio(a));
  // With free space counted as 0, one empty item passes as 0 <= 0, while a batch would need 0 < 0.
  EXPECT_FALSE(QivSongUtil::isDiskSpaceEnoughForAudios({empty}));
}
