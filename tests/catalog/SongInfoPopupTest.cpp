// The story detail popup: opening, the head and its actions, against the
// stand-in server.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include "SongInfoFixture.h"
#include "app/AppDelegate.h"
#include "catalog/ChapterSongCell.h"
#include "platform/ui/ImageView.h"
#include "download/Downloader.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIImage.h"
#include "ScriptedMoviePlayer.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "TestFiles.h"

namespace {

bool showsImage(Button* button, const QString& name) {
  return button && button->currentImage().toImage() == UIImage::named(name).toImage();
}

// The server misbehaves once: a delay, or an HTTP status instead of the answer.
Misbehaviour once(int delayMs, int httpStatus) {
  Misbehaviour how;
  how.delayMs = delayMs;
  how.httpStatus = httpStatus;
  how.times = 1;
  return how;
}

}  // namespace

// Off Wi-Fi a story in hand is shown as it is, or as stored for a book; no
// request leaves, on the mobile network or offline.
TEST_F(SongInfoTest, OffWiFiNothingIsAskedAndAStoredBookShowsItsStoredChapters) {
  SongPtr stored = book(777, 3);
  QivDBUtil::addSong(stored);
  SongPtr inHand = book(777, 0);  // a list's record without chapters
  inHand->isMultichapter = true;
  for (auto status : {Reachability::Status::ReachableViaWWAN, Reachability::Status::NotReachable}) {
    setNetwork(status);
    auto* popup = present(new SongInfoViewController(inHand, -4));
    EXPECT_EQ(popup->chapterSongList.size(), 3);
    EXPECT_EQ(popup->songListBtn->currentTitle(), QStringLiteral("共3集"));
    EXPECT_EQ(popup->songTabelView->numberOfRowsInSection(0), 3);
    root->dismissViewControllerAnimated(false);
  }
  QTest::qWait(300);
  EXPECT_EQ(callsOf("wenlo.getAudioInfo"), 0);

  // On Wi-Fi the server's record comes in, is shown and stored.
  setNetwork(Reachability::Status::ReachableViaWiFi);
  SongPtr duckling = std::make_shared<Song>();
  duckling->sid = 1002;
  duckling->songId = "1002";
  auto* popup = present(new SongInfoViewController(duckling, -4));
  ASSERT_TRUE(waitUntil([&] { return popup->nameLabel->text() == QStringLiteral("卖火柴的小女孩"); }, 15000));
  EXPECT_EQ(callsOf("wenlo.getAudioInfo"), 1);
  EXPECT_TRUE(QivDBUtil::hasSongId(1002));
  EXPECT_EQ(popup->writerName->text(), QStringLiteral("作者：安徒生"));
  EXPECT_TRUE(duckling->name.isEmpty()) << "the opener's record is left alone";
}

// Opened by id, the body is built when the answer arrives: a book has three
// tabs with the chapter count, the head shows the record.
TEST_F(SongInfoTest, OpenedByIdBuildsTheBodyOnTheAnswer) {
  auto* popup = present(new SongInfoViewController(QStringLiteral("1001"), -11));
  EXPECT_EQ(popup->songBtnsPanel, nullptr);
  ASSERT_TRUE(waitUntil([&] { return popup->songBtnsPanel != nullptr; }, 15000));
  EXPECT_EQ(popup->nameLabel->text(), QStringLiteral("丑小鸭"));
  EXPECT_EQ(popup->songListBtn->currentTitle(), QStringLiteral("共3集"));
  EXPECT_TRUE(popup->songListBtn->isSelected());
  EXPECT_EQ(popup->songTabelView->numberOfRowsInSection(0), 3);
  EXPECT_FALSE(popup->fileSizeLable->isVisible()) << "a book shows no file size";
  EXPECT_TRUE(QivDBUtil::hasSongId(1001));
  EXPECT_EQ(QivDBUtil::getSong(1001)->chapterSongs.size(), 3);

  auto* single = openById(QStringLiteral("1002"));
  EXPECT_EQ(single->songListBtn, nullptr);
  EXPECT_TRUE(single->songInfoBtn->isSelected());
  EXPECT_FALSE(single->fileSizeLable->text().isEmpty());
}

