// An app at rest runs no repeating timer: not the engine's (buffer bar,
// progress, sleep countdown) while nothing plays, not those of screens out
// of sight (the banners in the background). Started as a later start with
// the real media player and a queue saved by an earlier session.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "MinePaneFixture.h"
#include "ToneWav.h"
#include "UserInput.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/StoreController.h"
#include "catalog/StoreViewController.h"
#include "model/Song.h"
#include "platform/AppLifecycle.h"
#include "platform/Archiver.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "player/DDPlayerProgressView.h"
#include "player/PlayViewController.h"
#include "player/SongLyricsView.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {

QString describe(const QObject* o) {
  QStringList path;
  for (const QObject* p = o; p && path.size() < 4; p = p->parent())
    path << QStringLiteral("%1(%2)").arg(QString::fromLatin1(p->metaObject()->className()), p->objectName());
  return path.join(QStringLiteral(" < "));
}

// Every object reachable from the application, the hub and the windows.
QList<QObject*> everyObject() {
  QList<QObject*> roots{qApp, AppDelegate::shared(), AppLifecycle::shared()};
  for (QWidget* w : QApplication::topLevelWidgets()) roots << w;
  QSet<QObject*> seen;
  QList<QObject*> out;
  while (!roots.isEmpty()) {
    QObject* o = roots.takeLast();
    if (!o || seen.contains(o)) continue;
    seen.insert(o);
    out << o;
    for (QObject* child : o->children()) roots << child;
  }
  return out;
}

// Repeating QTimers running on the main thread.
QStringList repeatingTimers() {
  QStringList found;
  for (QObject* o : everyObject()) {
    auto* t = qobject_cast<QTimer*>(o);
    if (t && t->thread() == qApp->thread() && t->isActive() && !t->isSingleShot())
      found << QStringLiteral("%1 every %2 ms").arg(describe(t)).arg(t->interval());
  }
  return found;
}

// Objects of the main thread that timer events of any kind (QTimer, a
// blinking cursor, an animation) wake twice or more within ms.
QStringList wokenRepeatedly(int ms = 1300) {
  struct Count : QObject {
    QHash<QObject*, int> wakes;
    QHash<QObject*, QString> names;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Timer) {
        if (!wakes.contains(o)) {
          QString name = describe(o);
          if (auto* t = qobject_cast<QTimer*>(o)) name += QStringLiteral(" every %1 ms").arg(t->interval());
          names.insert(o, name);
        }
        ++wakes[o];
      }
      return false;
    }
  } count;
  qApp->installEventFilter(&count);
  QTest::qWait(ms);
  qApp->removeEventFilter(&count);
  // What the app's objects own, and the toolkit's animation driver (the
  // app's slides and fades); not the media framework's own parentless timers.
  const QList<QObject*> apps = everyObject();
  QStringList found;
  for (auto it = count.wakes.cbegin(); it != count.wakes.cend(); ++it)
    if (!apps.contains(it.key()) && !count.names.value(it.key()).startsWith(QLatin1String("QDefaultAnimationDriver")))
      continue;
    else
    // The banners' slide is what they show while they move on (it ends by itself).
    if (it.value() >= 2 && !count.names.value(it.key()).contains(QLatin1String("Carousel(adShowView)")))
      found << QStringLiteral("%1 x%2").arg(count.names.value(it.key())).arg(it.value());
  return found;
}

class RestingTimersTest : public MinePaneTest {
 protected:
  void SetUp() override {
    MinePaneTest::SetUp();
    markLaterStartWithoutJingleOrGate();
    MoviePlayer::setFactory({});                     // the platform's player
  }
  void TearDown() override {
    if (AppDelegate::shared()->window) AppDelegate::shared()->window->showNormal();
    AppLifecycle::shared()->enterForeground();
    if (SongViewController* e = AppDelegate::shared()->songVC) e->stop();
    MinePaneTest::TearDown();
  }

