#include <gtest/gtest.h>

#include "UserInput.h"

#include <QFile>
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "EngineTestSupport.h"
#include "MediaTestSupport.h"
#include "app/AppDelegate.h"
#include "platform/AppLifecycle.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/net/XmlRpcResponse.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "player/PlayCommandLine.h"
#include "player/SongPlayPanelView.h"
#include "platform/net/NetworkError.h"
#include "platform/ui/ImageView.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {
QStringList names(const QList<AudioPtr>& list) {
  QStringList out;
  for (const AudioPtr& a : list) out << a->name;
  return out;
}
QString badgeText(SongViewController* e) { return e->playlistSongs ? e->playlistSongs->text() : QString(); }
}  // namespace

// --- queue building -----------------------------------------------------------

TEST_F(EngineTest, ListWithABookBuildsBothQueuesAndStartsItsFirstChapter) {
  SongPtr a = story(1, "A"), b = book(2, 2), d = story(4, "D");
  const QList<AudioPtr> list{a, b, b->chapterSongs[0], b->chapterSongs[1], d};
  ASSERT_TRUE(engine->loadSceneAllSongs(list, b, -4));
  EXPECT_EQ(engine->playListArray.size(), 5);
  EXPECT_EQ(names(engine->songsData), (QStringList{"A", "B2-1", "B2-2", "D"}));
  EXPECT_EQ(engine->currentSong->name, "B2-1");
  EXPECT_EQ(engine->currentSongIndex, 1);
  EXPECT_EQ(badgeText(engine), "4");
  EXPECT_FALSE(engine->playlistSongsImg->isHidden());
  EXPECT_TRUE(engine->isCurrentPlayingSongEqualTo(b));
  EXPECT_FALSE(engine->isCurrentPlayingSongEqualTo(d));
  EXPECT_EQ(started, QStringList{"B2-1"});
  // The player got the stream and was asked to play.
  EXPECT_EQ(player()->url.toString(), b->chapterSongs[0]->url);
  EXPECT_TRUE(engine->isPlay);

  EXPECT_FALSE(engine->loadSceneAllSongs({}, a, -4));
  EXPECT_EQ(engine->songsData.size(), 4);  // an empty list changes nothing
}

TEST_F(EngineTest, BookResumesAtItsSavedChapterAndAnUnknownItemAtZero) {
  SongPtr b = book(2, 2);
  const QList<AudioPtr> list{b, b->chapterSongs[0], b->chapterSongs[1]};
  QivDBUtil::savePlayProgressForSong(2, 2, 0.4f);
  engine->loadSceneAllSongs(list, b, -4);
  EXPECT_EQ(engine->currentSong->name, "B2-2");
  EXPECT_EQ(engine->currentSongIndex, 1);

  QivDBUtil::savePlayProgressForSong(2, 5, 0.4f);  // beyond the book
  engine->loadSceneAllSongs(list, b, -4);
  EXPECT_EQ(engine->currentSong->name, "B2-1");

  // A scene list and an item that is not in it.
  SongPtr x = story(9, "X");
  engine->loadSceneAllSongs({story(7, "S7"), story(8, "S8")}, x, -4);
  EXPECT_EQ(engine->currentSong->name, "X");
  EXPECT_EQ(engine->currentSongIndex, 0);
  EXPECT_EQ(badgeText(engine), "2");

  // A book without chapters replaces the queue but starts nothing.
  SongPtr empty = story(5, "E");
  empty->isMultichapter = true;
  engine->loadSceneAllSongs({empty, story(6, "F")}, empty, -4);
  EXPECT_EQ(engine->currentSong->name, "X");
  EXPECT_EQ(names(engine->songsData), QStringList{"F"});
}

TEST_F(EngineTest, BadgeCountsAndCapsAt99) {
  engine->setPlaylistSongsCount(0);
  engine->updateSongsCountsLabelAdd(0);
  EXPECT_TRUE(engine->playlistSongsImg->isHidden());
  engine->updateSongsCountsLabelAdd(7);
  EXPECT_EQ(badgeText(engine), "7");
  EXPECT_GE(engine->playlistSongsImg->width(), 20);
  engine->updateSongsCountsLabelAdd(92);
  EXPECT_EQ(badgeText(engine), "99");
  engine->updateSongsCountsLabelAdd(1);
  EXPECT_EQ(badgeText(engine), "99+");
}

// A book opened by id plays through its chapters.
TEST_F(EngineTest, BookOpenedByIdQueuesItsChapters) {
  const QByteArray json =
      R"({"retcode":0,"audio_domain":"http://127.0.0.1:9/","audio":{"id":"31","name_label":"Book",)"
      R"("play_url":"a/31.mp3","is_multichapter":"1","chapter_count":"2","chapters":[)"
      R"({"chapter_id":"1","audio_id":"31","chapter_name_label":"C1","audio_play_url":"a/31_1.mp3"},)"
      R"({"chapter_id":"2","audio_id":"31","chapter_name_label":"C2","audio_play_url":"a/31_2.mp3"}]}})";
  XmlRpcRequest request;
  request.setMethod("wenlo.getAudioInfo");
  engine->requestDidReceiveResponse(request, XmlRpcResponse(json));
  ASSERT_TRUE(engine->currentSong);
  EXPECT_TRUE(std::dynamic_pointer_cast<Chapter>(engine->currentSong));
  EXPECT_EQ(engine->currentSong->name, "C1");
  EXPECT_EQ(engine->songsData.size(), 2);
  EXPECT_EQ(badgeText(engine), "2");
  engine->nextSong();
  EXPECT_EQ(engine->currentSongIndex, 1);
  engine->prevSong();
  EXPECT_EQ(engine->currentSongIndex, 0);
}

