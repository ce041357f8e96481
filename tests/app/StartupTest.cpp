#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMutex>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTimer>
#include <QtMath>
#include <algorithm>
#include <atomic>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "SandboxServer.h"
#include "ShellFixture.h"
#include "UserInput.h"
#include "ScriptedMoviePlayer.h"
#include "PictureDrawWatch.h"
#include "TestPictures.h"
#include "account/AgeFilterController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/LaunchADImageView.h"
#include "app/NewFeatureViewController.h"
#include "app/StatusPollThread.h"
#include "catalog/SongListViewController.h"
#include "platform/Archiver.h"
#include "platform/Dispatch.h"
#include "platform/LeftoverFiles.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/RatingPrompt.h"
#include "model/AdItem.h"
#include "model/Song.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/ui/Button.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/DrawnPictureStore.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebEngineLibrary.h"
#include "player/PlayCommandLine.h"
#include "player/PlayViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"
#include "model/FeedbackMessage.h"
#include "store/QivFileUtil.h"
#include "TestSettings.h"

namespace {

// Before the launch screen's first frame, in this order.
const QStringList kSteps = {
    "poll interval and channel", "session analytics", "switches", "rating prompt",
    "child's sex code of older versions", "WeChat client", "share client platforms", "usage analytics",
    "window", "first-launch mark", "download tasks", "categories list", "database", "controllers",
    "saved categories", "window shown", "push client", "remote notifications", "launching push",
    "request error observer", "crash reporter", "storage trouble notice"};
// The launch's requests, in this order.
const QStringList kLaunchRequests = {"install-tracking ping", "qiv.getHotKeywords", "wenlo.preload",
                                     "wenlo.getCatList", "qiv.getMemberBasicInfo", "qiv.checkNewCount"};
// Once the launch screen's first frame is out, in this order.
const QStringList kAfterFirstFrame = QStringList{"workers"} + kLaunchRequests +
                                     QStringList{"root screen", "remote notification registration",
                                                 "rating prompt launch", "keyboard", "status poll",
                                                 "leftover files", "chat of earlier versions"};


class StartupTest : public ShellTest {
 protected:
  // A later start (the age screen done) without the jingle: the launch
  // screen waits its 3.6 s.
  static void markLaterStartWithoutJingle() {
    defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
    defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
    defaults().setString("0", k(QivConfigUtil::kChangeBrevinMusic));
  }
  // Waits at most ms for the launch screen's first frame (started app).
  bool firstFrameOut(int ms) {
    auto framed = std::make_shared<bool>(false);
    app()->window->afterFirstFrame([framed] { *framed = true; }, 60000);
    return waitUntil([framed] { return *framed; }, ms);
  }
};

TEST_F(StartupTest, FirstStartRunsEveryStepInOrderAndOpensOnTheAgeScreen) {
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(startupSteps(), kSteps);
  EXPECT_TRUE(defaults().boolForKey(k(QivConfigUtil::kEverLaunched)));
  EXPECT_TRUE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeSureParents)), "1");
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeBrevinMusic)), "1");
  EXPECT_NE(qobject_cast<NewFeatureViewController*>(app()->window->rootViewController()), nullptr);
  ASSERT_TRUE(app()->mainController);
  EXPECT_NE(qobject_cast<AgeFilterController*>(app()->mainController->viewControllers().value(0)), nullptr);
  EXPECT_EQ(app()->psstackedVC->rootViewController(), static_cast<ViewController*>(app()->bodyVC.data()));
  EXPECT_EQ(app()->intervalForMessageUpdate, 10);
  EXPECT_EQ(app()->channelNum, "App Store");
  EXPECT_TRUE(waitUntil([] { return StatusPollThread::runningCount() == 1; }, 30000));
  EXPECT_FALSE(app()->isOpenFromPush);
}

TEST_F(StartupTest, LaterStartsOpenOnTheRootScreenAndKeepTheSwitches) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  defaults().setString("0", k(QivConfigUtil::kChangeSureParents));
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(startupSteps(), kSteps);
  EXPECT_FALSE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kChangeSureParents)), "0");
  EXPECT_EQ(app()->mainController->viewControllers().value(0), static_cast<ViewController*>(app()->homeVC.data()));
}

// The launch screen's first frame comes before the root screen is made; the
// root screen is made during the launch screen's wait, without the screens it
// does not show (the now-playing view) and without the web engine.
TEST_F(StartupTest, TheRootScreenIsMadeDuringTheLaunchScreensWaitWithoutScreensItDoesNotShow) {
  markLaterStartWithoutJingle();
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_FALSE(app()->homeVC->isViewLoaded());
  ASSERT_TRUE(waitUntil([&] { return app()->homeVC->isViewLoaded(); }, 30000));
  EXPECT_EQ(app()->window->rootViewController(), static_cast<ViewController*>(app()->launchScreen.data()));
  ASSERT_TRUE(app()->playVC);
  EXPECT_FALSE(app()->playVC->isViewLoaded());
  EXPECT_EQ(WebEngineLibrary::pageCount(), 0);
  // The hand-over puts the prepared screen in place.
  ASSERT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 30000));
  EXPECT_TRUE(app()->homeVC->view()->isVisible());
}

