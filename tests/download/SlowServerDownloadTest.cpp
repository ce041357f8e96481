// Downloads from a server that is slow to answer or cuts a transfer, through
// the hub's download entry and the stand-in server's audio route.
#include "DownloadTestSupport.h"

class SlowServerDownloadTest : public StandInDownloadTest {};

// The server holds the answer's headers three times as long as the time
// without activity after which a transfer counts as stalled (shortened here
// from its 10 s to 1 s): the story still downloads, in one request, and its
// MD5 is checked.
TEST_F(SlowServerDownloadTest, AStoryBehindAServerSlowToItsFirstByteDownloads) {
  SongPtr story = catalogueStory(1002);
  ASSERT_TRUE(story);
  DownloadQueueRequest::setDefaultTimeOutSeconds(1);
  Misbehaviour slow;
  slow.delayMs = 3000;
  sandbox.setMisbehaviour(audioPath(story), slow);

  app()->downloadSong(story, &view, 4, QStringLiteral("story_list"), nullptr);
  ASSERT_TRUE(task(story));
  ASSERT_TRUE(waitUntilEnded(story, 120000));
  ASSERT_FALSE(app()->downloaders().contains(story->songId))
      << Downloader::stateText(task(story)->state()).toStdString() << " "
      << task(story)->stateLine().toStdString();
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*story)), serverBytes(story->songId));
  EXPECT_TRUE(QivDBUtil::isSong(story->sid, -1));
  EXPECT_TRUE(events().contains("audio_validate:succeed"));
  const auto requests = requestsFor(story);
  ASSERT_EQ(requests.size(), 1) << "no attempt was given up and asked again";
  EXPECT_EQ(requests.first().range, QString());
}

// A transfer cut in the middle, by a closed connection (the task fails and
// the family taps its row) or by a connection that stands still (the
// transfer starts again by itself), goes on from the bytes on disk.
TEST_F(SlowServerDownloadTest, ACutTransferResumesFromTheBytesOnDisk) {
  constexpr qint64 kCut = 8000;
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.5);
  const struct {
    const char* what;
    qint64 dropAfter;
    qint64 stallAfter;
    bool tapToRetry;
  } cases[] = {
      {"connection closed", kCut, -1, true},
      {"connection stands still", -1, kCut, false},
  };
  qint64 id = 1002;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SongPtr story = catalogueStory(id++);
    ASSERT_TRUE(story);
    ASSERT_GT(serverBytes(story->songId).size(), 2 * kCut);
    Misbehaviour cut;
    cut.dropAfterBytes = c.dropAfter;
    cut.stallAfterBytes = c.stallAfter;
    cut.times = 1;
    sandbox.setMisbehaviour(audioPath(story), cut);

    app()->downloadSong(story, &view, 4, QStringLiteral("story_list"), nullptr);
    if (c.tapToRetry) {
      ASSERT_TRUE(waitForState(story, Downloader::StateError));
      const qint64 onDisk = QFileInfo(QivFileUtil::tempFilePathAtSong(*story)).size();
      EXPECT_EQ(onDisk, kCut);
      EXPECT_EQ(fileBytes(QivFileUtil::tempFilePathAtSong(*story)), serverBytes(story->songId).left(int(onDisk)));
      task(story)->restart();  // the tap on the failed row
    }
    ASSERT_TRUE(waitUntilUnregistered(story, 30000));
    const auto requests = requestsFor(story);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).range, QString());
    EXPECT_EQ(requests.at(1).range, QStringLiteral("bytes=%1-").arg(kCut));
    EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*story)), serverBytes(story->songId));
    EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*story)));
  }
  EXPECT_EQ(events().count("audio_validate:succeed"), 2);
}