// --- play modes ---------------------------------------------------------------

TEST_F(EngineTest, ModesAtBothEndsOfTheQueue) {
  struct Case {
    int mode;
    int size;
    int from;
    const char* step;  // "auto", "next", "prev"
    int expected;
  };
  const Case cases[] = {
      {0, 3, 2, "auto", 0}, {0, 3, 0, "auto", 1}, {0, 3, 2, "next", 0}, {0, 3, 0, "prev", 0},
      {0, 3, 2, "prev", 1}, {2, 3, 1, "auto", 1}, {2, 3, 2, "next", 0}, {2, 3, 0, "prev", 0},
      {1, 2, 1, "auto", 1}, {1, 1, 0, "auto", 0}, {1, 3, 2, "next", 0}, {1, 3, 0, "prev", 0},
  };
  for (const Case& c : cases) {
    QList<AudioPtr> list;
    for (int i = 0; i < c.size; ++i) list << story(100 + i);
    engine->timeMode = c.mode;
    engine->loadSceneAllSongs(list, list[c.from], -4);
    ASSERT_EQ(engine->currentSongIndex, c.from);
    if (QString(c.step) == "auto") engine->autoNextSong();
    if (QString(c.step) == "next") engine->nextSong();
    if (QString(c.step) == "prev") engine->prevSong();
    EXPECT_EQ(engine->currentSongIndex, c.expected) << "mode " << c.mode << " size " << c.size << " from "
                                                    << c.from << " " << c.step;
    EXPECT_EQ(engine->currentSong, engine->songsData[c.expected]);  // the queue's own entry
  }
}

TEST_F(EngineTest, RandomNeverRepeatsTheCurrentItemWithThreeOrMore) {
  QList<AudioPtr> list{story(1), story(2), story(3)};
  engine->timeMode = 1;
  engine->loadSceneAllSongs(list, list[0], -4);
  QSet<qint64> seen;
  for (int i = 0; i < 60; ++i) {
    const qint64 before = engine->currentSongIndex;
    engine->autoNextSong();
    EXPECT_NE(engine->currentSongIndex, before);
    seen << engine->currentSongIndex;
  }
  EXPECT_EQ(seen.size(), 3);
}

TEST_F(EngineTest, ChangingTheModeCyclesAndRecordsIt) {
  engine->changeTimeMode();
  engine->changeTimeMode();
  engine->changeTimeMode();
  EXPECT_EQ(engine->timeMode, 0);
  EXPECT_EQ(analyticsLabels("set_playmode"), (QStringList{"random", "single", "normal"}));
  EXPECT_EQ(messages, (QStringList{QString::fromUtf8("随机播放"), QString::fromUtf8("单曲循环"),
                                   QString::fromUtf8("顺序播放")}));
}

// --- the end of an item ----------------------------------------------------------

// The player's end and the progress tick can both see the end of one item:
// one step, also when the step loads nothing (the sleep count ran out).
TEST_F(EngineTest, OneEndGivesOneStep) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B"), story(3, "C")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(120);
  player()->reachEnd();  // the player first
  engine->updatePlayProgress();
  EXPECT_EQ(started, (QStringList{"A", "B"}));

  engine->changeTimeQuantityWithTapIndex(1);  // B is the last story
  ready(90);
  player()->current = 90;
  engine->updatePlayProgress();  // the tick first: the sleep count stops here
  EXPECT_FALSE(engine->isPlay);
  player()->reachEnd();  // then the player's own end of B
  EXPECT_EQ(started, (QStringList{"A", "B"}));
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(analyticsLabels("type_play_audio").size(), 2);
}

// News that reaches the engine after the next item was loaded belongs to the
// item before: a late end of it, or a progress tick that still reads its end
// position, takes no step for the new item, which plays on to its own end.
TEST_F(EngineTest, LateNewsOfTheItemBeforeTakesNoStep) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B"), story(3, "C")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(120);
  player()->current = 120;
  engine->updatePlayProgress();  // the tick sees the end of A first
  ASSERT_EQ(started, (QStringList{"A", "B"}));
  // Then the player's end of A, and a tick reading A's end position, before
  // B has loaded.
  emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackEnded, 0, QString());
  player()->current = 120;
  player()->durationValue = 120;
  engine->updatePlayProgress();
  EXPECT_EQ(started, (QStringList{"A", "B"}));
  // B itself plays to its end: one step.
  ready(90);
  player()->reachEnd();
  engine->updatePlayProgress();
  EXPECT_EQ(started, (QStringList{"A", "B", "C"}));
}

// News the player gives through an observer made for an earlier load of the
// same player is dropped, even when it arrives after a new load began.
TEST_F(EngineTest, ObserversOfAnEarlierLoadAreDropped) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B"), story(3, "C")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(60);
  ScriptedMoviePlayer* p = player();
  // The player's content changes behind the engine's back: its news is
  // about another content than the engine loaded.
  p->setContentURL(QUrl(QStringLiteral("http://127.0.0.1:9/other.mp3")));
  p->becomeReady(60);
  p->play();
  p->reachEnd();
  engine->updatePlayProgress();
  EXPECT_EQ(started, QStringList{"A"});
}

