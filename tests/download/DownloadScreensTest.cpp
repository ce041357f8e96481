// The download screens over the real engine: the downloading list, the
// chapter picker, my downloads' tabs and the downloaded-list editor.
#include <QDir>
#include <QFileInfo>

#include "DownloadTestSupport.h"
#include "download/ChapterDownloadController.h"
#include "download/ChapterDownloadSongCell.h"
#include "download/DownloadedListController.h"
#include "download/DownloadedSongsViewController.h"
#include "lists/StoshelCategoryController.h"
#include "lists/StoshelListController.h"
#include "download/DownloadingListController.h"
#include "download/DownloadingSongTableViewCell.h"
#include "download/EditDownloadedListController.h"
#include "download/MyDownloadViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/Archiver.h"
#include "platform/UserDefaults.h"

namespace {

// The parent folder is made first because QFile::open does not create missing directories, and
// Truncate replaces whatever an earlier call left there. A failed ASSERT_TRUE returns from this
// helper, not from the test that called it, so the test runs on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes = "mp3") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Answers the alert now showing with the button at index.
void answerAlert(int index) {
  // The assertion comes before last(), which must not be called on an empty list. With several
  // alerts showing, the one at the end of the list is answered. In these tests index 0 cancels and
  // index 1 confirms.
  const auto alerts = AlertView::visibleAlerts();
  ASSERT_FALSE(alerts.isEmpty());
  alerts.last()->dismissWithClickedButtonIndex(index, false);
}

// Brings a controller on screen by hand, as no parent controller does it here. Resizing the view
// to its own size changes no geometry, but it marks the widget as explicitly sized, so show() does
// not adjust it to its size hint. The appearance calls follow because a list fills itself when it
// comes into view.
template <class Pane>
void showPane(Pane* pane) {
  pane->view()->resize(pane->view()->size());
  pane->view()->show();
  pane->beginAppearanceTransition(true, false);
  pane->endAppearanceTransition();
}

}  // namespace

// Runs the screens against the engine's registry, store and files, with a loopback server for the
// tests that really transfer. Tests set up a state with pausedTask, downloadedStory or
// startDownloadSong, act through the screen's own buttons and rows, then compare what the screen
// shows with what the registry, the store and the disk hold. In the store, folder -1 links
// downloaded stories and folder -7 links downloaded chapters.
class DownloadScreensTest : public DownloadEngineTest {
 protected:
  // The base SetUp has to be called explicitly, since gtest runs just this override. The slow pace
  // is the default for the fixture, and a test that needs a quick transfer changes it for itself.
  void SetUp() override {
    DownloadEngineTest::SetUp();
    server.setPace(1024, 20);  // transfers stay running while looked at
  }

  // A task registered and paused, as the start-up restore leaves it.
  DownloaderPtr pausedTask(const AudioPtr& item, float progress = 0) {
    // Making the task also registers it, so no separate insert is needed. The progress is just a
    // number set on the task: no partial file is written, and a test that needs one has to create
    // it.
    DownloaderPtr t = Downloader::initWithDownloadSong(item);
    t->pause();
    t->setDownloadProgress(progress);
    return t;
  }
  // A story stored and linked into the downloaded folder with its file.
  SongPtr downloadedStory(qint64 id) {
    // A finished download has two halves, the link in folder -1 and the file on disk, and the
    // tests that take one of them away depend on both being set here. No transfer is started for
    // the url, so the file holds the three bytes "mp3" and not the server's body.
    SongPtr s = story(id, server.url(QStringLiteral("/files/%1.mp3").arg(id)));
    QivDBUtil::addSong(s, -1);
    writeFile(QivFileUtil::filePathAtSong(*s));
    return s;
  }
  // Asks the table again on each call, so a test sees the cell that stands there now and not one
  // remembered from before a reload. The cast gives null for a missing row as well as for another
  // cell type, hence the assertions on row() before the labels are read.
  DownloadingSongTableViewCell* row(DownloadingListController* list, int i) {
    return qobject_cast<DownloadingSongTableViewCell*>(list->table->cellForRowAtIndexPath(IndexPath::forRow(i)));
  }
  ChapterDownloadSongCell* chapterRow(ChapterDownloadController* picker, int i) {
    return qobject_cast<ChapterDownloadSongCell*>(
        picker->chapterTabelView->cellForRowAtIndexPath(IndexPath::forRow(i)));
  }
  // A view without a HUD gives an empty string, so a test can compare the text directly and a
  // missing message fails the comparison instead of dereferencing null.
  static QString hudText(QWidget* w) {
    ProgressHUD* hud = ProgressHUD::HUDForView(w);
    return hud ? hud->labelText() : QString();
  }

  // Declared before the server, which is built from it: members are initialised in the order of
  // their declaration. Its size, 262,144 bytes, is what the percentages below are worked out from.
  QByteArray body = randomBytes(256 * 1024);
  LoopbackFileServer server{body};
};

// --- my downloads: tabs -------------------------------------------------------------------------