// A failed information request shows the error page of its kind over the
// body; a tap on it asks again.
TEST_F(SongInfoTest, AFailedLoadShowsTheErrorPageAndATapRetries) {
  server.setMisbehaviour("wenlo.getAudioInfo", once(0, 500));
  auto* popup = present(new SongInfoViewController(QStringLiteral("1002"), -11));
  ASSERT_TRUE(waitUntil([&] { return popup->errorPage->parentWidget() == popup->showView; }, 15000));
  EXPECT_EQ(popup->errorPage->errorType, ErrorPageView::LoadError);
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList{"500"});
  popup->errorPage->resendRequest();
  ASSERT_TRUE(waitUntil([&] { return popup->nameLabel->text() == QStringLiteral("卖火柴的小女孩"); }, 15000));
  EXPECT_EQ(popup->errorPage->parentWidget(), nullptr);

  // Offline: the call cannot reach any server.
  setNetwork(Reachability::Status::NotReachable);
  AppDelegate::shared()->selectedAPIURL = QStringLiteral("http://127.0.0.1:9/api.php");
  auto* offline = present(new SongInfoViewController(QStringLiteral("1003"), -11));
  ASSERT_TRUE(waitUntil([&] { return offline->errorPage && offline->errorPage->parentWidget() == offline->showView; }, 15000));
  EXPECT_EQ(offline->errorPage->errorType, ErrorPageView::NoNetwork);
}

// The download button's picture for every state of a story.
TEST_F(SongInfoTest, DownloadImageFollowsTheStory) {
  SongPtr single = book(500, 0);
  single->isMultichapter = false;
  SongPtr locked = book(501, 0);
  locked->isMultichapter = false;
  locked->isDisallowDownload = true;
  SongPtr whole = book(502, 2), partly = book(503, 2), pending = book(504, 2), none = book(505, 2);
  for (const SongPtr& s : {whole, partly, pending, none}) QivDBUtil::addSong(s);
  for (const ChapterPtr& c : whole->chapterSongs) QivDBUtil::insertAtFolderID(-7, c->sid);
  QivDBUtil::insertAtFolderID(-7, partly->chapterSongs.first()->sid);
  Downloader::initWithDownloadSong(pending->chapterSongs.first());

  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(single), "scene_download");
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(locked), "scene_download_disallowed");
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(whole), "scene_downloaded");
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(partly), "scene_download");
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(pending), "scene_downloading");
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(none), "scene_download");
  Downloader::initWithDownloadSong(single);
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(single), "scene_downloading");
  AppDelegate::shared()->downloadRegistry().clear();
  QivDBUtil::addSong(single, -1);
  EXPECT_EQ(SongInfoViewController::downloadImageNameFor(single), "scene_downloaded");

  // The button follows a download through the notification; a locked story
  // answers a tap with the toast.
  QivConfigUtil::setSettingMoreSwitch(true);
  setNetwork(Reachability::Status::ReachableViaWWAN);
  auto* popup = present(new SongInfoViewController(none, -4));
  EXPECT_TRUE(showsImage(popup->downAllBtn, "scene_download"));
  Downloader::initWithDownloadSong(none->chapterSongs.first());
  NotificationCenter::defaultCenter().post(Notifications::ChangePlayViewDownloadButton);
  EXPECT_TRUE(showsImage(popup->downAllBtn, "scene_downloading"));
  AppDelegate::shared()->downloadRegistry().clear();
  root->dismissViewControllerAnimated(false);
  auto* lockedPopup = present(new SongInfoViewController(locked, -4));
  lockedPopup->downAllBtn->sendActionsForEvent();
  EXPECT_EQ(overlayTexts(lockedPopup->view()), QStringList{"版权方要求，暂不提供离线下载"});
}

// With the feature switch off there is no download or share button and the
// add button moves to the name's x; a story without an address has no play button.
TEST_F(SongInfoTest, FeatureSwitchAndPlayAddressShapeTheHead) {
  setNetwork(Reachability::Status::ReachableViaWWAN);
  SongPtr story = book(600, 0);
  story->isMultichapter = false;
  story->url.clear();
  auto* off = present(new SongInfoViewController(story, -4));
  EXPECT_FALSE(off->downAllBtn->isVisible());
  EXPECT_EQ(off->shareButton, nullptr);
  EXPECT_EQ(off->addToListButton->x(), off->nameLabel->x());
  EXPECT_FALSE(off->playAllBtn->isVisible());
  root->dismissViewControllerAnimated(false);

  QivConfigUtil::setSettingMoreSwitch(true);
  auto* on = present(new SongInfoViewController(book(601, 2), -4));
  EXPECT_TRUE(on->downAllBtn->isVisible());
  ASSERT_NE(on->shareButton, nullptr);
  EXPECT_EQ(on->addToListButton->x(), on->downAllBtn->x() + 66);
  EXPECT_EQ(on->shareButton->x(), on->commentBtn->x() + 66);
  EXPECT_TRUE(on->playAllBtn->isVisible());
}