// The sleep count counts stories heard to their end: an item skipped for want
// of an address is not one of them.
TEST_F(EngineTest, SleepCountSkipsItemsThatDidNotPlay) {
  SongPtr broken = story(2, "B");
  broken->url.clear();
  QList<AudioPtr> list{story(1, "A"), broken, story(3, "C"), story(4, "D"), story(5, "E")};
  engine->loadSceneAllSongs(list, list[0], -4);
  engine->changeTimeQuantityWithTapIndex(2);  // 3首
  for (int i = 0; i < 10 && engine->isPlay; ++i) {
    ready(60);
    player()->reachEnd();
  }
  started.removeDuplicates();  // the step past B tells of C twice
  EXPECT_EQ(started, (QStringList{"A", "C", "D"}));
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(engine->timeQuantity, 0);
}

// After the sleep count stopped playback at an item's end, the user may play
// that item again; its next end steps on as usual.
TEST_F(EngineTest, ItemPlayedAgainAfterTheSleepStopStepsAtItsEnd) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  engine->changeTimeQuantityWithTapIndex(1);
  ready(60);
  player()->reachEnd();
  ASSERT_FALSE(engine->isPlay);
  ASSERT_EQ(engine->timeQuantity, 0);
  engine->playOrpause();
  ASSERT_TRUE(engine->isPlay);
  player()->current = 60;
  engine->updatePlayProgress();
  EXPECT_EQ(started, (QStringList{"A", "B"}));
  EXPECT_EQ(engine->currentSong->name, "B");
}

TEST_F(EngineTest, EndBeforeTheLastSecondAndErrorsDoNotStep) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready(100);
  player()->current = 50;
  emit player()->playbackDidFinish(MoviePlayer::FinishReasonPlaybackEnded, 0, QString());
  EXPECT_EQ(started, QStringList{"A"});
  engine->loadSceneAllSongs(list, list[0], -4);
  player()->failWith(MoviePlayer::ErrorNotConnectedToInternet);
  EXPECT_TRUE(messages.isEmpty());
  engine->loadSceneAllSongs(list, list[0], -4);
  player()->failWith(MoviePlayer::ErrorCannotDecodeContent);
  EXPECT_EQ(messages, QStringList{QString::fromUtf8("网络异常")});
}

TEST_F(EngineTest, ItemWithoutAddressIsSkipped) {
  SongPtr broken = story(1, "A");
  broken->url.clear();
  engine->loadSceneAllSongs({broken, story(2, "B")}, broken, -4);
  EXPECT_EQ(engine->currentSong->name, "B");
  EXPECT_TRUE(messages.contains(QString::fromUtf8("播放地址错误")));
}

// A queue in which no item has an address is tried once round, then the
// engine stops: it neither skips on for ever nor plays the item it held before.
TEST_F(EngineTest, QueueWithoutAnyAddressStopsAfterTryingEachItem) {
  engine->loadSceneAllSongs({story(9, "Z")}, story(9, "Z"), -4);
  ready(60);
  for (int mode : {0, 1, 2}) {
    engine->timeMode = mode;
    SongPtr a = story(1, "A"), b = story(2, "B");
    a->url.clear();
    b->url.clear();
    messages.clear();
    engine->loadSceneAllSongs({a, b}, a, -4);
    EXPECT_FALSE(engine->isPlay) << "mode " << mode;
    EXPECT_NE(player()->state, MoviePlayer::PlaybackStatePlaying) << "mode " << mode;
    EXPECT_TRUE(messages.contains(QString::fromUtf8("播放地址错误")));
  }
  SongPtr c = story(3, "C");
  c->url.clear();
  engine->loadSceneAllSongs({c}, c, -4);
  EXPECT_FALSE(engine->isPlay);
  // A playable queue afterwards plays as usual.
  engine->loadSceneAllSongs({story(4, "D")}, story(4, "D"), -4);
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(engine->currentSong->name, "D");
}

// Only the developer's --play gives the player local files: an item whose
// address is a local file, or of any scheme but http(s), is unplayable.
TEST_F(EngineTest, LocalAndOtherNonWebAddressesFromTheServerAreRefused) {
  const QString wav = writeToneWav(home.path() + "/dev.wav", 1.0);
  for (const QString& address : {QUrl::fromLocalFile(wav).toString(), QStringLiteral("FILE:///etc/passwd"),
                                 QStringLiteral("file:/etc/passwd"), QStringLiteral(" file:///etc/hosts"),
                                 QStringLiteral("smb://host/share/a.mp3")}) {
    messages.clear();
    SongPtr bad = story(1, "A");
    bad->url = address;
    engine->loadSceneAllSongs({bad, story(2, "B")}, bad, -4);
    EXPECT_TRUE(messages.contains(QString::fromUtf8("播放地址错误"))) << address.toStdString();
    EXPECT_EQ(engine->currentSong->name, "B") << address.toStdString();
    EXPECT_EQ(player()->url.scheme(), "http") << address.toStdString();
    // Restored at launch and played with the play button: refused as well.
    engine->loadSongInfo(bad);
    engine->stop();
    player()->setContentURL(QUrl());
    engine->playOrpause();
    EXPECT_FALSE(engine->isPlay) << address.toStdString();
    EXPECT_FALSE(player()->url.isLocalFile()) << address.toStdString();
  }
  // A relative address made absolute with a local server base is refused too.
  UserDefaults::standard().setString("file:///", QivConfigUtil::kServerFile);
  SongPtr relative = story(3, "C");
  relative->url = "etc/passwd";
  engine->loadSceneAllSongs({relative}, relative, -4);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(player()->url.isLocalFile());
  UserDefaults::standard().setString("", QivConfigUtil::kServerFile);

  // The developer's option plays its files.
  ASSERT_TRUE(PlayCommandLine::apply({"wenlo", "--play", wav}, nullptr));
  EXPECT_EQ(player()->url, QUrl::fromLocalFile(wav));
  EXPECT_TRUE(engine->isPlay);
}