// After the launch screen's wait the root screen shows on the store front,
// and the head bar's tabs, the play panel's buttons and the store front's
// entry strip show the catalogue's pictures, drawn at the pixels they take.
TEST_F(StartupTest, TheRootScreenShowsItsHeadBarPlayPanelAndStoreFrontPicturesAfterTheWait) {
  markLaterStartWithoutJingle();
  NewFeatureViewController::setTimeScale(0.01);  // the fixture sets it back
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 30000));
  ASSERT_TRUE(app()->homeVC->view()->isVisible());
  HeadViewController* head = app()->headVC;
  ASSERT_EQ(head->selectedTab(), "moreStories");
  const QList<std::pair<Button*, QString>> tabs = {{head->mineBtn, "mainBtn"},
                                                   {head->moreStoriesBtn, "moreStoriesBtn"},
                                                   {head->videoBtn, "videoBtn"},
                                                   {head->squareBtn, "squareBtn"},
                                                   {head->searchBtn, "storeBtn"}};
  for (const auto& [tab, picture] : tabs) {
    ASSERT_NE(tab, nullptr) << picture.toStdString();
    EXPECT_TRUE(tab->isVisible()) << picture.toStdString();
    const QString name = picture + (tab->isSelected() ? "_selected" : "_normal");
    EXPECT_EQ(TestPictures::pixelsOffTheCentredPicture(tab, name), 0) << name.toStdString();
  }
  SongPlayPanelView* panel = app()->songVC->songPlayPanelView;
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  const QList<std::pair<Button*, QString>> buttons = {{panel->prevButton, "playPanel_btn_prev"},
                                                      {panel->playButton, "playPanel_btn_play"},
                                                      {panel->nextButton, "playPanel_btn_next"},
                                                      {panel->playListButton, "playPanel_btn_playList"},
                                                      {panel->timeModeButton, "playPanel_btn_time_normal"}};
  for (const auto& [button, name] : buttons) {
    ASSERT_NE(button, nullptr) << name.toStdString();
    EXPECT_EQ(TestPictures::pixelsOffTheCentredPicture(button, name), 0) << name.toStdString();
  }
  EXPECT_EQ(TestPictures::pixelsOffThePicture(panel->volumeButton, "playPanel_btn_volume", panel->volumeButton->size(),
                                              QPointF(0, 0)),
            0);
  // The entry strip's corners are rounded: the band along its edges is left out.
  const QList<std::pair<QString, QString>> entries = {{"latestBtn", "moreStories_latesBtn_Img"},
                                                      {"topBtn", "moreStories_topBtn_Img"},
                                                      {"sameAgeBtn", "moreStories_sameAgeBtn_Img"},
                                                      {"topicBtn", "moreStories_topicBtn_Img"}};
  for (const auto& [entry, name] : entries) {
    auto* button = app()->homeVC->view()->findChild<Button*>(entry);
    ASSERT_NE(button, nullptr) << entry.toStdString();
    EXPECT_TRUE(button->isVisible()) << entry.toStdString();
    const int corner = qCeil(15 * Window::pixelScaleOf(button));
    EXPECT_EQ(TestPictures::pixelsOffTheCentredPicture(button, name, corner), 0) << entry.toStdString();
  }
}

// The store front's banners after the launch screen's wait: the root
// screen's first frame shows the banners it shows (the middle one and its
// neighbours, here of five) drawn, and nothing waits for the two beyond the
// edges, drawn once that frame is out. A wait long enough for it paints the
// root screen once where nobody sees it: those three are drawn then, and the
// hand-over's frame draws none; after a short wait that frame draws them.
struct WaitCase {
  double waitScale;
  bool paintedInTheWait;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << "wait scale " << c.waitScale; }
class RootScreenFirstFrameTest : public StartupTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RootScreenFirstFrameTest, ShowsTheBannersDrawnInTheWaitOrByItself) {
  const WaitCase c = GetParam();
  markLaterStartWithoutJingle();
  NewFeatureViewController::setTimeScale(c.waitScale);  // the fixture sets it back
  for (int i = 0; i < 5; ++i)
    app()->adArray << AdItem::initAdItemWithDict(
        QVariantMap{{"aid", 40 + i},
                    {"title", QStringLiteral("横幅%1").arg(i)},
                    {"objtype", "catlist"},
                    {"objid", "6701"},
                    {"localImage", QStringLiteral("moreStories_ad%1").arg(i % 3 + 1)}});
  // Notes the banner pages painted before and after the hand-over, and once
  // the carousel's first frame on screen is out, the pages painted by then
  // and the frame as the screen got it.
  struct Watch : QObject {
    AppDelegate* app = nullptr;
    QSet<QObject*> pages;
    int pagesBeforeHandOver = 0;
    int pagesPaintedAtTheFrame = 0;
    std::optional<QSet<QObject*>> pagesForFirstFrame;
    QImage firstFrame;
    bool seen = false;
    bool handedOver() const { return app->window->rootViewController() == app->mainController.data(); }
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() != QEvent::Paint) return false;
      if (o->objectName() == QLatin1String("VKAdsView")) {
        pages.insert(o);
        if (!handedOver())
          ++pagesBeforeHandOver;
        else if (!pagesForFirstFrame)
          ++pagesPaintedAtTheFrame;
      }
      if (o->objectName() == QLatin1String("adShowView") && handedOver() && !seen) {
        seen = true;
        auto* carousel = static_cast<QWidget*>(o);
        QTimer::singleShot(0, this, [this, carousel] {
          pagesForFirstFrame = pages;
          QWidget* top = carousel->window();
          const QRect area(carousel->mapTo(top, QPoint(0, 0)), carousel->size());
          firstFrame = top->screen()->grabWindow(top->winId()).toImage().copy(area);
        });
      }
      return false;
    }
  } watch;
  watch.app = app();
  qApp->installEventFilter(&watch);
  struct Remove {
    QObject* filter;
    ~Remove() { qApp->removeEventFilter(filter); }
  } remove{&watch};
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(waitUntil([&] { return watch.handedOver(); }, 30000));
  ASSERT_TRUE(waitUntil([&] { return watch.pagesForFirstFrame.has_value(); }, 30000));
  Carousel* carousel = app()->homeVC->view()->findChild<Carousel*>("adShowView");
  ASSERT_NE(carousel, nullptr);
  ASSERT_TRUE(carousel->isVisible());
  ASSERT_EQ(carousel->numberOfItems(), 5);
  // The banners a person sees: those found at some point of the carousel.
  QSet<QObject*> seen;
  for (int y = 0; y < carousel->height(); y += 4)
    for (int x = 0; x < carousel->width(); x += 4)
      if (const qint64 i = carousel->indexOfItemAtPoint(QPointF(x, y)); i >= 0)
        seen.insert(carousel->itemViewAtIndex(i));
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(*watch.pagesForFirstFrame, seen);
  EXPECT_EQ(watch.pagesBeforeHandOver, c.paintedInTheWait ? 3 : 0);
  EXPECT_EQ(watch.pagesPaintedAtTheFrame, c.paintedInTheWait ? 0 : 3);
  ASSERT_TRUE(waitUntil([&] { return watch.pages.size() == 5; }, 30000));
  // Every banner it shows was on that frame, as the carousel draws it at rest
  // with its banners taken again on screen.
  carousel->reloadData();
  QWidget* top = carousel->window();
  const QImage atRest =
      top->grab().toImage().copy(QRect(carousel->mapTo(top, QPoint(0, 0)), carousel->size()));
  ASSERT_FALSE(watch.firstFrame.isNull());
  EXPECT_EQ(watch.firstFrame.convertToFormat(QImage::Format_RGB32), atRest.convertToFormat(QImage::Format_RGB32));
}
INSTANTIATE_TEST_SUITE_P(Wait, RootScreenFirstFrameTest,
                         ::testing::Values(WaitCase{0.0001, false}, WaitCase{0.5, true}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) {
                           return std::string(info.param.paintedInTheWait ? "Long" : "Short");
                         });