  // A later start after a session that played `seconds` of a stream: its
  // queue was saved, and comes back paused on the store front.
  AppDelegate* startAfterASessionThatPlayed(const QString& url, const QByteArray& downloaded = {},
                                            const QString& timedText = {}) {
    if (!timedText.isEmpty()) {
      // A song whose timed lines were fetched by the earlier session.
      const QString path = QivFileUtil::lyricPathWithName(QStringLiteral("701"));
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(timedText.toUtf8()) > 0);
      UserDefaults::standard().setBool(true, QStringLiteral("songHasLyric_read"));  // its hint was seen
    }
    if (!downloaded.isEmpty()) {
      const QString path = QivFileUtil::filePathAtSong(QStringLiteral("701"));
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile f(path);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(downloaded) == downloaded.size());
    }
    auto s = std::make_shared<Song>();
    s->sid = 701;
    s->songId = QStringLiteral("701");
    s->name = QStringLiteral("小熊过河");
    s->url = url;
    s->hasLyrics = !timedText.isEmpty();
    EXPECT_TRUE(Archiver::archiveRootObject(
        QVariantMap{{"playingsong", s->encodeWithCoder()}, {"playlist", Audio::encodeList({s})}},
        AppDelegate::getDocumentDirectory() + "/playlist.tmp"));
    AppDelegate* hub = app();
    EXPECT_TRUE(hub->didFinishLaunchingWithOptions());
    hub->watchLifecycle();  // as the program does
    // A new program starts in the foreground (an earlier test's window,
    // gone, left the shared lifecycle in the background).
    AppLifecycle::shared()->enterForeground();
    EXPECT_TRUE(waitUntil(
        [&] { return hub->homeVC && hub->homeVC->isViewLoaded() && hub->homeVC->view()->isVisible(); }, 15000));
    EXPECT_TRUE(hub->songVC && hub->songVC->currentSong);
    QTest::qWait(300);  // the store front's first answers
    return hub;
  }
  static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  static bool playing(SongViewController* e) {
    return e->player && e->player->playbackState() == MoviePlayer::PlaybackStatePlaying &&
           e->player->currentPlaybackTime() > 0.3;
  }
};

}  // namespace

// The states an app rests in, one after another in one session: none of
// them runs a repeating timer, of any kind, on the main thread.
TEST_F(RestingTimersTest, NoRepeatingTimerRunsInAnyStateOfRest) {
  // The story's file was downloaded: the real player plays it from disk.
  AppDelegate* hub = startAfterASessionThatPlayed(QStringLiteral("http://127.0.0.1:9/701.wav"), toneWavBytes(2.0));
  SongViewController* engine = hub->songVC;
  HeadViewController* head = hub->headVC;
  ASSERT_TRUE(engine && head && head->moreStoriesViewController);
  ASSERT_EQ(head->selectedTab(), QStringLiteral("moreStories"));
  // Only the banners move on the store front, every 7 s.
  auto onlyTheBanners = [&](const char* state) {
    QStringList timers = repeatingTimers();
    const qsizetype banners = timers.indexOf(QRegularExpression(QStringLiteral(
        "^QTimer\\(autoScrollADTimer\\) < .*MoreStoriesViewController.* every 7000 ms$")));
    EXPECT_GE(banners, 0) << state << ": the banners do not move on";
    if (banners >= 0) timers.removeAt(banners);
    EXPECT_TRUE(timers.isEmpty()) << state << ": " << timers.join(QStringLiteral("; ")).toStdString();
    const QStringList woken = wokenRepeatedly();
    EXPECT_TRUE(woken.isEmpty()) << state << ": " << woken.join(QStringLiteral("; ")).toStdString();
  };

  onlyTheBanners("restored");

  // Played, then paused with the panel's button.
  SongPlayPanelView* panel = engine->songPlayPanelView;
  tap(panel->playButton);
  ASSERT_TRUE(waitUntil([&] { return playing(engine); }, 15000));
  EXPECT_TRUE(engine->updatePlayBackRateTimer && engine->updatePlayBackRateTimer->isActive());
  tap(panel->playButton);
  ASSERT_TRUE(waitUntil([&] { return engine->player->playbackState() == MoviePlayer::PlaybackStatePaused; }, 5000));
  onlyTheBanners("paused");

  // Played on, then stopped (as a load that took too long is stopped).
  tap(panel->playButton);
  ASSERT_TRUE(waitUntil([&] { return playing(engine); }, 15000));
  engine->stop();
  onlyTheBanners("stopped");

  // Played to its end with the sleep timer at one story: playback ends.
  engine->changeTimeQuantityWithTapIndex(1);
  tap(panel->playButton);
  ASSERT_TRUE(waitUntil([&] { return playing(engine); }, 15000));
  ASSERT_TRUE(waitUntil([&] { return !engine->isPlay && engine->timeQuantity == 0; }, 15000));
  onlyTheBanners("ended");

  // In the background (the window minimised), with the sleep timer counting
  // minutes: nothing repeats, not even the banners; the countdown waits for
  // its end alone, and comes back to the button on return.
  engine->changeTimeQuantityWithTapIndex(5);
  ASSERT_TRUE(engine->timingTimer && engine->timingTimer->isActive());
  hub->window->showMinimized();
  ASSERT_EQ(AppLifecycle::shared()->state(), AppLifecycle::State::Background);
  EXPECT_EQ(repeatingTimers().join(QStringLiteral("; ")), QString()) << "background";
  EXPECT_EQ(wokenRepeatedly().join(QStringLiteral("; ")), QString()) << "background";
  hub->window->showNormal();
  ASSERT_EQ(AppLifecycle::shared()->state(), AppLifecycle::State::Active);
  EXPECT_TRUE(engine->timingTimer && engine->timingTimer->isActive());
  EXPECT_TRUE(head->moreStoriesViewController->autoScrollADTimer->isActive());
  engine->changeTimeQuantityWithTapIndex(0);
}