// --- manual and automatic pauses ----------------------------------------------------

TEST_F(EngineTest, UserPauseIsNotUndoneButAnAutomaticOneIs) {
  engine->loadSceneAllSongs({story(1)}, story(1), -4);
  ready();
  engine->pause();
  EXPECT_TRUE(engine->isManualPause);
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
  EXPECT_EQ(player()->state, MoviePlayer::PlaybackStatePaused);
  engine->play();
  player()->setState(MoviePlayer::PlaybackStateInterrupted);  // the system paused it
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(engine->isManualPause);
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
  EXPECT_TRUE(engine->isPlay);

  // Headphones out: a user's pause; in: nothing but the notification.
  int volumeNotes = 0;
  NotificationCenter::defaultCenter().addObserver(engine, Notifications::changeVolumePhone, [&](const Notification&) { ++volumeNotes; });
  AudioSession::sharedInstance()->reportRouteChange(AudioSession::RouteChangeReasonOldDeviceUnavailable);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_TRUE(engine->isManualPause);
  AudioSession::sharedInstance()->reportRouteChange(AudioSession::RouteChangeReasonNewDeviceAvailable);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(volumeNotes, 2);
}

// Refused plays leave the engine paused with the play picture.
TEST_F(EngineTest, RefusedPlayDoesNotClaimToPlay) {
  engine->loadSceneAllSongs({story(1)}, story(1), -4);
  engine->pause();
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  engine->playOrpause();
  EXPECT_FALSE(engine->isPlay);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWWAN);
  UserDefaults::standard().setString("1", "wifiOnly");
  engine->playOrpause();
  EXPECT_FALSE(engine->isPlay);
  UserDefaults::standard().setString("0", "wifiOnly");
  engine->playOrpause();
  EXPECT_TRUE(engine->isPlay);
  engine->playOrpause();
  EXPECT_FALSE(engine->isPlay);
}

// --- sleep timer -------------------------------------------------------------------------

TEST_F(EngineTest, SleepAfterAnumberOfStories) {
  for (const auto& [row, stories] : {std::pair{1, 1}, {2, 3}, {3, 5}, {4, 10}}) {
    started.clear();
    QList<AudioPtr> list;
    for (int i = 0; i < 12; ++i) list << story(200 + i);
    engine->loadSceneAllSongs(list, list[0], -4);
    engine->changeTimeQuantityWithTapIndex(row);
    // A user's step does not count.
    engine->nextSong();
    engine->prevSong();
    const int userSteps = started.size();
    for (int i = 0; i < 20 && engine->isPlay; ++i) {
      ready(60);
      player()->reachEnd();
    }
    EXPECT_EQ(started.size() - userSteps, stories - 1) << "row " << row;
    EXPECT_FALSE(engine->isPlay);
    EXPECT_EQ(engine->timeQuantity, 0);
    EXPECT_EQ(engine->songPlayPanelView->timeQuantityButton->titleForState(0), QString::fromUtf8("一直放"));
  }
}

TEST_F(EngineTest, SleepCountdownByMinutes) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready();
  Button* title = engine->songPlayPanelView->timeQuantityButton;
  engine->changeTimeQuantityWithTapIndex(5);
  EXPECT_EQ(title->titleForState(0), QString::fromUtf8("还剩10分钟"));
  EXPECT_NE(engine->timingTimer, nullptr);
  Clock::advance(10 * 1000);
  engine->updateTimingTipsLabel();
  EXPECT_EQ(title->titleForState(0), QString::fromUtf8("还剩10分钟"));
  Clock::advance(540 * 1000);  // 50 s left
  engine->updateTimingTipsLabel();
  EXPECT_EQ(title->titleForState(0), QString::fromUtf8("还剩1分钟"));
  Clock::advance(50 * 1000);
  engine->updateTimingTipsLabel();
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(engine->isManualPause);
  EXPECT_EQ(engine->timingTimer, nullptr);
  EXPECT_EQ(title->titleForState(0), QString::fromUtf8("一直放"));
  // Buffering never undoes that pause.
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
  player()->setLoad(MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled);
  player()->setLoad(MoviePlayer::LoadStateStalled);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(player()->state, MoviePlayer::PlaybackStatePaused);
  EXPECT_EQ(engine->currentSong->name, "A");

  // A step after the time has passed stops instead of going on.
  engine->play();
  engine->changeTimeQuantityWithTapIndex(6);
  Clock::advance(1201 * 1000);
  engine->nextSong();
  EXPECT_EQ(engine->currentSong->name, "A");
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(engine->timeQuantity, 0);
  EXPECT_EQ(analyticsLabels("set_playtime"), (QStringList{"10min", "20min"}));
}

// --- load time-out ------------------------------------------------------------------------