// A start opens on the store front; the mine tab's body (the child's card,
// the shelf, the shortcuts) is made when 我的 is first tapped, and shows then
// filled, in the root screen's body.
TEST_F(StartupTest, TheMineTabsBodyIsMadeWhenTheTabFirstShows) {
  markLaterStartWithoutJingle();
  defaults().setString(QStringLiteral("豆豆"), k(QivConfigUtil::kKidNickname));
  NewFeatureViewController::setTimeScale(0.01);  // the fixture sets it back
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 30000));
  ASSERT_TRUE(app()->homeVC->view()->isVisible());
  EXPECT_EQ(app()->headVC->selectedTab(), "moreStories");
  EXPECT_FALSE(app()->bodyVC->isViewLoaded());
  EXPECT_FALSE(app()->psstackedVC->isViewLoaded());

  app()->headVC->mineBtn->sendActionsForEvent();
  EXPECT_EQ(app()->headVC->selectedTab(), "mine");
  ASSERT_TRUE(app()->bodyVC->isViewLoaded());
  EXPECT_EQ(app()->psstackedVC->view()->parentWidget(), app()->homeVC->bodyView.data());
  EXPECT_TRUE(app()->bodyVC->view()->isVisible());
  ASSERT_TRUE(app()->bodyVC->nameLable);
  EXPECT_TRUE(app()->bodyVC->nameLable->isVisible());
  EXPECT_EQ(app()->bodyVC->nameLable->text(), QStringLiteral("豆豆"));
  EXPECT_EQ(app()->bodyVC->sceneArray.size(), QivDBUtil::getScenesArray().size());
  // Back on the store front and again on the mine tab: the same body.
  QWidget* body = app()->bodyVC->view();
  app()->headVC->moreStoriesBtn->sendActionsForEvent();
  EXPECT_FALSE(body->isVisible());
  app()->headVC->mineBtn->sendActionsForEvent();
  EXPECT_EQ(app()->bodyVC->view(), body);
  EXPECT_TRUE(body->isVisible());
}

// The media player is made in the launch screen's wait, after the root
// screen; the first story of the session plays on that player.
TEST_F(StartupTest, TheMediaPlayerIsMadeDuringTheLaunchScreensWaitAndTheFirstStoryPlaysOnIt) {
  markLaterStartWithoutJingle();
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  struct Restore {
    ~Restore() {
      MoviePlayer::setFactory({});
      Reachability::setStatusOverride(std::nullopt);
    }
  } restore;
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(app()->songVC->player, nullptr);
  ASSERT_TRUE(waitUntil([&] { return app()->songVC->player != nullptr; }, 30000));
  EXPECT_EQ(app()->window->rootViewController(), static_cast<ViewController*>(app()->launchScreen.data()));
  EXPECT_TRUE(app()->homeVC->isViewLoaded());
  MoviePlayer* prepared = app()->songVC->player;
  ASSERT_EQ(ScriptedMoviePlayer::instances().size(), 1);
  EXPECT_TRUE(prepared->contentURL().isEmpty());

  auto story = std::make_shared<Song>();
  story->sid = 7;
  story->songId = QStringLiteral("7");
  story->name = QStringLiteral("小熊");
  story->url = QStringLiteral("http://127.0.0.1:9/audio/7.mp3");
  app()->songVC->loadSceneAllSongs({story}, story, 0);
  ASSERT_TRUE(waitUntil([&] { return !prepared->contentURL().isEmpty(); }, 30000));
  EXPECT_EQ(app()->songVC->player, prepared);
  EXPECT_EQ(prepared->contentURL(), QUrl(story->url));
  EXPECT_EQ(ScriptedMoviePlayer::instances().size(), 1);
}

// A story given on the command line plays before the root screen is made:
// its panel waits at the window's foot and, once the root screen is made,
// lies in that screen's foot area where every other start shows it.
TEST_F(StartupTest, TheCommandLinesStoryShowsItsPanelAtTheFootOfTheRootScreen) {
  markLaterStartWithoutJingle();
  NewFeatureViewController::setTimeScale(0.01);  // the fixture sets it back
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  struct Restore {
    ~Restore() { MoviePlayer::setFactory({}); }
  } restore;
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tone.wav"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("RIFF");
  f.close();
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(PlayCommandLine::apply({QStringLiteral("wenlo"), QStringLiteral("--play"), file}, app()->window));
  ASSERT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 30000));
  QWidget* panel = app()->songVC->view();
  QWidget* foot = app()->homeVC->view()->findChild<QWidget*>(QStringLiteral("footArea"));
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(panel->parentWidget(), foot);
  EXPECT_TRUE(panel->isVisible());
  // The strip's top edge lies on the root area's line 683, as in every start.
  EXPECT_EQ(panel->mapTo(app()->window->rootView(), QPoint(0, SongViewController::kViewOverflowTop)), QPoint(0, 683));
}