TEST_F(DownloadScreensTest, TabTitlesAndTheRedDotFollowTheStoreAndTheRegistry) {
  MyDownloadViewController pane;
  showPane(&pane);
  EXPECT_EQ(pane.downloaded->titleForState(Button::Normal), QStringLiteral("已下载"));
  EXPECT_EQ(pane.downloading->titleForState(Button::Normal), QStringLiteral("下载中"));
  EXPECT_TRUE(pane.downloadingRedPoint->isHidden());
  EXPECT_TRUE(pane.downloaded->isSelected());
  EXPECT_FALSE(pane.downloadingVC) << "the downloading list is made on the first switch";

  SongPtr a = downloadedStory(501);
  downloadedStory(502);
  SongPtr waiting = story(601, server.url("/files/601.mp3"));
  pausedTask(waiting);
  pausedTask(story(602, server.url("/files/602.mp3")));
  // Registering posts nothing by itself: the titles follow the next change.
  EXPECT_EQ(pane.downloading->titleForState(Button::Normal), QStringLiteral("下载中"));
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  // The one post for the downloading list refreshes both titles: the two stories stored above were
  // not announced by the test either, yet they are counted here.
  EXPECT_EQ(pane.downloaded->titleForState(Button::Normal), QStringLiteral("已下载(2)"));
  EXPECT_EQ(pane.downloading->titleForState(Button::Normal), QStringLiteral("下载中(2)"));
  EXPECT_FALSE(pane.downloadingRedPoint->isHidden());
  // The dot sits just left of the downloading title, on its middle line.
  EXPECT_LT(pane.downloadingRedPoint->geometry().center().x(), pane.downloading->geometry().center().x());
  // With the check before it, this places the dot in the left half of the button: its left edge is
  // right of the button's edge and its centre left of the button's centre. The pixel of slack
  // below allows for QRect::center() rounding to whole pixels.
  EXPECT_GT(pane.downloadingRedPoint->x(), pane.downloading->x());
  EXPECT_NEAR(pane.downloadingRedPoint->geometry().center().y(), pane.downloading->geometry().center().y(), 1);

  // A second pane shows the same counts.
  MyDownloadViewController second;
  // Nothing is posted after this pane is made, so its count has to be read from the registry when
  // it opens and cannot depend on having heard an earlier change.
  showPane(&second);
  EXPECT_EQ(second.downloading->titleForState(Button::Normal), QStringLiteral("下载中(2)"));

  // Deleting a downloaded story lowers the count that is shown.
  QivDBUtil::removeSongList(QList<SongPtr>{a}, -1);
  NotificationCenter::defaultCenter().post(Notifications::DownloadedListChanged);
  EXPECT_EQ(pane.downloaded->titleForState(Button::Normal), QStringLiteral("已下载(1)"));

  // Switching builds the list once and swaps the untouchable tab.
  pane.downloading->sendActionsForEvent();
  ASSERT_TRUE(pane.downloadingVC);
  // Kept for the comparison after switching away and back: the same pointer shows that the list
  // was reused. A rebuilt one would lose the state of its rows.
  DownloadingListController* list = pane.downloadingVC;
  EXPECT_TRUE(pane.downloading->isSelected());
  EXPECT_FALSE(pane.downloading->isUserInteractionEnabled());
  EXPECT_TRUE(pane.downloaded->isUserInteractionEnabled());
  EXPECT_EQ(list->resultArray.size(), 2) << "the list filled itself when it came into view";
  pane.toDownloadedView();
  pane.toDownloadingView();
  EXPECT_EQ(pane.downloadingVC, list);

  // When the last task leaves, the title falls back and the dot hides.
  app()->downloaders().value(waiting->songId)->remove();
  // Story 601's task is gone by now, so first() is the one for story 602, whose pointer was not
  // kept. Both have to leave before the title can lose its count.
  app()->orderedDownloaders().first()->remove();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  EXPECT_EQ(pane.downloading->titleForState(Button::Normal), QStringLiteral("下载中"));
  EXPECT_TRUE(pane.downloadingRedPoint->isHidden());
}

// --- the downloading list ------------------------------------------------------------------------

TEST_F(DownloadScreensTest, RowsShowEachTasksStateAndAnEmptyRegistryShowsThePicture) {
  // The list is shown before there is a task, so the empty picture exists first and the later
  // reload has to take it away.
  DownloadingListController list;
  showPane(&list);
  ASSERT_TRUE(list.emptyView);
  EXPECT_FALSE(list.emptyView->isHidden());
  EXPECT_EQ(View::tagOf(list.emptyView), 198);

  SongPtr a = story(11, server.url("/files/11.mp3"));
  a->faceUrl = server.url("/covers/11.png");
  pausedTask(a, 0.426f);
  SongPtr b = story(12, server.url("/files/12.mp3"));
  // The error state is set directly, with no transfer behind it. There is no cause to name, so the
  // row below falls back to the general retry text, unlike the rows in the next test.
  Downloader::initWithDownloadSong(b)->error();
  list.reloadData();
  EXPECT_FALSE(list.emptyView) << "the picture goes once there are rows";
  ASSERT_TRUE(row(&list, 0) && row(&list, 1));
  EXPECT_EQ(row(&list, 0)->songTitle->text(), QStringLiteral("故事11"));
  // The label cuts the fraction off: 0.426 is 42.6 percent and shows as 42%, where rounding would
  // give 43%. The bar beside it gets the unrounded value.
  EXPECT_EQ(row(&list, 0)->progressLabel->text(), QStringLiteral("42%"));
  EXPECT_FLOAT_EQ(row(&list, 0)->progressView->progress(), 0.426f);
  EXPECT_EQ(row(&list, 0)->tipsLabel->text(), QStringLiteral("暂停，点击开始下载"));
  EXPECT_EQ(row(&list, 1)->tipsLabel->text(), QStringLiteral("请求超时，点击重试"));
  // The tag follows the story, not the row: the story with id 11 in row 0 has tag 11 + 109 = 120.
  EXPECT_EQ(row(&list, 0)->tag(), 11 + 109);
  EXPECT_FALSE(list.downloadTimer) << "nothing queued, nothing to refresh";
}