// The search page used (its field tapped, a word typed, searched or not),
// then the store front chosen in the head bar: no cursor blinks behind the
// store front (the field knows it lost the keyboard, on the window's stage).
TEST_F(RestingTimersTest, NoCursorBlinksBehindTheStoreFrontAfterTheSearchPage) {
  // On its stage, as the app shows its window.
  Window::setStartScale(0.75);
  AppDelegate* hub = startAfterASessionThatPlayed(QStringLiteral("http://127.0.0.1:9/701.mp3"));
  Window::setStartScale(0);
  ASSERT_LT(hub->window->layoutScale(), 1.0);
  HeadViewController* head = hub->headVC;
  ASSERT_TRUE(head && head->searchBtn && head->moreStoriesBtn);
  hub->window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(hub->window));
  const auto type = [&](QWidget* in, const QList<Qt::Key>& keys) {
    for (Qt::Key k : keys) UserInput::key(in, k);
  };
  struct Case {
    const char* what;
    bool searched;
  };
  for (const Case& c : {Case{"a word searched", true}, Case{"a word typed, not searched", false}}) {
    SCOPED_TRACE(c.what);
    UserInput::click(head->searchBtn);
    ASSERT_EQ(head->selectedTab(), QStringLiteral("search"));
    StoreViewController* page = head->searchController ? head->searchController->storeVC.data() : nullptr;
    ASSERT_TRUE(page && page->view()->isVisible());
    // The large field in the middle before the first search, the bar after.
    QWidget* field = page->isTopBarLayout() ? static_cast<QWidget*>(page->searchBar->textField())
                                            : static_cast<QWidget*>(page->searchText);
    UserInput::click(field);
    ASSERT_TRUE(waitUntil([&] { return page->searchBar->isVisible() && page->searchBar->textField()->hasFocus(); }, 3000));
    type(page->searchBar, {Qt::Key_X, Qt::Key_I, Qt::Key_O, Qt::Key_N, Qt::Key_G});
    ASSERT_EQ(page->searchBar->text(), QStringLiteral("xiong"));
    if (c.searched) {
      UserInput::key(page->searchBar, Qt::Key_Return);
      QTest::qWait(300);  // the answer
    }
    UserInput::click(head->moreStoriesBtn);
    ASSERT_EQ(head->selectedTab(), QStringLiteral("moreStories"));
    ASSERT_FALSE(page->view()->isVisible());
    QTest::qWait(1000);  // the page's own slides end
    const QStringList woken = wokenRepeatedly();
    EXPECT_TRUE(woken.isEmpty()) << woken.join(QStringLiteral("; ")).toStdString();
  }
}