// A wait shorter than the making of the root screen (here nearly none): the
// root screen's first frame is out before the media player is made.
TEST_F(StartupTest, AfterAShortWaitTheRootScreenIsPaintedBeforeTheMediaPlayerIsMade) {
  markLaterStartWithoutJingle();
  NewFeatureViewController::setTimeScale(0.0001);  // the fixture sets it back
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  struct Restore {
    ~Restore() { MoviePlayer::setFactory({}); }
  } restore;
  // Notes, at the root screen's first paint, whether the player was made.
  struct FirstPaint : QObject {
    AppDelegate* app = nullptr;
    std::optional<bool> playerMade;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && !playerMade && app->homeVC && app->homeVC->isViewLoaded() &&
          o == app->homeVC->view())
        playerMade = app->songVC && app->songVC->player;
      return false;
    }
  } watch;
  watch.app = app();
  qApp->installEventFilter(&watch);
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(waitUntil([&] { return app()->songVC->player != nullptr; }, 30000));
  qApp->removeEventFilter(&watch);
  EXPECT_EQ(app()->window->rootViewController(), static_cast<ViewController*>(app()->mainController.data()));
  // The root screen was painted by the time the player was there, and the
  // player was not made yet when it was.
  ASSERT_TRUE(watch.playerMade.has_value()) << "the player was made before the root screen was painted";
  EXPECT_FALSE(*watch.playerMade);
}

// The keyboard is warmed up with a text field of the window, but only after
// the launch screen's first frame: that frame waits for nothing it does not show.
TEST_F(StartupTest, TheKeyboardIsWarmedUpAfterTheLaunchScreensFirstFrame) {
  markLaterStartWithoutJingle();
  // Notes the order of the launch screen's first paint and the first event a
  // text field of the window gets.
  struct Order : QObject {
    AppDelegate* app = nullptr;
    QStringList seen;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (!app->window) return false;
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || !app->window->isAncestorOf(w)) return false;
      if (e->type() == QEvent::Paint && w == app->window->rootView() && !seen.contains("frame")) seen << "frame";
      if (qobject_cast<QLineEdit*>(w) && !seen.contains("field")) seen << "field";
      return false;
    }
  } order;
  order.app = app();
  qApp->installEventFilter(&order);
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  const bool both = waitUntil([&] { return order.seen.size() == 2; }, 30000);
  qApp->removeEventFilter(&order);
  ASSERT_TRUE(both) << order.seen.join(", ").toStdString();
  EXPECT_EQ(order.seen.join(", ").toStdString(), "frame, field");
  // The field is gone again and nothing holds the focus for it.
  EXPECT_TRUE(app()->window->findChildren<QLineEdit*>().isEmpty());
}

// The launch's requests wait for the launch screen's first frame, then go
// out in their order before anything else that waited for it, and each of
// them reaches the server.
TEST_F(StartupTest, TheLaunchRequestsGoOutInOrderOnceTheLaunchScreensFirstFrameIsOut) {
  SandboxServer server;
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  // The server's name of each launch request.
  const QStringList kLaunchMethods = {"ping", "qiv.getHotKeywords", "wenlo.preload",
                                      "wenlo.getCatList", "qiv.getMemberBasicInfo", "qiv.checkNewCount"};
  ASSERT_EQ(kLaunchMethods.size(), kLaunchRequests.size());
  const auto launchCallsReceived = [&] {
    QStringList received;
    for (const SandboxCall& c : server.receivedCalls())
      if (kLaunchMethods.contains(c.method) && !received.contains(c.method)) received.append(c.method);
    return received;
  };
  struct AtFrame : QObject {
    std::function<QStringList()> stepsSoFar, callsSoFar;
    AppDelegate* app = nullptr;
    std::optional<QStringList> steps, calls;
    bool rootScreenMade = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (!steps && app->window && o == app->window->rootView() && e->type() == QEvent::Paint) {
        steps = stepsSoFar();
        calls = callsSoFar();
        rootScreenMade = app->homeVC && app->homeVC->isViewLoaded();
      }
      return false;
    }
  } atFrame;
  atFrame.stepsSoFar = [this] { return startupSteps(); };
  atFrame.callsSoFar = launchCallsReceived;
  atFrame.app = app();
  qApp->installEventFilter(&atFrame);
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_EQ(startupSteps(), kSteps);
  const bool sent = waitUntil([&] { return startupSteps().size() == kSteps.size() + kAfterFirstFrame.size(); }, 30000);
  qApp->removeEventFilter(&atFrame);
  ASSERT_TRUE(atFrame.steps.has_value());
  EXPECT_EQ(*atFrame.steps, kSteps);
  EXPECT_EQ(*atFrame.calls, QStringList());
  EXPECT_FALSE(atFrame.rootScreenMade);
  ASSERT_TRUE(sent) << startupSteps().join(", ").toStdString();
  EXPECT_EQ(startupSteps().mid(kSteps.size()), kAfterFirstFrame);
  // Every one of them reached the server.
  EXPECT_TRUE(waitUntil([&] { return launchCallsReceived().size() == kLaunchMethods.size(); }, 30000))
      << launchCallsReceived().join(", ").toStdString();
  // The root screen is then made in the launch screen's wait.
  EXPECT_TRUE(waitUntil([&] { return app()->homeVC && app()->homeVC->isViewLoaded(); }, 30000));
  server.stop();
}

// Counting this use and asking for the device's push token wait for the
// launch screen's first frame, and both still happen.
TEST_F(StartupTest, AStartCountsAUseAndRegistersForPushOnceItsFirstFrameIsOut) {
  const int uses = RatingPrompt::useCount();
  ASSERT_FALSE(defaults().contains(k(QivConfigUtil::kDeviceToken)));
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_TRUE(waitUntil([&] { return RatingPrompt::useCount() == uses + 1; }, 30000));
  EXPECT_TRUE(waitUntil([&] { return defaults().contains(k(QivConfigUtil::kDeviceToken)); }, 30000));
}

TEST_F(StartupTest, AnUnfinishedFirstStartShowsTheAgeScreenAgain) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(true, k(QivConfigUtil::kFirstLaunch));
  app()->didFinishLaunchingWithOptions();
  auto* age = qobject_cast<AgeFilterController*>(app()->mainController->viewControllers().value(0));
  ASSERT_NE(age, nullptr);
  // Finishing it puts the root screen in its place.
  age->startUse();
  EXPECT_FALSE(defaults().boolForKey(k(QivConfigUtil::kFirstLaunch)));
  EXPECT_TRUE(waitUntil([&] { return app()->mainController->topViewController() == app()->homeVC; }, 30000));
}