// A failed row says what stopped its transfer and shows how much of the file
// is kept for the retry: a connection cut after 10,000 bytes, an answer past
// the size limit (nothing kept), a server error.
TEST_F(DownloadScreensTest, AFailedRowSaysWhatStoppedTheTransferAndShowsTheBytesKept) {
  DownloadingListController list;
  showPane(&list);
  struct Case {
    LoopbackFileServer::Mode mode;
    qint64 bytes;
    QString what;
    bool keeps;
  };
  // The causes cover both outcomes for the retry: the cut connection leaves a partial file, the
  // other two leave nothing. The size case announces 104,857,600 bytes.
  const QList<Case> cases{
      {LoopbackFileServer::Mode::DropAfter, 10000, QStringLiteral("连接中断"), true},
      {LoopbackFileServer::Mode::LongAnnounced, qint64(100) * 1024 * 1024, QStringLiteral("文件超出大小限制"), false},
      {LoopbackFileServer::Mode::Status500, 0, QStringLiteral("服务器出错"), false},
  };
  // Each case gets an id of its own (31, 32, 33), so url and partial file are not shared and the
  // bytes kept by the first case cannot be counted in the next.
  qint64 id = 31;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    server.setMode(c.mode, c.bytes, 1);
    SongPtr s = story(id, server.url(QStringLiteral("/files/%1.mp3").arg(id)), body);
    ++id;
    app()->startDownloadSong(s);
    ASSERT_TRUE(waitForState(s, Downloader::StateError, 20000));
    // QFileInfo::size() is 0 for a missing file too, so "nothing kept" holds whether the partial
    // file was deleted or left empty. It is measured before the reload, so that the row's text is
    // built from the same settled size.
    const qint64 kept = QFileInfo(QivFileUtil::tempFilePathAtSong(*s)).size();
    list.reloadData();
    // Failed tasks stay registered, so the list grows with the cases and the row is looked up by
    // its story, not by a fixed index.
    DownloadingSongTableViewCell* failed = nullptr;
    for (int i = 0; i < list.resultArray.size(); ++i)
      if (row(&list, i) && row(&list, i)->song == s) failed = row(&list, i);
    ASSERT_TRUE(failed);
    if (c.keeps) {
      // What the cut left is kept: about 10,000 bytes of 256 KB.
      EXPECT_GT(kept, 8000);
      EXPECT_LE(kept, 10000);
      EXPECT_EQ(failed->tipsLabel->text(),
                QStringLiteral("%1，已保留%2，点击重试").arg(c.what, Downloader::byteSizeText(kept)));
      // The lower bound of 8,000 bytes makes this exact text possible. One percent of the body is
      // about 2,621 bytes, so 8,001 bytes are 3.05 percent and 10,000 are 3.81 percent, and both
      // are cut to 3%.
      EXPECT_EQ(failed->progressLabel->text(), QStringLiteral("3%"));
      EXPECT_NEAR(failed->progressView->progress(), double(kept) / body.size(), 1e-4);
    } else {
      EXPECT_EQ(kept, 0);
      EXPECT_EQ(failed->tipsLabel->text(), QStringLiteral("%1，点击重试").arg(c.what));
      EXPECT_EQ(failed->progressLabel->text(), QStringLiteral("0%"));
    }
    // The state's own text stays the general one.
    EXPECT_EQ(Downloader::stateText(task(s)->state()), QStringLiteral("请求超时，点击重试"));
  }
  // Sizes count in steps of 1024 and are rounded to one decimal: 10000 / 1024 = 9.77 gives 9.8KB,
  // and 1,572,864 bytes are exactly 1.5MB.
  EXPECT_EQ(Downloader::byteSizeText(10000), QStringLiteral("9.8KB"));
  EXPECT_EQ(Downloader::byteSizeText(3 * 1024 * 1024 / 2), QStringLiteral("1.5MB"));
}