TEST_F(EngineTest, LoadTimesOutAfterThirtySeconds) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  engine->loadSceneAllSongs({story(1)}, story(1), -4);
  Clock::advance(29 * 1000);
  engine->updatePlayProgress();
  EXPECT_TRUE(alerts.isEmpty());
  Clock::advance(2 * 1000);
  engine->updatePlayProgress();
  EXPECT_EQ(alerts, QStringList{QString::fromUtf8("播放失败")});
  EXPECT_TRUE(player()->url.isEmpty());
  EXPECT_FALSE(engine->isPlay);
  EXPECT_EQ(analyticsLabels("play_host_timeout"), QStringList{"127.0.0.1"});
  EXPECT_EQ(analyticsLabels("audio_loadingtime"), QStringList{"10.0~n"});
  EXPECT_EQ(engine->songsData.size(), 1);  // the queue stays
}

TEST_F(EngineTest, MediaKnownInTwoSecondsEndsTheTimeOutWatch) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  engine->loadSceneAllSongs({story(1)}, story(1), -4);
  Clock::advance(2200);
  ready();
  EXPECT_EQ(analyticsLabels("audio_loadingtime"), QStringList{"2.0~2.5"});
  Clock::advance(40 * 1000);
  engine->updatePlayProgress();
  EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(EngineTest, TimeTextsAndLoadingLabels) {
  EXPECT_EQ(SongViewController::timeText(65.9), "1:05");
  EXPECT_EQ(SongViewController::timeText(125.4), "2:05");
  EXPECT_EQ(SongViewController::timeText(9), "0:09");
  EXPECT_EQ(SongViewController::timeText(600), "10:00");
  EXPECT_EQ(SongViewController::loadingTimeLabel(0.49), "0.0~0.5");
  EXPECT_EQ(SongViewController::loadingTimeLabel(3.5), "3.0~4.0");
  EXPECT_EQ(SongViewController::loadingTimeLabel(9.99), "9.0~10.0");
  EXPECT_EQ(SongViewController::loadingTimeLabel(10), "10.0~n");
}

// --- chapter positions and recently played -----------------------------------------------

TEST_F(EngineTest, ChapterPositionSavedAndRestoredByFraction) {
  SongPtr b = book(2, 5);
  QList<AudioPtr> list{b};
  for (const ChapterPtr& c : b->chapterSongs) list << c;
  engine->loadSceneAllSongs(list, b->chapterSongs[1], -4);
  ready(200);
  player()->current = 80;
  engine->updatePlayProgress();  // the slider shows 0.4
  engine->loadSceneAllSongs({story(9)}, story(9), -4);  // leaving chapter 2
  SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(2);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->chapterIndex, 2);
  EXPECT_FLOAT_EQ(saved->progress, 0.4f);

  engine->loadSceneAllSongs(list, b, -4);
  EXPECT_EQ(engine->currentSong->name, "B2-2");
  player()->seeks.clear();
  ready(300);
  ASSERT_FALSE(player()->seeks.isEmpty());
  EXPECT_NEAR(player()->seeks.last(), 120.0, 0.001);  // 40 % of the new duration
  // Another chapter starts at its beginning.
  engine->nextSong();
  player()->seeks.clear();
  ready(300);
  EXPECT_TRUE(player()->seeks.isEmpty());
}

TEST_F(EngineTest, LastChapterLeftInItsFinalSecondsForgetsThePosition) {
  SongPtr b = book(2, 5);
  QList<AudioPtr> list{b};
  for (const ChapterPtr& c : b->chapterSongs) list << c;
  engine->loadSceneAllSongs(list, b->chapterSongs[4], -4);
  ready(300.4);
  player()->current = 297.9;  // 300 - 297 = 3: kept
  engine->saveCurrentSongPlayProgress();
  ASSERT_TRUE(QivDBUtil::getPlayProgressForSong(2));
  player()->current = 298.0;  // 300 - 298 = 2: finished
  engine->saveCurrentSongPlayProgress();
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(2));
  // Single stories never get a record.
  engine->loadSceneAllSongs({story(7)}, story(7), -4);
  engine->loadSceneAllSongs({story(8)}, story(8), -4);
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(7));
}

// The three-second rule needs the chapter's length: the last chapter left
// before its length is known does not finish the story.
TEST_F(EngineTest, LastChapterLeftBeforeItsLengthIsKnownDoesNotFinishTheStory) {
  SongPtr b = book(2, 3);
  QivDBUtil::savePlayProgressForSong(2, 2, 0.4f);
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]}, b->chapterSongs[2], -4);
  ASSERT_EQ(player()->duration(), 0);
  EXPECT_FALSE(engine->isFinishLastChapter(std::dynamic_pointer_cast<Chapter>(engine->currentSong)));
  engine->loadSceneAllSongs({story(9)}, story(9), -4);
  EXPECT_TRUE(QivDBUtil::getPlayProgressForSong(2));
}