// The favourite button stores the story in folder -4 and takes it out again,
// with both notifications, the message and the statistics.
TEST_F(SongInfoTest, FavouriteTogglesFolderFourAndTellsTheLists) {
  setNetwork(Reachability::Status::ReachableViaWWAN);
  QStringList posted;
  QObject owner;
  for (NotificationName name : {Notifications::ReloadSceneSong, Notifications::ChangeFavButton})
    NotificationCenter::defaultCenter().addObserver(&owner, name, [&](const Notification& n) { posted << n.name; });
  SongPtr story = book(700, 2);
  auto* popup = present(new SongInfoViewController(story, -4));
  EXPECT_TRUE(showsImage(popup->favButton, "scene_unFav"));

  popup->favButton->sendActionsForEvent();
  EXPECT_TRUE(QivDBUtil::isSong(700, -4));
  EXPECT_EQ(QivDBUtil::getSong(700)->chapterSongs.size(), 2);
  EXPECT_TRUE(showsImage(popup->favButton, "scene_fav"));
  EXPECT_EQ(posted, (QStringList{"ReloadSceneSong", "ChangeFavButton"}));
  EXPECT_TRUE(overlayTexts(popup->view()).contains("已收藏"));
  ASSERT_TRUE(waitUntil([&] { return serverEvents("click_favorite") == QStringList{"song_detail_view/700"}; }, 10000));

  popup->favButton->sendActionsForEvent();
  EXPECT_FALSE(QivDBUtil::isSong(700, -4));
  EXPECT_TRUE(showsImage(popup->favButton, "scene_unFav"));
  EXPECT_EQ(posted.size(), 4);
  EXPECT_TRUE(overlayTexts(popup->view()).contains("已取消"));
  EXPECT_EQ(analyticsLabels("audio_favorite"), (QStringList{"SongInfo", "SongInfo"}));
}

// A signed-in user likes once: the server counts the first like (1), not the
// second (0); a tap while a like is in flight sends nothing.
TEST_F(SongInfoTest, LikeIsCountedOnceAndGuardedWhileInFlight) {
  UserDefaults::standard().setString("sandbox-demo-token", QivConfigUtil::kAppToken);
  auto* popup = openById(QStringLiteral("1004"));
  server.setMisbehaviour("qiv.diggObj", once(400, 0));
  popup->commentBtn->sendActionsForEvent();
  EXPECT_TRUE(popup->isLoadingComment);
  popup->commentBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return !popup->isLoadingComment; }, 15000));
  EXPECT_EQ(callsOf("qiv.diggObj"), 1);
  EXPECT_TRUE(popup->commentBtn->isSelected());
  EXPECT_TRUE(waitUntil([&] { return overlayTexts(popup->view()).contains("谢谢你的赞"); }));
  const auto call = server.lastCall("qiv.diggObj");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->params.value("obj_id").toString(), "1004");
  EXPECT_EQ(call->params.value("obj_type").toString(), "audio");
  EXPECT_EQ(call->params.value("diggvalue").toString(), "1");

  popup->updateHeadView();
  EXPECT_FALSE(popup->commentBtn->isSelected());
  popup->commentBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return !popup->isLoadingComment; }, 15000));
  EXPECT_EQ(callsOf("qiv.diggObj"), 2);
  EXPECT_TRUE(waitUntil([&] { return overlayTexts(popup->view()).contains("已经赞过啦"); }));
  EXPECT_TRUE(popup->commentBtn->isSelected());
}

// A failed like says so briefly; the story stays on screen, without an error page.
TEST_F(SongInfoTest, AFailedLikeLeavesTheStoryOnScreen) {
  UserDefaults::standard().setString("sandbox-demo-token", QivConfigUtil::kAppToken);
  auto* popup = openById(QStringLiteral("1004"));
  server.setMisbehaviour("qiv.diggObj", once(0, 502));
  popup->commentBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return !popup->isLoadingComment; }, 15000));
  EXPECT_EQ(popup->errorPage->parentWidget(), nullptr);
  EXPECT_TRUE(popup->inforScrollView->isVisible());
  EXPECT_TRUE(overlayTexts(popup->view()).contains("网络异常，请设置网络后重试"));
  EXPECT_FALSE(popup->commentBtn->isSelected());
  // The next tap sends again.
  popup->commentBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return popup->commentBtn->isSelected(); }, 15000));
}