// Follows one task through running, paused and running again by tapping its row. Three things must
// move together at each tap: the task's state, the refresh timer and the idle timer that keeps the
// screen awake.
TEST_F(DownloadScreensTest, TappingARowPausesOrRestartsItsTaskAndTheScreenMaySleepWhenNothingRuns) {
  DownloadingListController list;
  showPane(&list);
  SongPtr a = story(21, server.url("/files/21.mp3"));
  app()->startDownloadSong(a);
  list.reloadData();
  ASSERT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  ASSERT_TRUE(row(&list, 0));
  EXPECT_TRUE(list.downloadTimer) << "a queued transfer starts the refresh";

  list.table->cellWasTapped(row(&list, 0));
  EXPECT_EQ(task(a)->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(row(&list, 0)->tipsLabel->text(), QStringLiteral("暂停，点击开始下载"));
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "a paused list lets the screen sleep";
  // The refresh stops itself once the queue has emptied.
  EXPECT_TRUE(waitUntil([&] { return !list.downloadTimer; }, 3000));

  list.table->cellWasTapped(row(&list, 0));
  // Three states are accepted because the queue may already have begun the operation when the
  // state is read. Asking for the waiting state alone would make the result depend on timing.
  EXPECT_TRUE(task(a)->state() == Downloader::StateWaiting || task(a)->state() == Downloader::StateInitialise ||
              task(a)->state() == Downloader::StateDownloading);
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  EXPECT_TRUE(list.downloadTimer);
  // A finished task leaves the registry, so this wait is the wait for completion. Comparing the
  // whole body then shows that pausing and restarting left no gap and no part written twice.
  ASSERT_TRUE(waitUntilUnregistered(a, 20000));
  EXPECT_EQ(fileBytes(QivFileUtil::filePathAtSong(*a)), body);
}

TEST_F(DownloadScreensTest, TheRunningRowCountsThePartAResumedTransferStartedFrom) {
  // Pure arithmetic first: half resumed, a quarter of the rest read.
  EXPECT_FLOAT_EQ(DownloadingListController::progressOf(25, 100, 100), 0.625f);
  // The arguments are the bytes read now, the length of this answer and the bytes kept from
  // before, so the line above is (100 + 25) / (100 + 100) = 0.625. With nothing kept it is plain
  // 50 / 100.
  EXPECT_FLOAT_EQ(DownloadingListController::progressOf(50, 100, 0), 0.5f);
  // A length of zero or below gives no usable total, so the result is 0 even with bytes kept. Put
  // through the formula, 50 read and 10 kept would come to 60 / 10 = 6 here, and to 60 / 9 with a
  // length of -1, both far past a full bar.
  EXPECT_FLOAT_EQ(DownloadingListController::progressOf(50, 0, 10), 0.0f);
  EXPECT_FLOAT_EQ(DownloadingListController::progressOf(50, -1, 10), 0.0f);

  // A transfer dropped half-way, then resumed slowly from its partial file.
  server.setMode(LoopbackFileServer::Mode::DropAfter, 128 * 1024, 1);
  // The first half is sent quickly, as just its partial file matters. The pace is slowed again
  // before the restart, so that the resumed transfer is still running when the row is examined.
  server.setPace(64 * 1024, 0);
  SongPtr a = story(31, server.url("/files/31.mp3"));
  app()->startDownloadSong(a);
  ASSERT_TRUE(waitForState(a, Downloader::StateError));
  const qint64 partial = QFileInfo(QivFileUtil::tempFilePathAtSong(*a)).size();
  // Without a kept part the floor below would be 0 and the comparisons with it would pass for a
  // transfer that started over.
  ASSERT_GT(partial, 0);
  server.setPace(1024, 25);

  DownloadingListController list;
  showPane(&list);
  list.table->cellWasTapped(row(&list, 0));  // restart
  ASSERT_TRUE(list.downloadTimer);
  // If all 128 KB were kept this is 131072 / 262144 = 0.5, and the row may not show less than 50%.
  // It is taken from the real file size, because the cut may leave somewhat less.
  const double floor = double(partial) / body.size();
  // The refresh shows the running transfer (the failed task kept its part already).
  ASSERT_TRUE(waitUntil([&] {
    // The label's text is the sign that the refresh has reached the running transfer. Task and row
    // are tested for null first, since the event loop runs between the attempts and either may be
    // gone.
    return task(a) && row(&list, 0) && row(&list, 0)->tipsLabel->text() == QStringLiteral("下载中，点击暂停");
  }, 5000));
  // The slack allows for the progress being held as a float while the floor is a double.
  EXPECT_GE(task(a)->downloadProgress(), floor - 1e-6) << "the resumed part counts as done";
  EXPECT_LT(task(a)->downloadProgress(), 1.0f);
  ASSERT_TRUE(row(&list, 0));
  EXPECT_EQ(row(&list, 0)->progressLabel->text(),
            DownloadingSongTableViewCell::percentText(task(a)->downloadProgress()));
  // chopped(1) drops the percent sign so that the number can be read. The floor is cut to a whole
  // percent in the same way as the label, which keeps the two comparable.
  EXPECT_GE(row(&list, 0)->progressLabel->text().chopped(1).toInt(), int(floor * 100));
  EXPECT_EQ(row(&list, 0)->tipsLabel->text(), QStringLiteral("下载中，点击暂停"));
  list.stopAll();
}

TEST_F(DownloadScreensTest, PauseAllThenStartAllQueuesEveryStoppedTask) {
  DownloadingListController list;
  showPane(&list);
  SongPtr a = story(41, server.url("/files/41.mp3"));
  SongPtr b = story(42, server.url("/files/42.mp3"));
  app()->startDownloadSong(a);
  app()->startDownloadSong(b);
  // Stopping takes the operations out of the queue but leaves the tasks registered as paused.
  // startAll depends on that, because it finds the tasks to queue again among those still
  // registered.
  list.stopAll();
  EXPECT_EQ(task(a)->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(task(b)->state(), quint64(Downloader::StatePaused));
  EXPECT_EQ(app()->queue->operationCount(), 0);
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());

  list.startAll();
  EXPECT_EQ(task(a)->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(task(b)->state(), quint64(Downloader::StateWaiting));
  EXPECT_EQ(app()->queue->operationCount(), 2);
  EXPECT_FALSE(app()->queue->isSuspended());
  EXPECT_TRUE(ScreenSaverInhibitor::shared().isIdleTimerDisabled()) << "queued work keeps the screen awake";
  // Start all again queues nothing new.
  list.startAll();
  // Tasks that are already waiting are passed over, so the count stays at 2. A second operation
  // for the same story would write to the same partial file.
  EXPECT_EQ(app()->queue->operationCount(), 2);
  // The counts above show that work was queued. These waits show that it also runs to its end
  // after a pause.
  ASSERT_TRUE(waitUntilUnregistered(a, 30000));
  ASSERT_TRUE(waitUntilUnregistered(b, 30000));
}

// Sets the three kinds side by side: a finished story, a running transfer and a paused one with a
// partial file. Removing all must stop the running one as well as clear the files, while the
// finished story is not part of the registry and stays.
TEST_F(DownloadScreensTest, RemoveAllEmptiesTheRegistryAndThePartialFilesButKeepsFinishedOnes) {
  DownloadingListController list;
  showPane(&list);
  SongPtr done = downloadedStory(50);
  SongPtr a = story(51, server.url("/files/51.mp3"));
  SongPtr b = story(52, server.url("/files/52.mp3"));
  app()->startDownloadSong(a);
  pausedTask(b, 0.3f);
  writeFile(QivFileUtil::tempFilePathAtSong(*b), QByteArray(1000, 'x'));
  // Waits until the running transfer has written something. Otherwise the later check that its
  // partial file is gone could pass for a file that was not there to begin with.
  ASSERT_TRUE(waitUntil([&] { return QFileInfo(QivFileUtil::tempFilePathAtSong(*a)).size() > 0; }, 5000));

  list.removeAll();
  EXPECT_EQ(alertTitle(), QStringLiteral("全部删除"));
  answerAlert(0);  // 取消
  EXPECT_EQ(app()->orderedDownloaders().size(), 2);

  // Cleared after the cancelled attempt, so the posts checked below can come from the confirmed
  // removal alone.
  posted.clear();
  list.removeAll();
  answerAlert(1);  // 清空
  EXPECT_TRUE(app()->downloaders().isEmpty());
  EXPECT_TRUE(app()->orderedDownloaders().isEmpty());
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*a)));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*b)));
  EXPECT_TRUE(QivFileUtil::fileExistsAtSong(*done)) << "finished downloads stay";
  EXPECT_FALSE(ScreenSaverInhibitor::shared().isIdleTimerDisabled());
  EXPECT_TRUE(posted.contains("ChangeMineButtonBadgeNumber"));
  EXPECT_TRUE(posted.contains("DownloadingListChanged"));
  EXPECT_TRUE(list.emptyView) << "the list reloaded and shows the empty picture";
  // The saved list is written in the background, so that work has to finish before the archive is
  // read. The archive must exist and hold an empty list: a stale one would bring the removed tasks
  // back at the next start.
  Dispatch::waitForGlobal();
  const auto saved = Archiver::unarchiveObjectWithFile(AppDelegate::downloadersFilePath());
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(Audio::decodeList(*saved).isEmpty());
}