// A song's timed lines follow the play position while the now-playing view
// shows them, and rest while they are out of sight: the view slid away, or
// the app in the background. Back in sight, they stand at the playing line.
TEST_F(RestingTimersTest, TheLinesOfASongMoveOnlyWhileTheNowPlayingViewShowsThem) {
  // A long line every second for 12 s (the text tags whole seconds), each
  // a few rows high: the list scrolls from the second line on.
  QString lines;
  for (int i = 0; i < 12; ++i)
    lines += QStringLiteral("[00:%1.00]第%2行：").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1) +
             QStringLiteral("小熊过河的时候看见水里的月亮，").repeated(5) + '\n';
  AppDelegate* hub =
      startAfterASessionThatPlayed(QStringLiteral("http://127.0.0.1:9/701.wav"), toneWavBytes(12.0), lines);
  SongViewController* engine = hub->songVC;
  PlayViewController* nowPlaying = hub->playVC;
  ASSERT_TRUE(engine && nowPlaying);
  SongPlayPanelView* panel = engine->songPlayPanelView;
  const auto settled = [&] { return Animator::runningCount() == 0; };
  // Opened with the panel's cover and slid away again with its hide button.
  UserInput::click(panel->songIconBtn);
  ASSERT_TRUE(waitUntil([&] { return hub->isShowPlayView && nowPlaying->hideButton && settled(); }, 5000));
  SongLyricsView* lyrics = nowPlaying->songLyricsView;
  ASSERT_TRUE(lyrics);
  UserInput::click(nowPlaying->hideButton);
  ASSERT_TRUE(waitUntil([&] { return !hub->isShowPlayView && !nowPlaying->view()->isVisible() && settled(); }, 5000));

  // What wakes while the song plays, but the engine's own progress and
  // buffer timers (the panel's slider and bar are in sight).
  const auto wokenBesidesTheEngine = [&] {
    QStringList woken = wokenRepeatedly();
    woken.removeIf([](const QString& w) { return w.startsWith(QLatin1String("QTimer() < SongViewController")); });
    return woken;
  };
  UserInput::click(panel->playButton);
  ASSERT_TRUE(waitUntil([&] { return playing(engine) && lyrics->lyricsMove; }, 15000));
  QStringList woken = wokenBesidesTheEngine();
  EXPECT_TRUE(woken.isEmpty()) << "the view slid away: " << woken.join(QStringLiteral("; ")).toStdString();

  // In sight, the lines move on with the song, from the line it has reached.
  UserInput::click(panel->songIconBtn);
  ASSERT_TRUE(waitUntil([&] { return hub->isShowPlayView && settled(); }, 5000));
  const qint64 shownAt = lyrics->lrcTableView->indexPathForSelectedRow().row;
  EXPECT_GE(shownAt, qint64(engine->player->currentPlaybackTime()) - 1) << "the view came back at an earlier line";
  ASSERT_TRUE(waitUntil([&] { return lyrics->lrcTableView->indexPathForSelectedRow().row >= shownAt + 2; }, 4000))
      << "the lines stood still in sight: at " << lyrics->lrcTableView->indexPathForSelectedRow().row << " from "
      << shownAt << ", played " << engine->player->currentPlaybackTime() << " s, lyrics visible "
      << lyrics->isVisible() << ", state " << int(AppLifecycle::shared()->state()) << ", timed " << lyrics->lyricsMove;
  ASSERT_TRUE(playing(engine));

  // Minimised with the view open: nothing moves the lines.
  hub->window->showMinimized();
  ASSERT_EQ(AppLifecycle::shared()->state(), AppLifecycle::State::Background);
  woken = wokenBesidesTheEngine();
  EXPECT_TRUE(woken.isEmpty()) << "background: " << woken.join(QStringLiteral("; ")).toStdString();
  hub->window->showNormal();
  ASSERT_EQ(AppLifecycle::shared()->state(), AppLifecycle::State::Active);
  if (playing(engine)) {
    EXPECT_GE(lyrics->lrcTableView->indexPathForSelectedRow().row, qint64(engine->player->currentPlaybackTime()) - 1)
        << "back at an earlier line than the song's";
  }
}
