/*
 * Checks that the download list and the play queue outlive the program: a test fills them or
 * writes their archive, starts the app anew in the same home and looks at what the new hub holds.
 * Saves finish in background work, so a test waits for Dispatch before it tears the app down or
 * touches the files. The later tests make saving fail or damage the saved bytes, and check what is
 * reported and what survives.
 */
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "app/AppDelegate.h"
#include "app/StorageTroubleNotice.h"
#include "app/HeadViewController.h"
#include "download/Downloader.h"
#include "model/Song.h"
#include "download/QivSongUtil.h"
#include "app/HomeViewController.h"
#include "platform/Archiver.h"
#include "player/SongViewController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/StorageTrouble.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include "platform/ui/ImageView.h"
#include "store/QivConfigUtil.h"

namespace {

// One id serves as the number, the text id and part of the download address, so a test can tell
// stories apart by songId alone.
SongPtr story(qint64 id) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->name = QStringLiteral("小熊过河");
  s->downUrl = QStringLiteral("http://127.0.0.1:9/%1.mp3").arg(id);
  return s;
}

class SavedQueuesTest : public ShellTest {
 protected:
  // A later start in the same home.
  void restart() {
    ShellTest::TearDown();
    ShellTest::SetUp();
    // Set after the fixture's SetUp and before the launch, so that the launch already finds it.
    UserDefaults::standard().setBool(true, QString::fromLatin1(QivConfigUtil::kEverLaunched));
    app()->didFinishLaunchingWithOptions();
  }
};

TEST_F(SavedQueuesTest, ADownloadAtFortyPercentComesBackPausedAtFortyPercent) {
  app()->didFinishLaunchingWithOptions();
  auto first = Downloader::initWithDownloadSong(story(501));
  auto second = Downloader::initWithDownloadSong(story(502));
  ASSERT_TRUE(first && second);
  // Only the first task gets progress, so the two can be told apart when their order is checked
  // after the restart.
  first->setDownloadProgress(0.4f);
  app()->applicationDidEnterBackground();
  // Without this wait, the restart could read the list before the save has reached the disk.
  Dispatch::waitForGlobal();

  restart();
  ASSERT_EQ(app()->orderedDownloaders().size(), 2);
  auto back = app()->downloaders().value("501");
  ASSERT_TRUE(back);
  EXPECT_FLOAT_EQ(back->downloadProgress(), 0.4f);
  EXPECT_EQ(back->state(), Downloader::StatePaused);
  EXPECT_EQ(app()->orderedDownloaders().at(1)->song()->songId, "502");
}

TEST_F(SavedQueuesTest, ThePlayQueueComesBackStopped) {
  // The second story is saved as the playing one, so falling back to the head of the queue would
  // be noticed.
  const SongPtr a = story(701), b = story(702);
  ASSERT_TRUE(Archiver::archiveRootObject(
      QVariantMap{{"playingsong", b->encodeWithCoder()}, {"playlist", Audio::encodeList({a, b})}},
      AppDelegate::getDocumentDirectory() + "/playlist.tmp"));
  AppDelegate* hub = appWithRootScreen();  // the play panel loads in the root screen's foot
  ASSERT_TRUE(hub->songVC);
  ASSERT_TRUE(hub->songVC->currentSong);
  EXPECT_EQ(hub->songVC->currentSong->songId, "702");
  EXPECT_EQ(hub->songVC->playListArray.size(), 2);
  EXPECT_FALSE(hub->songVC->isPlaying());
  EXPECT_EQ(hub->homeVC->footView->findChildren<QWidget*>().contains(hub->songVC->view()), true);

  // Saved again on entering the background, and read back by the next start.
  hub->applicationDidEnterBackground();
  Dispatch::waitForGlobal();
  // restart() is not used here because it launches without the root screen, which the play panel
  // needs.
  ShellTest::TearDown();
  ShellTest::SetUp();
  AppDelegate* next = appWithRootScreen();
  ASSERT_TRUE(next->songVC->currentSong);
  EXPECT_EQ(next->songVC->currentSong->songId, "702");
  EXPECT_FALSE(next->songVC->isPlaying());
}