TEST_F(DownloadScreensTest, ARowsRemoveButtonAsksThenRemovesOnlyItsTask) {
  DownloadingListController list;
  showPane(&list);
  SongPtr a = story(61, server.url("/files/61.mp3"));
  SongPtr b = story(62, server.url("/files/62.mp3"));
  pausedTask(a);
  pausedTask(b);
  writeFile(QivFileUtil::tempFilePathAtSong(*b), QByteArray(10, 'x'));
  list.reloadData();
  ASSERT_TRUE(row(&list, 1));
  // Row 1 is the second story, as rows follow the order of registration. Taking the second of two
  // shows that the button acts on its own row and not on the first.
  row(&list, 1)->removeButton->sendActionsForEvent();
  EXPECT_EQ(alertTitle(), QStringLiteral("删除"));
  answerAlert(1);
  EXPECT_TRUE(app()->downloaders().contains(a->songId));
  EXPECT_FALSE(app()->downloaders().contains(b->songId));
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong(*b)));
  EXPECT_EQ(list.resultArray.size(), 1);

  // A task that left meanwhile: nothing is removed, the list still reloads.
  posted.clear();
  // The second story is posted again although its task has gone, as a late tap would do. It is
  // wrapped as an AudioPtr because a QVariant keeps the exact type it was built from. The size of
  // 1 below shows that the other task was not taken in its place.
  NotificationCenter::defaultCenter().post(Notifications::DownloadingSongRemove, nullptr,
                                           {{QStringLiteral("song"), QVariant::fromValue(AudioPtr(b))}});
  EXPECT_EQ(app()->orderedDownloaders().size(), 1);
  EXPECT_TRUE(posted.contains("DownloadingListChanged"));
}

// --- the chapter picker --------------------------------------------------------------------------

TEST_F(DownloadScreensTest, PickerDisablesDownloadedAndDownloadingChaptersAndChoosesTheRest) {
  // The five chapters cover the cases by row: 0 is downloaded, 1 is downloading, 2 has a link
  // without a file, 3 and 4 are untouched. A chapter counts as downloaded when link and file are
  // both there.
  SongPtr book = story(700, QString());
  QList<ChapterPtr> ch;
  for (int i = 1; i <= 5; ++i) ch << chapter(book, 7000 + i, i, server.url(QStringLiteral("/files/c%1.mp3").arg(i)));
  // Chapter 1 downloaded (linked and present), chapter 2 downloading,
  // chapter 3 linked but its file lost.
  QivDBUtil::addSong(book);
  QivDBUtil::insertAtFolderID(-7, ch[0]->sid);
  writeFile(QivFileUtil::filePathAtSong(*ch[0]));
  QivDBUtil::insertAtFolderID(-7, ch[2]->sid);
  pausedTask(ch[1]);

  ChapterDownloadController picker(book);
  picker.view()->show();
  EXPECT_EQ(picker.disableIndexes, QSet<qint64>({0}));
  EXPECT_TRUE(picker.selectAll->isSelected());
  // Row 1 is in the selection although its chapter is downloading and its row is locked. Just the
  // downloaded chapter is in disableIndexes, and the one in progress is left out later, when the
  // selection is queued.
  EXPECT_EQ(picker.selectedChapterIndexes, QSet<qint64>({1, 2, 3, 4}));
  ASSERT_TRUE(chapterRow(&picker, 0) && chapterRow(&picker, 1) && chapterRow(&picker, 2));
  EXPECT_FALSE(chapterRow(&picker, 0)->isUserInteractionEnabled());
  EXPECT_TRUE(chapterRow(&picker, 0)->checkView->isHidden());
  EXPECT_FALSE(chapterRow(&picker, 0)->songStateImage->isHidden());
  EXPECT_FALSE(chapterRow(&picker, 1)->isUserInteractionEnabled()) << "downloading";
  EXPECT_FALSE(chapterRow(&picker, 1)->songStateImage->isHidden());
  EXPECT_TRUE(chapterRow(&picker, 2)->isUserInteractionEnabled()) << "its file is gone: it can be fetched again";
  EXPECT_TRUE(chapterRow(&picker, 2)->songStateImage->isHidden());

  // Unchecking one turns select-all off; checking it again turns it on.
  picker.chapterTabelView->cellWasTapped(chapterRow(&picker, 3));
  EXPECT_FALSE(picker.selectAll->isSelected());
  EXPECT_FALSE(chapterRow(&picker, 3)->isSelected);
  picker.chapterTabelView->cellWasTapped(chapterRow(&picker, 3));
  EXPECT_TRUE(picker.selectAll->isSelected());
  // A tap on a disabled row changes nothing.
  picker.didSelectRowAtIndexPath(picker.chapterTabelView, IndexPath::forRow(0));
  EXPECT_FALSE(picker.selectedChapterIndexes.contains(0));

  picker.selectAll->sendActionsForEvent();
  EXPECT_TRUE(picker.selectedChapterIndexes.isEmpty());
  EXPECT_FALSE(picker.selectAll->isSelected());
  picker.downloadChapters();
  EXPECT_EQ(hudText(picker.view()), QStringLiteral("没有可下载的章节"));
  EXPECT_EQ(app()->orderedDownloaders().size(), 1);
  // The first message is taken down at once, without animation, so that the next hudText() cannot
  // read it in place of the new one.
  ProgressHUD::hideHUDForView(picker.view(), false);

  // OK: the downloading chapter is skipped, the others are queued in order.
  picker.selectAll->sendActionsForEvent();
  posted.clear();
  picker.downloadChapters();
  // Four chapters are selected, rows 1 to 4, and the one already downloading is skipped, which
  // leaves 3. With its earlier task at index 0 the registry then holds 4, and the new ones follow
  // from index 1 in chapter order.
  EXPECT_EQ(hudText(picker.view()), QStringLiteral("3个故事加入下载"));
  EXPECT_TRUE(picker.selectedChapterIndexes.isEmpty());
  ASSERT_EQ(app()->orderedDownloaders().size(), 4);
  EXPECT_EQ(app()->orderedDownloaders()[1]->song()->songId, ch[2]->songId);
  EXPECT_EQ(app()->orderedDownloaders()[2]->song()->songId, ch[3]->songId);
  EXPECT_EQ(app()->orderedDownloaders()[3]->song()->songId, ch[4]->songId);
  EXPECT_EQ(QivDBUtil::getChapterListWithSong(book).size(), 5) << "the book is stored with its chapters";
  EXPECT_TRUE(events().contains("audio_batch_download:multiple down chapters"));
  app()->stopAllDownloading();
}