TEST_F(StartupTest, SavedCategoriesAndTheChildsPictureComeBack) {
  const QVariantList cats{QVariantMap{{"cat_code", "12"}, {"cat_name", QStringLiteral("睡前故事")}},
                          QVariantMap{{"cat_code", "13"}, {"cat_name", QStringLiteral("儿歌")}}};
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantMap{{"playlist", cats}},
                                          QivFileUtil::documentDirectory() + "/catlist.tmp"));
  defaults().setString("2", k(QivConfigUtil::kKidGender));
  app()->didFinishLaunchingWithOptions();
  EXPECT_EQ(app()->catListArray, cats);
  EXPECT_EQ(app()->childPicture(), UIImage::named("girlIcon").toImage());
}

TEST_F(StartupTest, ALaunchingPushIsRoutedOnlyAfterTheFirstStart) {
  const QVariantMap payload{{"objtype", "catlist"}, {"objid", "12"}, {"objname", QStringLiteral("睡前故事")}};
  const QVariantMap options{{QString::fromLatin1(AppDelegate::kRemoteNotificationKey), payload}};
  app()->didFinishLaunchingWithOptions(options);
  EXPECT_FALSE(app()->isOpenFromPush);
  EXPECT_TRUE(app()->psstackedVC->viewControllers().isEmpty());

  TearDown();
  SetUp();
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  app()->didFinishLaunchingWithOptions(options);
  EXPECT_TRUE(app()->isOpenFromPush);
  auto* pane = qobject_cast<SongListViewController*>(app()->psstackedVC->topViewController());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->category, "12");
}

namespace {
// The oldest store's feedback file with these rows ("inorout, replyid,
// context, create_ts" each); the oldest versions kept it with a rollback journal.
void writeOldestFeedback(const QStringList& rows) {
  SqlDatabase old(QivFileUtil::documentDirectory() + "/Feedback.db");
  ASSERT_TRUE(old.open());
  QString script =
      "PRAGMA journal_mode=DELETE;"
      "CREATE TABLE Messages (inorout INTEGER, replyid TEXT, context TEXT, create_ts TEXT);";
  for (const QString& row : rows) script += QStringLiteral("INSERT INTO Messages VALUES (%1);").arg(row);
  ASSERT_TRUE(old.executeStatements(script));
}
}  // namespace

TEST_F(StartupTest, TheOldestStoresFeedbackIsCopiedOnce) {
  writeOldestFeedback({"1, '', 'hello', '2013-05-01 10:00:00'", "0, 'r1', 'welcome', '2013-05-01 10:05:00'"});
  const QString legacy = QivFileUtil::documentDirectory() + "/Feedback.db";
  QFile legacyFile(legacy);
  ASSERT_TRUE(legacyFile.open(QIODevice::ReadOnly));
  const QByteArray legacyBytes = legacyFile.readAll();
  legacyFile.close();
  defaults().setString("1", k(QivConfigUtil::kWLDBVersion));
  app()->initDB();
  EXPECT_EQ(app()->preversion, "1");
  const auto messages = QivDBUtil::getMessageArray();
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(appLog().contains("copy feedback success"));
  // The old file is only read: not a byte of it changes, and no log or index
  // file is left beside it.
  ASSERT_TRUE(legacyFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(legacyFile.readAll(), legacyBytes);
  EXPECT_FALSE(QFile::exists(legacy + "-wal"));
  EXPECT_FALSE(QFile::exists(legacy + "-shm"));

  // Any other stored version skips the copy.
  clearLog();
  app()->initDB();
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), 2);
  EXPECT_FALSE(appLog().contains("copy feedback success"));
}

// One damaged bit in the stored store version (each bit of its "5" in the
// settings file), over two starts: every start finds the store whole and
// current, and the oldest store's messages, copied once when it was
// upgraded, are not copied again (the chat holds what it held).
TEST_F(StartupTest, AFlippedBitInTheStoredVersionNeitherBreaksAStartNorCopiesMessagesTwice) {
  // A message the family wrote twice is copied twice.
  writeOldestFeedback({"1, '', 'hello', '2013-05-01 10:00:00'", "1, '', 'hello', '2013-05-01 10:00:00'",
                       "0, 'r1', 'welcome', '2013-05-01 10:05:00'"});
  defaults().setString("1", k(QivConfigUtil::kWLDBVersion));
  app()->initDB();
  ASSERT_EQ(QivDBUtil::getMessageArray().size(), 3);
  for (int n = 0; n < 67; ++n)
    QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId("g", 1, "u", "", QStringLiteral("later %1").arg(n), "t"));
  const QString store = WLDBManager::databasePath();
  auto messagesInStore = [&store] {
    SqlDatabase db(store);
    if (!db.openReadOnly()) return qint64(-1);
    SqlResultSet rs = db.executeQuery("SELECT count(*) FROM GUESTBOOK");
    return rs.next() ? rs.longLongIntForColumnIndex(0) : qint64(-1);
  };
  for (int bit = 0; bit < 8; ++bit) {
    SCOPED_TRACE(::testing::Message() << "bit " << bit);
    WLDBManager::resetShareInstance();
    defaults().setString("5", k(QivConfigUtil::kWLDBVersion));
    const QString settings = UserDefaults::standard().filePath();
    UserDefaults::resetStandard();
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const qsizetype at = bytes.indexOf("{\"WLDBVersion\":\"5\"}");
    ASSERT_GE(at, 0);
    bytes[at + 16] = char(bytes[at + 16] ^ (1 << bit));
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(::testing::Message() << "start " << start);
      clearLog();
      WLDBManager::resetShareInstance();
      UserDefaults::resetStandard();
      app()->initDB();
      SqlDatabase* db = WLDBManager::shareInstance()->getDatabase();
      ASSERT_TRUE(db);
      EXPECT_EQ(WLDBManager::versionFromFile(*db), 5);
      EXPECT_FALSE(appLog().join('\n').contains("upgrade DB failed"));
      EXPECT_EQ(messagesInStore(), 70);
    }
    EXPECT_EQ(defaults().stringForKey(k(QivConfigUtil::kWLDBVersion)), "5");
  }
}