// Leaving a chapter saves its place only when it has played (its media known
// and its time read from the player): one still loading, or stopped by the
// sleep count or the load time-out, leaves the story's record as it was.
TEST_F(EngineTest, LeavingAChapterThatIsNotInPlayKeepsTheRecord) {
  struct Case {
    const char* name;
    std::function<void(const SongPtr&, const QList<AudioPtr>&)> bring;
  };
  const Case cases[] = {
      {"still loading", [&](const SongPtr& b, const QList<AudioPtr>& list) { engine->loadSceneAllSongs(list, b, -4); }},
      {"stopped by the sleep count",
       [&](const SongPtr& b, const QList<AudioPtr>& list) {
         engine->loadSceneAllSongs(list, b->chapterSongs[0], -4);
         engine->changeTimeQuantityWithTapIndex(1);
         ready(60);
         player()->current = 30;
         engine->updatePlayProgress();
         player()->reachEnd();  // chapter 1 done, and the count with it
         ASSERT_FALSE(engine->isPlay);
       }},
      {"stopped by the load time-out",
       [&](const SongPtr& b, const QList<AudioPtr>& list) {
         Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
         engine->loadSceneAllSongs(list, b, -4);
         Clock::advance(31 * 1000);
         engine->updatePlayProgress();
         ASSERT_FALSE(alerts.isEmpty());
         Clock::reset();
       }},
  };
  qint64 id = 20;
  for (const Case& c : cases) {
    SongPtr b = book(++id, 3);
    const QList<AudioPtr> list{b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]};
    QivDBUtil::savePlayProgressForSong(id, 2, 0.4f);
    c.bring(b, list);
    SongPlayProgressPtr before = QivDBUtil::getPlayProgressForSong(id);
    ASSERT_TRUE(before) << c.name;
    engine->loadSceneAllSongs({story(9)}, story(9), -4);  // another story from a list
    SongPlayProgressPtr after = QivDBUtil::getPlayProgressForSong(id);
    ASSERT_TRUE(after) << c.name;
    EXPECT_EQ(after->chapterIndex, before->chapterIndex) << c.name;
    EXPECT_FLOAT_EQ(after->progress, before->progress) << c.name;
  }
}

// Carrying on listening: the chapter restored at launch has not played, so
// tapping its book in a list starts it where it was left.
TEST_F(EngineTest, RecordOfTheChapterRestoredAtLaunchSurvivesTappingTheBook) {
  {
    SongPtr b = book(2, 3);
    engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]}, b->chapterSongs[1], -4);
    ready(100);
    player()->current = 40;
    engine->updatePlayProgress();
    AppLifecycle::shared()->enterBackground();  // the user leaves the app and quits
    AppLifecycle::shared()->enterForeground();
    Dispatch::waitForGlobal();
  }
  delete engine;
  AppDelegate::resetShared();
  engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();  // the restore at launch
  ASSERT_TRUE(engine->currentSong);
  ASSERT_EQ(engine->currentSong->name, "B2-2");
  SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(2);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->chapterIndex, 2);

  SongPtr b = book(2, 3);  // the book as a store list gives it
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]}, b, -4);
  EXPECT_EQ(engine->currentSong->name, "B2-2");
  saved = QivDBUtil::getPlayProgressForSong(2);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->chapterIndex, 2);
  EXPECT_FLOAT_EQ(saved->progress, 0.4f);
  player()->seeks.clear();
  ready(100);
  ASSERT_FALSE(player()->seeks.isEmpty());
  EXPECT_NEAR(player()->seeks.last(), 40.0, 0.001);
}

// The playing chapter's position survives going to the background.
TEST_F(EngineTest, PositionSavedWhenTheAppGoesToTheBackground) {
  SongPtr b = book(3, 3);
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]}, b->chapterSongs[2], -4);
  ready(100);
  player()->current = 25;
  engine->updatePlayProgress();
  AppLifecycle::shared()->enterBackground();
  SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(3);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->chapterIndex, 3);
  EXPECT_FLOAT_EQ(saved->progress, 0.25f);
  AppLifecycle::shared()->enterForeground();
}

// Leaving the app saves the chapter in play only: a chapter restored at
// launch and not played, or one stopped, keeps the record it had when it was
// left (or its lack of one, once the story was finished).
TEST_F(EngineTest, LeavingTheAppSavesOnlyAChapterInPlay) {
  SongPtr b = book(3, 3);
  QivDBUtil::savePlayProgressForSong(3, 2, 0.4f);
  engine->loadSongInfo(b->chapterSongs[1]);
  engine->stop();
  AppLifecycle::shared()->enterBackground();
  AppLifecycle::shared()->enterForeground();
  SongPlayProgressPtr saved = QivDBUtil::getPlayProgressForSong(3);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->chapterIndex, 2);
  EXPECT_FLOAT_EQ(saved->progress, 0.4f);
  // Pressing play then resumes there.
  engine->playOrpause();
  player()->seeks.clear();
  ready(100);
  ASSERT_FALSE(player()->seeks.isEmpty());
  EXPECT_NEAR(player()->seeks.last(), 40.0, 0.001);

  // The last chapter played to its end finishes the story; the sleep count
  // stops the engine there, and leaving the app brings no record back.
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], b->chapterSongs[2]}, b->chapterSongs[2], -4);
  engine->changeTimeQuantityWithTapIndex(1);
  ready(60);
  player()->reachEnd();
  ASSERT_FALSE(engine->isPlay);
  ASSERT_FALSE(QivDBUtil::getPlayProgressForSong(3));
  AppLifecycle::shared()->enterBackground();
  AppLifecycle::shared()->enterForeground();
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(3));
}

TEST_F(EngineTest, RecentlyPlayedLinksTheStory) {
  SongPtr b = book(4, 2);
  SongPtr s = story(5, "S");
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1], s}, b, -4);
  engine->nextSong();
  engine->nextSong();
  Dispatch::waitForGlobal();
  EXPECT_TRUE(QivDBUtil::isSong(4, -3));  // the book, for its chapters
  EXPECT_TRUE(QivDBUtil::isSong(5, -3));
  EXPECT_FALSE(QivDBUtil::isSong(401, -3));
}

// --- now-playing information and remote commands -----------------------------------------