TEST_F(DownloadScreensTest, AChapterCompletedWhilePickerIsOpenBecomesDisabledAndSelectAllStaysRight) {
  SongPtr book = story(800, QString());
  QList<ChapterPtr> ch;
  for (int i = 1; i <= 3; ++i) ch << chapter(book, 8000 + i, i, server.url(QStringLiteral("/files/d%1.mp3").arg(i)));
  ChapterDownloadController picker(book);
  picker.view()->show();
  ASSERT_TRUE(picker.selectAll->isSelected());
  // The user unchecks the second chapter; then the first one completes.
  picker.chapterTabelView->cellWasTapped(chapterRow(&picker, 1));
  EXPECT_FALSE(picker.selectAll->isSelected());
  // Completes the chapter by hand, with the link and the file that a finished transfer leaves. The
  // picker learns of it from the post that follows, so both must be in place before it.
  QivDBUtil::insertAtFolderID(-7, ch[0]->sid);
  writeFile(QivFileUtil::filePathAtSong(*ch[0]));
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
  EXPECT_FALSE(chapterRow(&picker, 0)->isUserInteractionEnabled());
  EXPECT_FALSE(chapterRow(&picker, 0)->songStateImage->isHidden());
  EXPECT_FALSE(picker.selectedChapterIndexes.contains(0)) << "a downloaded chapter is not queued again";
  EXPECT_FALSE(picker.selectAll->isSelected());
  // Checking the second again now chooses every chapter that can be chosen.
  picker.chapterTabelView->cellWasTapped(chapterRow(&picker, 1));
  // Select-all compares with what can still be chosen, not with all three chapters: rows 1 and 2
  // are enough, since row 0 is disabled.
  EXPECT_TRUE(picker.selectAll->isSelected());
  EXPECT_EQ(picker.selectedChapterIndexes, QSet<qint64>({1, 2}));

  // When every chapter is there the check is on and OK has nothing to do.
  for (int i : {1, 2}) {
    QivDBUtil::insertAtFolderID(-7, ch[i]->sid);
    writeFile(QivFileUtil::filePathAtSong(*ch[i]));
  }
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
  // With nothing left to choose the check is on while the selection is empty, so a checked
  // select-all does not mean that there is something to queue.
  EXPECT_TRUE(picker.selectAll->isSelected());
  EXPECT_TRUE(picker.selectedChapterIndexes.isEmpty());
  picker.downloadChapters();
  EXPECT_EQ(hudText(picker.view()), QStringLiteral("没有可下载的章节"));
  EXPECT_TRUE(app()->orderedDownloaders().isEmpty());
}

TEST_F(DownloadScreensTest, PickerClosesOnTouchesOutsideItsPanelOnly) {
  SongPtr book = story(900, QString());
  chapter(book, 9001, 1, server.url("/files/e1.mp3"));
  QWidget host;
  host.resize(1024, 768);
  ViewController presenter;
  presenter.setView(new View(QRectF(0, 0, 1024, 768), &host));
  host.show();
  auto* picker = new ChapterDownloadController(book);
  presenter.presentViewController(picker, false);
  ASSERT_EQ(presenter.presentedViewController(), picker);
  picker->touchesBegan(QPoint(500, 400));
  picker->touchesBegan(QPoint(121, 61));
  EXPECT_EQ(presenter.presentedViewController(), picker);
  // Keeps the x of the first inside point and moves just y, from 400 to 710, so it is the panel's
  // lower edge that is passed. The dismissal may end after the call returns, hence the wait.
  picker->touchesBegan(QPoint(500, 710));
  EXPECT_TRUE(waitUntil([&] { return !presenter.presentedViewController(); }, 3000));
}

// --- the downloaded-list editor ------------------------------------------------------------------