TEST_F(SavedQueuesTest, ChaptersSavedByTheOldestStoreComeBackAsChaptersInThePlayQueue) {
  // The two stories carry different flags, so taking a story with chapters for a chapter itself
  // fails the test.
  const SongPtr whole = story(801), part = story(802);
  whole->isMultichapter = true;
  part->isChapter = true;
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantMap{{"playlist", Audio::encodeList({whole, part})}},
                                          AppDelegate::getDocumentDirectory() + "/playlist.tmp"));
  AppDelegate* hub = appWithRootScreen();
  ASSERT_TRUE(hub->songVC);
  hub->preversion = QStringLiteral("1");  // as when upgrading from the oldest store
  // The start has already read this file once; the second read goes by the version just set. A
  // size of 2 also shows that the reload replaces the queue, as appending would give 4.
  hub->reloadPlayList();
  ASSERT_EQ(hub->songVC->playListArray.size(), 2);
  EXPECT_FALSE(QivSongUtil::isSongAnChapter(hub->songVC->playListArray.at(0)));
  EXPECT_TRUE(QivSongUtil::isSongAnChapter(hub->songVC->playListArray.at(1)));
  EXPECT_EQ(hub->songVC->playListArray.at(1)->songId, "802");
  EXPECT_FALSE(hub->songVC->isPlaying());
}

TEST_F(SavedQueuesTest, TheMineTabShowsItsRedPointWhileTasksAreRegistered) {
  AppDelegate* hub = appWithRootScreen();
  ImageView* point = hub->headVC->downloadingRedPoint;
  ASSERT_TRUE(point);
  EXPECT_TRUE(point->isHidden());
  auto task = Downloader::initWithDownloadSong(story(601));
  task->pause();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  EXPECT_FALSE(point->isHidden());  // a paused task counts too
  // This empties the registry directly, so the change is announced by hand for the red point to
  // follow.
  hub->downloadRegistry().clear();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  EXPECT_TRUE(point->isHidden());
}

}  // namespace

namespace {
// Kept outside the test because a Qt message handler is a plain function and cannot capture a
// local list.
QStringList g_critical;
void keepCritical(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtWarningMsg) g_critical << text;
}
}  // namespace

TEST_F(SavedQueuesTest, AHomeThatTakesNoMoreSavesIsToldOnceInTheLogAndOnScreen) {
  // The trouble already reported is shared state, so an earlier report must not use up the one
  // expected here.
  StorageTrouble::reset();
  app()->didFinishLaunchingWithOptions();
  auto task = Downloader::initWithDownloadSong(story(501));
  ASSERT_TRUE(task);
  // A good save first, so that there is an earlier file whose survival can be checked at the end.
  app()->saveDataInList();
  Dispatch::waitForGlobal();
  // The documents folder can no longer be written (a file where it was: a
  // read-only home tells root, too, that nothing can be made there).
  const QString docs = home.path() + "/Documents";
  ASSERT_TRUE(QDir().rename(docs, docs + ".gone"));
  QFile blocker(docs);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  g_critical.clear();
  const QtMessageHandler before = qInstallMessageHandler(keepCritical);
  // Each round asks for a save directly and also passes through the background and back, yet the
  // five rounds together may give one log line and one alert.
  for (int i = 0; i < 5; ++i) {
    app()->saveDataInList();
    app()->applicationDidEnterBackground();
    app()->applicationWillEnterForeground();
  }
  Dispatch::waitForGlobal();
  // Lets the main thread handle what the background work has posted to it, before the log and the
  // alerts are counted.
  QCoreApplication::processEvents();
  qInstallMessageHandler(before);
  const QStringList told = g_critical.filter(QStringLiteral("cannot save"));
  EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
  EXPECT_EQ(AlertCenter::pendingMessages().count(StorageTroubleNotice::kText), 1);
  // Nothing of what was saved before went.
  QFile::remove(docs);
  // The blocking file had to go first, since rename does not replace an existing target.
  ASSERT_TRUE(QDir().rename(docs + ".gone", docs));
  EXPECT_TRUE(Archiver::unarchiveObjectWithFile(docs + "/downloaders.tmp").has_value());
}