TEST_F(EngineTest, RemoteCommandsMeanWhatTheySay) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B"), story(3, "C")};
  engine->loadSceneAllSongs(list, list[0], -4);
  ready();
  RemoteCommands* remote = RemoteCommands::shared();
  remote->beginReceivingRemoteControlEvents();
  remote->send(RemoteCommands::RemoteControlPlay);  // already playing: stays
  EXPECT_TRUE(engine->isPlay);
  remote->send(RemoteCommands::RemoteControlPause);
  EXPECT_FALSE(engine->isPlay);
  remote->send(RemoteCommands::RemoteControlPause);  // already paused: stays
  EXPECT_FALSE(engine->isPlay);
  remote->send(RemoteCommands::RemoteControlPlay);
  EXPECT_TRUE(engine->isPlay);
  remote->send(RemoteCommands::RemoteControlTogglePlayPause);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_FALSE(NowPlayingCenter::defaultCenter()->nowPlayingInfo().contains(NowPlayingCenter::PlaybackRate));
  remote->send(RemoteCommands::RemoteControlTogglePlayPause);
  EXPECT_TRUE(engine->isPlay);
  remote->send(RemoteCommands::RemoteControlNextTrack);
  EXPECT_EQ(engine->currentSong->name, "B");
  EXPECT_TRUE(engine->isPlay);  // a step does not toggle
  remote->send(RemoteCommands::RemoteControlPreviousTrack);
  EXPECT_EQ(engine->currentSong->name, "A");
  EXPECT_TRUE(engine->isPlay);
  remote->endReceivingRemoteControlEvents();
}

TEST_F(EngineTest, NowPlayingInformationFollowsTheItem) {
  SongPtr s = story(1, QString::fromUtf8("小熊"));
  s->author.clear();
  engine->loadSceneAllSongs({s}, s, -4);
  QVariantMap info = NowPlayingCenter::defaultCenter()->nowPlayingInfo();
  EXPECT_EQ(info.value(NowPlayingCenter::AlbumTitle).toString(), QString::fromUtf8("小熊"));
  EXPECT_EQ(info.value(NowPlayingCenter::Artist).toString(), "");
  EXPECT_EQ(info.value(NowPlayingCenter::PlaybackDuration).toLongLong(), 0);
  EXPECT_FALSE(info.contains(NowPlayingCenter::Artwork));  // no cover in the cache
  ready(125.4);
  info = NowPlayingCenter::defaultCenter()->nowPlayingInfo();
  EXPECT_EQ(info.value(NowPlayingCenter::PlaybackDuration).toLongLong(), 125);
  EXPECT_EQ(NowPlayingCenter::defaultCenter()->status(), NowPlayingCenter::StatusPlaying);
}

// A restored queue plays on the first press, also from a remote toggle.
TEST_F(EngineTest, RestoredQueuePlaysOnTheFirstToggle) {
  QList<AudioPtr> list{story(1, "A"), story(2, "B")};
  engine->loadSceneAllSongs(list, list[1], -4);
  Dispatch::waitForGlobal();
  delete engine;
  AppDelegate::resetShared();
  engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();
  ASSERT_TRUE(engine->currentSong);
  EXPECT_EQ(engine->currentSong->name, "B");
  EXPECT_EQ(engine->currentSongIndex, 1);
  EXPECT_EQ(engine->songPlayPanelView->songName->text(), "B");
  EXPECT_EQ(engine->songPlayPanelView->playingTime->text(), "0:00/0:00");
  EXPECT_FALSE(engine->isPlay);
  EXPECT_TRUE(player()->url.isEmpty());
  engine->remoteControlReceivedWithEvent(RemoteCommands::RemoteControlTogglePlayPause);
  EXPECT_TRUE(engine->isPlay);
  EXPECT_EQ(player()->url.toString(), list[1]->url);
}

// --- slider ---------------------------------------------------------------------------------

TEST_F(EngineTest, SliderTapTogglesAndAHoldSeeks) {
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  engine->loadSceneAllSongs({story(1)}, story(1), -4);
  ready(200);
  Slider* slider = engine->songPlayPanelView->progressView;
  // A finger: down where the thumb is, moved, up after ms milliseconds.
  auto touch = [&](float from, float to, int ms) {
    slider->setValue(from);
    slider->onTouchDown(slider);
    Clock::advance(ms);
    slider->setValue(to);
    slider->onValueChanged(slider);
    slider->onTouchUp(slider);
  };
  player()->seeks.clear();
  touch(0.2f, 0.2f, 50);  // a tap: pause
  EXPECT_FALSE(engine->isPlay);
  EXPECT_TRUE(player()->seeks.isEmpty());
  touch(0.2f, 0.7f, 350);  // held: seek
  EXPECT_NEAR(player()->seeks.last(), 140.0, 0.001);
  touch(0.2f, 0.26f, 100);  // short but moved 0.06: seek
  EXPECT_NEAR(player()->seeks.last(), 52.0, 0.01);
  const int seeks = player()->seeks.size();
  touch(0.2f, 0.24f, 100);  // moved 0.04: a tap
  EXPECT_EQ(player()->seeks.size(), seeks);
}

// --- story texts ------------------------------------------------------------------------------

namespace {
XmlRpcRequest textRequest(const QVariantMap& params) {
  XmlRpcRequest request;
  request.setMethod("wenlo.getAudioTextContent", QString::fromLatin1(
                                                     QJsonDocument(QJsonObject::fromVariantMap(params)).toJson().toBase64()));
  return request;
}
}  // namespace