// A store of the current version is opened on a worker: the start-up steps
// and the launch screen's first frame do not wait for it (here another
// connection holds the file), and the store is there once it is let go.
TEST_F(StartupTest, TheLaunchScreensFirstFrameDoesNotWaitForTheStoreToOpen) {
  defaults().setBool(true, k(QivConfigUtil::kEverLaunched));
  defaults().setBool(false, k(QivConfigUtil::kFirstLaunch));
  WLDBManager::shareInstance();
  WLDBManager::resetShareInstance();
  ASSERT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
  auto holder = std::make_unique<SqlDatabase>(WLDBManager::databasePath());
  ASSERT_TRUE(holder->open());
  ASSERT_TRUE(holder->executeStatements("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  EXPECT_TRUE(firstFrameOut(5000));
  EXPECT_LT(clock.elapsed(), 5000);
  holder->executeStatements("COMMIT;");
  holder.reset();
  QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId(QString(), 1, QString(), QStringLiteral("r1"),
                                                             QStringLiteral("hello"), QStringLiteral("2026-12-14 10:00:00")));
  const auto messages = QivDBUtil::getMessageArray();
  ASSERT_EQ(messages.size(), 1);
}

}  // namespace


// The launch screen's full-screen splash is drawn on a worker from the start
// on, while the start-up's steps run: it is ready before the screen's first
// frame, which shows it as it was drawn, and it is drawn once.
class SplashTest : public StartupTest {
 protected:
  void TearDown() override {
    Window::setStartScale(0);
    StartupTest::TearDown();
  }
  void startAndShowTheSplash() {
    UIImage::clearCache();  // as in a new process
    DrawWatch watch;
    ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
    // No event is handled meanwhile, so nothing is painted: a worker draws it.
    QElapsedTimer waited;
    waited.start();
    while (!watch.drawnOnAWorker("newStartImg") && waited.elapsed() < 10000) watch.onWorker.tryAcquire(1, 50);
    ASSERT_TRUE(watch.drawnOnAWorker("newStartImg"));
    auto* splash = app()->launchScreen->view()->findChild<ImageView*>(QStringLiteral("splash"));
    ASSERT_NE(splash, nullptr);
    splash->grab();  // its first frame
    // Drawn at the window's pixels, never fewer than the screen's.
    const qreal scale = qMax(Window::pixelScaleOf(splash), splash->devicePixelRatioF());
    const QPixmap shown = splash->image();
    EXPECT_EQ(shown.size(), (QSizeF(1024, 768) * scale).toSize());
    EXPECT_EQ(watch.draws("newStartImg"), 1);
    EXPECT_EQ(watch.draws("newStartImg", true), 0);
    // The frame showed the worker's picture, which the catalogue keeps.
    EXPECT_EQ(UIImage::named(QStringLiteral("newStartImg"), QSize(1024, 768), scale).cacheKey(), shown.cacheKey());
    // Its pixels are those of the picture drawn anew.
    QImage anew;
    std::thread([&] { anew = UIImage::image(QStringLiteral("newStartImg"), QSize(1024, 768), scale); }).join();
    EXPECT_EQ(shown.toImage().convertToFormat(anew.format()), anew);
    // Opaque, it is painted as a copy of its lines, not blended.
    EXPECT_FALSE(shown.hasAlphaChannel());
  }
};

TEST_F(SplashTest, TheSplashIsDrawnOnAWorkerBeforeTheLaunchScreensFirstFrameAndOnlyOnce) { startAndShowTheSplash(); }

// The same in the app's own window, whose layout is scaled to fit the screen
// (here smaller than the layout: the splash still takes the screen's pixels).
TEST_F(SplashTest, InAWindowScaledToTheScreenTheSplashIsDrawnOnAWorkerAtThePixelsItIsShownAt) {
  Window::setStartScale(1.0);
  startAndShowTheSplash();
  EXPECT_LT(app()->window->width(), Window::kWidth);
}

// The launch screen's first frame does not wait for the child's picture,
// which nothing on it shows: that frame is out while a worker still draws the
// default picture (held here until then), and the picture is the default one
// once asked for.
TEST_F(StartupTest, TheLaunchScreensFirstFrameDoesNotWaitForTheChildsPicture) {
  markLaterStartWithoutJingle();
  UIImage::clearCache();
  // The held worker is one more thread of the pool: the start's other work
  // goes to the pool too, and must not wait behind it.
  QThreadPool* pool = Dispatch::workers();
  const int threads = pool->maxThreadCount();
  pool->setMaxThreadCount(threads + 1);
  struct Held {
    QSemaphore release;
    std::atomic<bool> drawnOnMain = false;
    std::atomic<bool> finished = false;
  } held;
  UIImage::setWatch({[&held](const QString& name) {
                       if (name != QLatin1String("boyIcon")) return;
                       if (QThread::currentThread() == qApp->thread()) {
                         held.drawnOnMain = true;
                         return;
                       }
                       held.release.tryAcquire(1, 10000);
                       held.finished = true;
                     },
                     {}});
  struct Restore {
    Held& held;
    int threads;
    ~Restore() {
      held.release.release();
      Dispatch::waitForGlobal(30000);
      Dispatch::workers()->setMaxThreadCount(threads);
      UIImage::setWatch({});
    }
  } restore{held, threads};
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  std::optional<bool> finishedAtTheFrame;
  app()->window->afterFirstFrame([&] { finishedAtTheFrame = held.finished.load() || held.drawnOnMain.load(); }, 60000);
  ASSERT_TRUE(waitUntil([&] { return finishedAtTheFrame.has_value(); }, 30000));
  EXPECT_FALSE(*finishedAtTheFrame) << "the first frame waited for the child's picture";
  held.release.release();
  EXPECT_EQ(app()->childPicture(), UIImage::named("boyIcon").toImage());
  EXPECT_FALSE(held.drawnOnMain);
}