// Nobody signed in: the like goes through the parental gate (or straight to
// the log-in screen with the gate off) and sends nothing.
TEST_F(SongInfoTest, LikeWithoutAccountAsksForTheLogIn) {
  setNetwork(Reachability::Status::ReachableViaWWAN);
  auto* popup = present(new SongInfoViewController(book(800, 0), -4));
  popup->commentBtn->sendActionsForEvent();
  EXPECT_TRUE(popup->presentedViewController()->inherits("SureParentsViewController"));
  popup->dismissViewControllerAnimated(false);
  QivConfigUtil::updateChangeSureParents(false);
  popup->commentBtn->sendActionsForEvent();
  ASSERT_NE(popup->presentedViewController(), nullptr);
  EXPECT_TRUE(popup->presentedViewController()->inherits("NavigationController"));
  EXPECT_EQ(callsOf("qiv.diggObj"), 0);
}

// What play does by list kind: -11 plays by itself, other kinds ask the
// delegate, and without a delegate nothing plays and nothing is reported.
TEST_F(SongInfoTest, PlayButtonPlaysByListKind) {
  SongPtr story = storyFromServer(QStringLiteral("1001"));
  setNetwork(Reachability::Status::ReachableViaWWAN);
  QivDBUtil::addSong(story, -1);  // downloaded: it may play off Wi-Fi

  RecordingDelegate list;
  auto* popup = present(new SongInfoViewController(story, -4));
  popup->setDelegate(&list);
  popup->playAllBtn->sendActionsForEvent();
  ASSERT_EQ(list.played.size(), 1);
  EXPECT_EQ(list.played.first().first->songId, "1001");
  EXPECT_EQ(list.played.first().second, -4);
  EXPECT_FALSE(popup->playAllBtn->isEnabled());
  EXPECT_EQ(analyticsLabels("audio_click"), QStringList{"song_detail"});
  ASSERT_TRUE(waitUntil([&] { return serverEvents("click_play") == QStringList{"song_detail_view/1001"}; }, 10000));
  root->dismissViewControllerAnimated(false);

  // No delegate (the now-playing view's popup): the button keeps its state.
  auto* lonely = present(new SongInfoViewController(story, -7));
  lonely->playAllBtn->sendActionsForEvent();
  EXPECT_TRUE(lonely->playAllBtn->isEnabled());
  EXPECT_EQ(analyticsLabels("audio_click").size(), 1);
  root->dismissViewControllerAnimated(false);

  // -11: the popup plays the book itself through the engine.
  auto* byId = present(new SongInfoViewController(story, -11));
  byId->playAllBtn->sendActionsForEvent();
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_EQ(engine->playListArray.size(), 4);
  EXPECT_EQ(engine->playListArray.first()->songId, "1001");
  EXPECT_FALSE(byId->playAllBtn->isEnabled());
  // Another item started: the button is enabled again.
  SongPtr other = book(901, 0);
  other->isMultichapter = false;
  engine->loadSceneAllSongs({other}, other, -4);
  EXPECT_TRUE(byId->playAllBtn->isEnabled());
}

// The engine's item is a chapter of this book that is not playing (restored
// at launch, or paused): the play button and the chapter's row play it on
// instead of doing nothing.
TEST_F(SongInfoTest, TheBooksPausedChapterPlaysOnFromTheButtonAndItsRow) {
  SongInfoViewController* byId = openById(QStringLiteral("1001"));
  ASSERT_GE(byId->chapterSongList.size(), 2);
  QList<AudioPtr> queue{byId->currentSong};
  for (const ChapterPtr& c : byId->chapterSongList) queue << c;
  const ChapterPtr second = byId->chapterSongList.at(1);
  engine->loadSceneAllSongs(queue, second, -11);
  engine->pause();
  ASSERT_FALSE(engine->isPlay);

  byId->playAllBtn->sendActionsForEvent();
  EXPECT_TRUE(engine->isPlay);
  ASSERT_NE(engine->currentSong, nullptr);
  EXPECT_EQ(engine->currentSong->songId, second->songId);

  engine->pause();
  byId->didSelectChapterAtRow(1);
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(engine->currentSong->songId, second->songId);
}