TEST_F(DownloadScreensTest, EditorTilesFiveARowAndSelectsLikeItsCheckBoxes) {
  for (int i = 0; i < 11; ++i) downloadedStory(1100 + i);
  EditDownloadedListController editor;
  showPane(&editor);
  ASSERT_EQ(editor.songDataArray.size(), 11);
  Button* last = editor.coverAt(10);
  ASSERT_TRUE(last);
  // Index 10 with five tiles a row is the first column of the third row. The first row starts at y
  // 37 and rows are 197 apart, so y is 37 + 2 * 197 = 431. The check box is centred 5 pixels in
  // from the cover's top right corner, and the content ends 50 below the cover's bottom at 551.
  EXPECT_EQ(last->geometry(), QRect(30, 431, 120, 120));
  EXPECT_EQ(editor.checkBoxAt(10)->geometry().center(), QPoint(145, 436));
  EXPECT_DOUBLE_EQ(editor.tileArea->contentSize().height(), 601);

  // Select-all is not touched here: checking the eleventh box by itself must turn it on.
  for (int i = 0; i < 11; ++i) editor.checkBoxAction(editor.checkBoxAt(i));
  EXPECT_TRUE(editor.selectAllButton->isSelected());
  editor.tapSongIcon(editor.coverAt(4));  // a cover toggles its check box
  EXPECT_FALSE(editor.checkBoxAt(4)->isSelected());
  EXPECT_FALSE(editor.selectAllButton->isSelected());
  EXPECT_EQ(editor.selection.size(), 10);
  // From a partial selection of 10 the button selects the rest, and from a full one it clears all,
  // so two presses are needed to reach the empty state.
  editor.selectAllButton->sendActionsForEvent();
  EXPECT_EQ(editor.selection.size(), 11);
  editor.selectAllButton->sendActionsForEvent();
  EXPECT_TRUE(editor.selection.isEmpty());
  EXPECT_FALSE(editor.checkBoxAt(0)->isSelected());

  // Delete with nothing checked only says so.
  editor.delBt->sendActionsForEvent();
  EXPECT_EQ(hudText(editor.view()), QStringLiteral("你先选择要删除的故事"));
  EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_F(DownloadScreensTest, EditorDeleteRemovesFilesAndChapterLinksAndPosts) {
  SongPtr plain = downloadedStory(1201);
  SongPtr keep = downloadedStory(1202);
  SongPtr book = story(1203, QString());
  QList<ChapterPtr> ch;
  for (int i = 1; i <= 2; ++i) ch << chapter(book, 12030 + i, i, server.url("/files/x.mp3"));
  QivDBUtil::addSong(book);  // with its chapters, as the picker stores it
  QivDBUtil::addSong(book, -1);
  for (const ChapterPtr& c : ch) {
    QivDBUtil::insertAtFolderID(-7, c->sid);
    writeFile(QivFileUtil::filePathAtSong(*c));
  }
  MyDownloadViewController pane;
  showPane(&pane);
  // The book counts once, next to the two plain stories. Its chapters are linked in folder -7 and
  // are not counted as stories of their own.
  EXPECT_EQ(pane.downloaded->titleForState(Button::Normal), QStringLiteral("已下载(3)"));

  EditDownloadedListController editor;
  showPane(&editor);
  ASSERT_EQ(editor.songDataArray.size(), 3);
  // The order in the editor is not taken for granted, so boxes are found by the story's sid. A
  // story that is missing gives -1.
  const auto indexOf = [&](qint64 sid) {
    for (int i = 0; i < editor.songDataArray.size(); ++i)
      if (editor.songDataArray[i]->sid == sid) return i;
    return -1;
  };
  editor.checkBoxAction(editor.checkBoxAt(indexOf(1201)));
  editor.checkBoxAction(editor.checkBoxAt(indexOf(1203)));
  editor.delBt->sendActionsForEvent();
  EXPECT_EQ(alertTitle(), QStringLiteral("提示"));
  answerAlert(0);  // 取消 keeps everything, the selection too
  EXPECT_EQ(editor.selection.size(), 2);
  EXPECT_TRUE(QivDBUtil::isSong(1201, -1));

  posted.clear();
  editor.delBt->sendActionsForEvent();
  answerAlert(1);
  EXPECT_FALSE(QivDBUtil::isSong(1201, -1));
  EXPECT_FALSE(QivDBUtil::isSong(1203, -1));
  EXPECT_TRUE(QivDBUtil::isSong(1202, -1));
  EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*plain));
  EXPECT_TRUE(QivFileUtil::fileExistsAtSong(*keep));
  for (const ChapterPtr& c : ch) {
    EXPECT_FALSE(QivDBUtil::isSong(c->sid, -7));
    EXPECT_FALSE(QivFileUtil::fileExistsAtSong(*c));
  }
  EXPECT_TRUE(posted.contains("DownloadedListChanged"));
  EXPECT_EQ(editor.songDataArray.size(), 1);
  // The kept story has to land in the first tile wherever it stood before, and no second cover may
  // remain.
  EXPECT_EQ(editor.coverAt(0)->geometry().topLeft(), QPoint(30, 37)) << "the rest moves up";
  EXPECT_FALSE(editor.coverAt(1));
  EXPECT_TRUE(editor.selection.isEmpty());
  EXPECT_FALSE(editor.selectAllButton->isSelected());
  // The test posts nothing itself after the deletion, so the pane's new count shows that the
  // editor's own post reached it.
  EXPECT_EQ(pane.downloaded->titleForState(Button::Normal), QStringLiteral("已下载(1)"));
}

// --- the downloaded pane -------------------------------------------------------------------------

TEST_F(DownloadScreensTest, DownloadedPaneRemembersItsModeAndTheToggleReordersOpenLists) {
  // User defaults outlast a pane, so the key is removed before and after. A mode left over from
  // elsewhere would change how the first pane opens.
  UserDefaults::standard().removeObjectForKey(QStringLiteral("downloaded_category_model"));
  {
    // This pane lives in a block of its own and is destroyed before the next one is made, so the
    // remembered mode can reach the second pane through the user defaults alone.
    DownloadedListController pane;
    ASSERT_TRUE(pane.isViewLoaded()) << "made with its view";
    EXPECT_FALSE(pane.isCategoryModel);
    EXPECT_FALSE(pane.sortByName->isHidden());
    EXPECT_FALSE(pane.sortByName->isSelected());
    ASSERT_TRUE(pane.downloadedListVC && pane.downloadedCategoryVC);
    // Qt paints siblings in child order and raise() moves a widget to the end, so the last direct
    // child is the one in front.
    const auto front = [&] { return pane.listView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(); };
    EXPECT_EQ(front(), pane.downloadedListVC->view());

    posted.clear();
    QList<QVariant> orders;
    QObject probe;
    NotificationCenter::defaultCenter().addObserver(&probe, Notifications::onListOrderBy, [&](const Notification& n) {
      orders << n.userInfo.value(QStringLiteral("order"));
    });
    pane.sortByName->sendActionsForEvent();
    pane.sortByName->sendActionsForEvent();
    // The first press announces order 1, by name, and the second goes back to order 0, by time.
    // The third press below leaves the toggle on, so that its state can be checked after a trip
    // through category mode.
    EXPECT_EQ(orders, (QList<QVariant>{qint64(1), qint64(0)}));
    EXPECT_TRUE(events().contains("stoshel_list_sort:Az"));
    EXPECT_TRUE(events().contains("stoshel_list_sort:Time"));
    pane.sortByName->sendActionsForEvent();  // by name, then category mode

    pane.showModel->sendActionsForEvent();
    EXPECT_TRUE(pane.isCategoryModel);
    EXPECT_TRUE(pane.sortByName->isHidden());
    EXPECT_EQ(front(), pane.downloadedCategoryVC->view());
    pane.showModel->sendActionsForEvent();
    EXPECT_FALSE(pane.sortByName->isHidden());
    EXPECT_TRUE(pane.sortByName->isSelected()) << "the toggle comes back as it was left";
    pane.showModel->sendActionsForEvent();
  }
  // The next pane opens in the remembered mode.
  DownloadedListController next;
  EXPECT_TRUE(next.isCategoryModel);
  EXPECT_TRUE(next.sortByName->isHidden());
  EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("downloaded_category_model")));
  UserDefaults::standard().removeObjectForKey(QStringLiteral("downloaded_category_model"));
}