TEST_F(EngineTest, CachedTextIsShownWithoutAsking) {
  SongPtr b = book(12, 3);
  ChapterPtr third = b->chapterSongs[2];
  third->songId = "12_3";
  third->hasLyrics = true;
  SongViewController::saveLyrics(QString::fromUtf8("[00:01.00]你好"), "12_3");
  EXPECT_TRUE(QFile::exists(QivFileUtil::lyricPathWithName("12_3")));
  QStringList texts;
  int loading = 0;
  QObject::connect(engine, &SongViewController::lyricsTextReady, engine,
                   [&](const AudioPtr&, const QString& t) { texts << t; });
  QObject::connect(engine, &SongViewController::lyricsLoading, engine, [&] { ++loading; });
  engine->loadSceneAllSongs({b, third}, third, -4);
  EXPECT_EQ(texts, QStringList{QString::fromUtf8("[00:01.00]你好")});
  EXPECT_EQ(engine->currentSong->lyrics, QString::fromUtf8("[00:01.00]你好"));
  EXPECT_EQ(loading, 0);
  EXPECT_FALSE(engine->songPlayPanelView->lyric->isHidden());

  // Offline, without a cached text: no request.
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  SongPtr s = story(13);
  s->hasLyrics = true;
  engine->loadSceneAllSongs({s}, s, -4);
  EXPECT_EQ(loading, 0);
  EXPECT_TRUE(analyticsLabels("load_lyric").isEmpty());
}

TEST_F(EngineTest, ServerTextsAreShownForTheirItemAndCached) {
  SongPtr s = story(21), other = story(22);
  engine->loadSceneAllSongs({s, other}, s, -4);
  QStringList shown;
  QObject::connect(engine, &SongViewController::lyricsTextReady, engine,
                   [&](const AudioPtr&, const QString& t) { shown << t; });
  auto answer = [&](const QVariantMap& params, const QByteArray& json) {
    engine->requestDidReceiveResponse(textRequest(params), XmlRpcResponse(json));
  };
  answer({{"audio_id", "21"}}, R"({"retcode":0,"audio_content":"from the server"})");
  EXPECT_EQ(shown, QStringList{"from the server"});
  EXPECT_EQ(engine->currentSong->lyrics, "from the server");
  EXPECT_EQ(SongViewController::readObjectsFromFileNamed("21"), "from the server");
  // An answer for an item the user left is kept, not shown.
  answer({{"audio_id", "22"}}, R"({"retcode":0,"audio_content":"later"})");
  EXPECT_EQ(shown.size(), 1);
  EXPECT_EQ(SongViewController::readObjectsFromFileNamed("22"), "later");
  // Null: "empty"; an empty text: shown, "success", no file.
  answer({{"audio_id", "21"}}, R"({"retcode":0,"audio_content":null})");
  answer({{"audio_id", "23"}}, R"({"retcode":0,"audio_content":""})");
  EXPECT_FALSE(QFile::exists(QivFileUtil::lyricPathWithName("23")));
  EXPECT_EQ(analyticsLabels("load_lyric"), (QStringList{"success", "success", "empty", "success"}));
  // A chapter's answer is told apart by its story and chapter ids.
  SongPtr b = book(30, 2);
  engine->loadSceneAllSongs({b, b->chapterSongs[0], b->chapterSongs[1]}, b->chapterSongs[1], -4);
  answer({{"audio_id", "30"}, {"chapter_id", "3002"}}, R"({"retcode":0,"audio_content":"chapter text"})");
  EXPECT_EQ(shown.last(), "chapter text");
  EXPECT_EQ(SongViewController::readObjectsFromFileNamed("30_3002"), "chapter text");

  // A failed request for an item that has its text leaves the view alone.
  int failed = 0;
  QObject::connect(engine, &SongViewController::lyricsFailed, engine, [&] { ++failed; });
  engine->requestDidFailWithError(textRequest({{"audio_id", "30"}}), NetworkError::timedOut());
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(analyticsLabels("load_lyric").last(), "failed");
}

// The first-time hint of a text covers the screen once per installation; a
// tap anywhere on it, or Escape, takes it away (tap and key go through the
// window and its scaling stage).
TEST_F(EngineTest, FirstTextHintShowsOnceAndGoesOnATapAnywhereOrEscape) {
  Window::setStartScale(0.75);
  Window root;
  Window::setStartScale(0);
  root.show();
  root.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
  AppDelegate::shared()->window = &root;
  SongPtr s = story(41);
  s->hasLyrics = true;
  s->lyrics = "text";
  struct Case {
    const char* how;
    QPointF tap;  // where in the hint; none: Escape
  };
  for (const Case& c : {Case{"a tap in the middle", {500, 300}}, Case{"a tap in its corner", {100, 650}},
                        Case{"Escape", {-1, -1}}}) {
    SCOPED_TRACE(c.how);
    UserDefaults::standard().removeObjectForKey("songHasLyric_read");
    engine->loadSceneAllSongs({s}, s, -4);
    ASSERT_TRUE(engine->lyricFirstShow);
    EXPECT_TRUE(UserDefaults::standard().boolForKey("songHasLyric_read"));
    QPointer<QWidget> hint = engine->lyricFirstShow.data();
    if (c.tap.x() >= 0) UserInput::clickAt(hint, c.tap);
    else UserInput::key(&root, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !engine->lyricFirstShow && (hint.isNull() || !hint->isVisible()); }, 2000));
  }
  engine->loadSceneAllSongs({s}, s, -4);
  EXPECT_FALSE(engine->lyricFirstShow);  // once per installation
  AppDelegate::shared()->window = nullptr;
}