// Off Wi-Fi a story that is not on the device is refused with the overlay,
// by the play button and by a chapter row alike, and nothing plays.
TEST_F(SongInfoTest, OffWiFiWhatIsNotDownloadedIsRefusedByButtonAndRow) {
  SongPtr story = storyFromServer(QStringLiteral("1001"));
  setNetwork(Reachability::Status::ReachableViaWWAN);
  RecordingDelegate list;
  auto* popup = present(new SongInfoViewController(story, -4));
  popup->setDelegate(&list);
  popup->playAllBtn->sendActionsForEvent();
  popup->didSelectChapterAtRow(1);
  EXPECT_TRUE(list.played.isEmpty());
  EXPECT_TRUE(popup->playAllBtn->isEnabled());
  EXPECT_EQ(overlayTexts(popup->view()).count("似乎已断开与互联网的连接"), 2);

  // A downloaded chapter plays off Wi-Fi.
  const ChapterPtr second = popup->chapterSongList.at(1);
  QivDBUtil::addSong(story);
  QivDBUtil::insertAtFolderID(-7, second->sid);
  touchFile(QivFileUtil::filePathAtSong(*second));
  popup->didSelectChapterAtRow(1);
  ASSERT_EQ(list.played.size(), 1);
  EXPECT_EQ(list.played.first().first->songId, second->songId);
}

// Chapter rows: -7 hands the chapter list to the engine, -11 plays the book
// from the chapter; the playing chapter's row is marked and a tap on it does nothing.
TEST_F(SongInfoTest, ChapterRowsPlayByListKindAndMarkThePlayingChapter) {
  SongPtr story = storyFromServer(QStringLiteral("1001"));
  auto* fromPlayer = present(new SongInfoViewController(story, -7));
  ASSERT_TRUE(waitUntil([&] { return fromPlayer->currentSong->chapterSongs.size() == 3; }, 15000));
  engine->loadSceneAllSongs({fromPlayer->chapterSongList.begin(), fromPlayer->chapterSongList.end()},
                            fromPlayer->chapterSongList.first(), -7);
  fromPlayer->didSelectChapterAtRow(2);
  EXPECT_EQ(engine->currentSong->songId, fromPlayer->chapterSongList.at(2)->songId);
  auto* cell = qobject_cast<ChapterSongCell*>(fromPlayer->songTabelView->cellForRowAtIndexPath(IndexPath::forRow(2)));
  ASSERT_NE(cell, nullptr);
  EXPECT_FALSE(cell->playIcon->image().isNull());
  EXPECT_TRUE(qobject_cast<ChapterSongCell*>(fromPlayer->songTabelView->cellForRowAtIndexPath(IndexPath::forRow(0)))
                  ->playIcon->image().isNull());
  const int loads = ScriptedMoviePlayer::last()->contentChanges;
  fromPlayer->didSelectChapterAtRow(2);
  EXPECT_EQ(ScriptedMoviePlayer::last()->contentChanges, loads);
  EXPECT_TRUE(serverEvents("click_play").isEmpty());
  root->dismissViewControllerAnimated(false);

  auto* byId = openById(QStringLiteral("1001"));
  byId->didSelectChapterAtRow(1);
  EXPECT_EQ(engine->currentSong->songId, byId->chapterSongList.at(1)->songId);
  EXPECT_EQ(engine->playListArray.size(), 4);
}

// The continue note shows the saved chapter; a tap outside the box dismisses
// the popup, a tap inside does not.
TEST_F(SongInfoTest, ContinueNoteAndOutsideTap) {
  setNetwork(Reachability::Status::ReachableViaWWAN);
  QivDBUtil::savePlayProgressForSong(910, 2, 0.5f);
  auto* popup = present(new SongInfoViewController(book(910, 3), -4));
  EXPECT_TRUE(popup->continuePlayLabel->isVisible());
  EXPECT_EQ(popup->continuePlayLabel->text(), QStringLiteral("续播第2集"));
  QSignalSpy dismissed(popup, &SongInfoViewController::dismissed);
  popup->touchesBegan(QPoint(500, 400));
  EXPECT_EQ(root->presentedViewController(), popup);
  QTest::mouseClick(popup->view(), Qt::LeftButton, {}, QPoint(60, 400));
  ASSERT_TRUE(dismissed.wait(5000) || dismissed.count() == 1);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}