// A damaged count in the saved download list (the list's own, a record's
// number of keys, the length of one of its texts), over two starts: each
// start has every task the damage does not fall in, paused and in its order.
TEST_F(SavedQueuesTest, ADamagedCountInTheSavedDownloadListCostsAtMostTheTaskItFallsIn) {
  const QString path = home.path() + "/Documents/downloaders.tmp";
  const QStringList all{"501", "502", "503", "504"};
  struct Damage {
    const char* what;
    int record;  // -1: the list's count
    int at;      // from the record's start (the list's count: from the file's)
  } damages[] = {
      {"the list's count", -1, 16}, {"the third record's number of keys", 2, 8}, {"the third record's first key's length", 2, 12},
  };
  for (const Damage& d : damages) {
    // -1 zeroes the byte, 0 flips its lowest bit and 7 its highest: a byte holding 4 would become
    // 0, 5 or 132.
    for (const int mode : {-1, 0, 7}) {
      SCOPED_TRACE(::testing::Message() << d.what << (mode < 0 ? " zeroed" : " bit ") << mode);
      app()->didFinishLaunchingWithOptions();
      // The home is kept between rounds, so the launch may bring back tasks saved by the last one;
      // each round needs exactly these four.
      app()->downloadRegistry().clear();
      for (const QString& id : all) ASSERT_TRUE(Downloader::initWithDownloadSong(story(id.toLongLong())));
      app()->applicationDidEnterBackground();
      ASSERT_TRUE(Dispatch::waitForGlobal());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      QByteArray bytes = f.readAll();
      f.close();
      // Decoded before the damage, because the records' lengths are measured from the sound list.
      const std::optional<QVariant> sound = Archiver::unarchive(bytes);
      ASSERT_TRUE(sound);
      // Records start at byte 17, and a record archived alone is 8 bytes longer than inside the
      // list. If the first two take 108 and 118 bytes alone, the third starts at 17 + 100 + 110 =
      // 227, and its number of keys is damaged at 235. For the list's own count this sum is
      // dropped and the offset is taken from the file's start.
      qsizetype at = 17;
      for (int i = 0; i < d.record; ++i) at += Archiver::archivedData(sound->toList().at(i)).size() - 8;
      at = d.record < 0 ? d.at : at + d.at;
      bytes[at] = mode < 0 ? '\0' : char(bytes[at] ^ (1 << mode));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(bytes), bytes.size());
      f.close();
      QStringList expected = all;
      // Damage to the list's count may cost no task, so all four stay expected; damage in the
      // third record excuses only 503.
      if (d.record >= 0) expected.removeAt(d.record);
      // The second start reads what the first one saved after its recovery, so a loss that shows
      // only after saving again is caught too.
      for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(::testing::Message() << "start " << start);
        restart();
        QStringList back;
        for (const DownloaderPtr& t : app()->orderedDownloaders()) {
          EXPECT_EQ(t->state(), Downloader::StatePaused);
          // The damaged task may come back or not, so it is left out of the comparison. For the
          // list's count, value(-1) gives a default string that matches no task, and nothing is
          // left out.
          if (t->song()->songId != all.value(d.record)) back << t->song()->songId;
        }
        EXPECT_EQ(back, expected);
        app()->applicationDidEnterBackground();
        ASSERT_TRUE(Dispatch::waitForGlobal());
      }
      // The next round begins with a launch of its own, so it gets a fresh app here.
      ShellTest::TearDown();
      ShellTest::SetUp();
    }
  }
}