TEST_F(DownloadScreensTest, EditButtonLaysTheEditorOverThePaneAndDoneRemovesIt) {
  downloadedStory(1301);
  downloadedStory(1302);
  DownloadedListController pane;
  showPane(&pane);
  pane.editButton->sendActionsForEvent();
  ASSERT_TRUE(pane.editDownloadedListVC);
  // A QPointer turns null when its object is deleted, so the wait at the end can accept either
  // outcome: an editor that is gone or one merely detached from the pane.
  QPointer<EditDownloadedListController> editor = pane.editDownloadedListVC.data();
  EXPECT_EQ(editor->parentViewController(), &pane);
  EXPECT_EQ(editor->view()->parentWidget(), pane.view());
  EXPECT_EQ(editor->view()->geometry(), QRect(0, 0, 820, 624));
  EXPECT_EQ(editor->songDataArray.size(), 2) << "every downloaded story, in either mode";
  editor->doneButton->sendActionsForEvent();
  EXPECT_TRUE(waitUntil([&] { return !editor || !editor->parentViewController(); }, 3000));
}

TEST_F(DownloadScreensTest, CategoryModeShowsTheGridAndACategoryPaneListsOnlyItsStories) {
  SongPtr fairy = downloadedStory(1401);
  // The category is set after the story was stored, so updateSong has to write it to the store,
  // which the lists read.
  fairy->taxonomy = QStringLiteral("童话");
  QivDBUtil::updateSong(fairy);
  SongPtr song = downloadedStory(1402);
  song->taxonomy = QStringLiteral("儿歌");
  QivDBUtil::updateSong(song);

  // Set before the pane is made, because the pane takes its mode from this key when it is
  // constructed.
  UserDefaults::standard().setBool(true, QStringLiteral("downloaded_category_model"));
  DownloadedListController pane;
  auto* grid = qobject_cast<StoshelCategoryController*>(pane.downloadedCategoryVC.data());
  ASSERT_TRUE(grid) << "the real grid is embedded";
  EXPECT_TRUE(qobject_cast<StoshelListController*>(pane.downloadedListVC.data()));
  pane.reloadData();
  QStringList names;
  for (const QVariantMap& c : grid->resultListArray) names << c.value(QStringLiteral("cat_name")).toString();
  EXPECT_TRUE(names.contains(QStringLiteral("童话")));
  EXPECT_TRUE(names.contains(QStringLiteral("儿歌")));
  UserDefaults::standard().removeObjectForKey(QStringLiteral("downloaded_category_model"));

  DownloadedSongsViewController category({{QStringLiteral("cat_name"), QStringLiteral("童话")},
                                         {QStringLiteral("cat_icon_url"), QString()},
                                         {QStringLiteral("cat_count"), QStringLiteral("0")}});
  showPane(&category);
  EXPECT_EQ(category.cateLabel->text(), QStringLiteral("童话(本地)"));
  // The list starts below the header and reaches the bottom: 118 + 506 = 624, the pane's full
  // height.
  EXPECT_EQ(category.downloadedSongsBodyView->geometry(), QRect(0, 118, 820, 506));
  ASSERT_TRUE(category.downloadedSongsVC);
  EXPECT_EQ(category.downloadedSongsVC->listtype, -5);
  category.downloadedSongsVC->reloadData();
  // The other story belongs to a different category and must be left out. The count of "0" passed
  // in above does not limit the list, which is filled from the store.
  ASSERT_EQ(category.downloadedSongsVC->resultArray.size(), 1);
  EXPECT_EQ(category.downloadedSongsVC->resultArray.first()->sid, 1401);
}

// The progress the list shows (and the saved list keeps) is backed by the
// partial file at every moment, so that a quit in the middle of a transfer
// resumes from where the row stood.
TEST_F(DownloadScreensTest, TheCountedBytesAreInThePartialFileWhileATransferRuns) {
  SongPtr a = story(1501, server.url("/files/1501.mp3"));
  app()->startDownloadSong(a);
  ASSERT_TRUE(waitUntil([&] { return task(a) && task(a)->request() && task(a)->request()->totalBytesRead() > 4096; },
                        10000));
  // The counter is read before the file size. In the other order, bytes arriving between the two
  // reads could make the counter larger than a size taken earlier. QFileInfo sees just what has
  // left the writer's buffer, so bytes counted but still held in memory would fail the check.
  const qint64 counted = task(a)->request()->bytesSoFar();
  const qint64 onDisk = QFileInfo(QivFileUtil::tempFilePathAtSong(*a)).size();
  EXPECT_GE(onDisk, counted);
  app()->stopAllDownloading();
}