// A returning user's stored advertisement, as large as a tablet's screen at
// twice its points, is read by a worker: the launch screen's first frame does
// not wait for it (the workers are held busy here until that frame is out),
// and once read it shows over the splash at the pixels it fills, counts down
// and opens on a tap.
TEST_F(StartupTest, AStoredAdvertisementIsReadOnAWorkerAndShowsOnceReadWithoutHoldingTheFirstFrame) {
  markLaterStartWithoutJingle();
  // The launch screen's wait (and its countdown) at fifty times their
  // length: the screen shows the advertisement until the tap, however long a
  // loaded machine takes to read it.
  NewFeatureViewController::setTimeScale(50);
  QImage stored(2048, 1536, QImage::Format_RGB32);
  stored.fill(QColor(255, 180, 60));
  ASSERT_TRUE(QivFileUtil::saveImage(stored, QStringLiteral("launchAD.png")));
  defaults().setObject(QVariantMap{{"aid", 7}, {"objtype", "story"}, {"url", "http://ad/7"}},
                       QString::fromLatin1(QivConfigUtil::kLaunchAdDictionary));
  QThreadPool* pool = Dispatch::workers();
  QSemaphore gate;
  for (int i = 0; i < pool->maxThreadCount(); ++i) Dispatch::global([&gate] { gate.acquire(); });
  struct Restore {
    QSemaphore& gate;
    int held;
    ~Restore() {
      gate.release(held);
      Dispatch::waitForGlobal(30000);
      NewFeatureViewController::setTimeScale(1.0);
    }
  } restore{gate, pool->maxThreadCount()};

  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(firstFrameOut(30000));
  auto* launch = qobject_cast<NewFeatureViewController*>(app()->window->rootViewController());
  ASSERT_NE(launch, nullptr);
  LaunchADImageView* ad = launch->launchADImageView();
  EXPECT_FALSE(ad->hasPicture()) << "the first frame waited for the advertisement";
  EXPECT_FALSE(launch->countdownRunning());
  gate.release(restore.held);
  restore.held = 0;

  ASSERT_TRUE(waitUntil([&] { return ad->hasPicture(); }, 30000));
  ad->grab();
  const qreal scale = qMax(Window::pixelScaleOf(ad), ad->devicePixelRatioF());
  EXPECT_EQ(ad->image().size(), (QSizeF(1024, 768) * scale).toSize());
  EXPECT_EQ(ad->image().deviceIndependentSize(), QSizeF(1024, 768));
  EXPECT_EQ(ad->image().toImage().pixelColor(10, 10), QColor(255, 180, 60));
  EXPECT_TRUE(launch->countdownRunning());
  EXPECT_EQ(launch->handOvers(), 0);
  UserInput::clickAt(ad, QPointF(400, 400));
  EXPECT_TRUE(waitUntil([&] { return app()->window->rootViewController() == app()->mainController; }, 30000));
  EXPECT_TRUE(app()->isOpenLaunchAD);
  EXPECT_FALSE(QivFileUtil::hasImageWithNameString(QStringLiteral("launchAD.png")));
}

// The start's work that the launch screen's first frame does not need begins
// on the workers once that frame is out, not before: a worker loading a
// library or mapping memory meanwhile holds up the main thread's own loading.
// Here: the store's file opened (a later start, the store at the current
// version) and the child's default picture.
TEST_F(StartupTest, WorkTheLaunchScreensFirstFrameDoesNotNeedBeginsOnceItIsOut) {
  // Whether a descriptor of this process is open on the store's file.
  const auto storeOpen = [] {
    const QFileInfo store(WLDBManager::databasePath());
    const QString file = QDir(store.absolutePath()).canonicalPath() + QLatin1Char('/') + store.fileName();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
      const QString target = QFile::symLinkTarget(fds.filePath(fd));
      if (target == file || target == store.absoluteFilePath()) return true;
    }
    return false;
  };
  ASSERT_FALSE(storeOpen()) << "the test process opened the store before the start";
  markLaterStartWithoutJingle();
  defaults().setString(QString::number(WLDBManager::kCurrentVersion), QStringLiteral("WLDBVersion"));
  ASSERT_TRUE(WLDBManager::checkIfDBVersionIsNewest());
  UIImage::clearCache();
  DrawWatch watch;
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(Dispatch::waitForGlobal(10000));
  EXPECT_FALSE(storeOpen());
  EXPECT_EQ(watch.draws("boyIcon"), 0);
  ASSERT_TRUE(firstFrameOut(30000));
  EXPECT_TRUE(waitUntil([&] { return storeOpen(); }, 30000)) << WLDBManager::databasePath().toStdString();
  EXPECT_TRUE(waitUntil([&] { return watch.draws("boyIcon") == 1; }, 30000));
  EXPECT_NE(WLDBManager::shareInstance()->getDatabase(), nullptr);
}

// The child's default picture (no picture of the child saved) is drawn once,
// by the child's sex; a file named like the saved picture with a suffix more
// is not taken for it.
TEST_F(StartupTest, TheChildsDefaultPictureIsDrawnOnceAndNoFileOfAnotherNameIsTakenForTheSavedOne) {
  QImage other(40, 40, QImage::Format_RGB32);
  other.fill(Qt::red);
  ASSERT_TRUE(other.save(QivFileUtil::documentDirectory() + "/userBabyIcon.png.png", "PNG"));
  defaults().setString("2", k(QivConfigUtil::kKidGender));
  UIImage::clearCache();
  DrawWatch watch;
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(firstFrameOut(30000));
  ASSERT_TRUE(Dispatch::waitForGlobal(10000));
  EXPECT_EQ(watch.draws("girlIcon"), 1);
  EXPECT_EQ(watch.draws("boyIcon"), 0);
  EXPECT_EQ(app()->childPicture(), UIImage::named("girlIcon").toImage());
}

// What saves cut short by an earlier run left (the temporary files of the
// saved queues, archives, lyrics, settings and pictures, and partial
// pictures) goes at the next start, once the launch screen's first frame is
// out. A file this run is writing, a story's partial download (resumed
// later), the saved files themselves and the family's own files named like a
// save's temporary file stay.
TEST_F(StartupTest, WhatSavesCutShortByAnEarlierRunLeftGoesAtTheNextStart) {
  const QString docs = QivFileUtil::documentDirectory();
  const QString pictures = ImageLoader::diskCacheFolder();
  const QString picture = pictures + "/" + QString(32, 'a') + "-" + QString(32, 'b');
  struct Case {
    QString path;
    bool earlierRun;  // else written in this run
    bool goes;
  };
  QList<Case> cases = {
      {docs + "/playlist.tmp.syAYds", true, true},
      {docs + "/downloaders.tmp.QwErTy", true, true},
      {docs + "/userBabyIcon.png.AbCdEf", true, true},
      {docs + "/iCache/hotKeywords.tmp.GhIjKl", true, true},
      {QivFileUtil::lyricsDirectory() + "/12.txt.MnOpQr", true, true},
      {Paths::dataFolder() + "/UserDefaults.ini.StUvWx", true, true},
      {Paths::caches() + "/analytics-queue.jsonl.YzAbCd", true, true},
      {picture + ".part", true, true},
      {picture + ".EfGhIj", true, true},
      {docs + "/playlist.tmp.KlMnOp", false, false},
      // The family's own files, named as a save's temporary file would be.
      {docs + "/notes.backup", true, false},
      {docs + "/WenloSong.db.backup", true, false},
      {docs + "/iCache/notes.backup", true, false},
      {QivFileUtil::lyricsDirectory() + "/notes.backup", true, false},
      {Paths::dataFolder() + "/wenlo.backup", true, false},
      {Paths::caches() + "/photos.backup", true, false},
      {picture + "1.part", false, false},
      {QivFileUtil::SongDocumentDirectory() + "/123.mp3.download", true, false},
      {QivFileUtil::lyricsDirectory() + "/12.txt", true, false},
      {picture, true, false},
  };
  const qsizetype shellCases = cases.size();
  // A drawn picture cut short (written by another process, long gone; the
  // drawn pictures' own thread tidies their folder as the first is read).
  if (const QString drawn = DrawnPictureStore::folder(); !drawn.isEmpty())
    cases.append({drawn + "/" + QString(40, 'c') + ".pict.999999-0.part", true, true});
  const QDateTime before = LeftoverFiles::runStart().addSecs(-60);
  for (const Case& c : cases) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).path())) << c.path.toStdString();
    QFile f(c.path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << c.path.toStdString();
    ASSERT_TRUE(f.write(QByteArray(2048, 'x')) == 2048 && f.flush());
    if (c.earlierRun) ASSERT_TRUE(f.setFileTime(before, QFileDevice::FileModificationTime));
  }
  auto gone = [&](const Case& c) { return !QFileInfo::exists(c.path); };
  markLaterStartWithoutJingle();
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  // Nothing of it holds the launch screen's first frame.
  for (qsizetype i = 0; i < shellCases; ++i) EXPECT_FALSE(gone(cases[i])) << cases[i].path.toStdString();
  ASSERT_TRUE(firstFrameOut(30000));
  EXPECT_TRUE(waitUntil([&] { return std::all_of(cases.begin(), cases.end(), [&](const Case& c) { return !c.goes || gone(c); }); }, 10000));
  ASSERT_TRUE(Dispatch::waitForGlobal(10000));
  for (const Case& c : cases) EXPECT_EQ(gone(c), c.goes) << c.path.toStdString();
}

namespace {
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0777;
}

// What is done in a folder and to the entries in it (listing, opening,
// reading, changing modes), from inotify.
class FolderWatch {
 public:
  explicit FolderWatch(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0)
      inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS | IN_ATTRIB | IN_MODIFY);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watching() const { return fd_ >= 0; }
  // "open", "attrib", ... with the entry's name ("" for the folder itself).
  QStringList seen() {
    QStringList out;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        const QString name = e->len ? QFile::decodeName(e->name) : QString();
        if (e->mask & IN_OPEN) out << "open " + name;
        if (e->mask & IN_ACCESS) out << "read " + name;
        if (e->mask & IN_ATTRIB) out << "mode " + name;
        if (e->mask & IN_MODIFY) out << "write " + name;
        at += sizeof(inotify_event) + e->len;
      }
    }
    return out;
  }

 private:
  int fd_;
};
}  // namespace

// A library of downloaded stories that an older version left open to others
// is closed by the first start that finds it: the folders at once, what is
// in them on a worker. A later start neither lists, opens nor changes
// anything in the library, so its time does not grow with the library.
TEST_F(StartupTest, OnlyTheFirstStartClosesTheLibraryOnAWorkerAndALaterStartLeavesItAlone) {
  const QString older = home.path() + QStringLiteral("/older");
  const QString library = older + QStringLiteral("/Documents/iMusic");
  ASSERT_TRUE(QDir().mkpath(library));
  constexpr QFile::Permissions kOpenFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  for (const QString& folder : {older + QStringLiteral("/Documents"), library})
    ASSERT_TRUE(QFile::setPermissions(folder, kOpenFolder));
  QStringList stories;
  for (int i = 0; i < 40; ++i) {
    QFile f(library + QStringLiteral("/%1.mp3").arg(5000 + i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ID3 story");
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    stories << f.fileName();
  }
  const auto useHome = [&] {
    WLDBManager::resetShareInstance();
    Paths::setHome(older);
    UserDefaults::resetStandard();
  };

  // The first start of this version (what a start asks of the folders first).
  useHome();
  Paths::dataFolder();
  const QString documents = Paths::documents();
  Paths::caches();
  EXPECT_EQ(modeOf(documents) & 077, 0u) << "the documents folder stays open";
  ASSERT_TRUE(Dispatch::waitForGlobal(30000));
  for (const QString& path : QStringList{library} + stories)
    EXPECT_EQ(modeOf(path) & 077, 0u) << path.toStdString();

  // A later start, in a new process.
  useHome();
  markLaterStartWithoutJingle();
  FolderWatch watch(library);
  ASSERT_TRUE(watch.watching());
  SingleInstance instance;
  ASSERT_NE(instance.start(), SingleInstance::Start::AnotherRuns);
  ASSERT_TRUE(app()->didFinishLaunchingWithOptions());
  ASSERT_TRUE(firstFrameOut(30000));
  EXPECT_TRUE(waitUntil([&] { return app()->homeVC && app()->homeVC->isViewLoaded(); }, 30000));
  ASSERT_TRUE(Dispatch::waitForGlobal(30000));
  EXPECT_EQ(watch.seen().join(", ").toStdString(), "");
}
