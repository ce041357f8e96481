#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include "platform/Dispatch.h"

#include "ShellFixture.h"
#include "TestPictures.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/LaunchADImageView.h"
#include "app/NewFeatureViewController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"
#include "TestSettings.h"

namespace {

const QString kAdKey = QString::fromLatin1(QivConfigUtil::kLaunchAdDictionary);

// A jingle player that starts and never reports an end.
class SilentPlayer : public MoviePlayer {
 public:
  using MoviePlayer::MoviePlayer;
  QUrl contentURL() const override { return url_; }
  void setContentURL(const QUrl& url) override { url_ = url; }
  bool shouldAutoplay() const override { return false; }
  void setShouldAutoplay(bool) override {}
  double initialPlaybackTime() const override { return 0; }
  void setInitialPlaybackTime(double) override {}
  double currentPlaybackTime() const override { return 0; }
  void setCurrentPlaybackTime(double) override {}
  double duration() const override { return 3; }
  double playableDuration() const override { return 3; }
  bool isPreparedToPlay() const override { return true; }
  PlaybackState playbackState() const override { return playing_ ? PlaybackStatePlaying : PlaybackStateStopped; }
  int loadState() const override { return LoadStatePlayable; }
  void prepareToPlay() override {}
  void play() override {
    playing_ = true;
    ++plays;
    volumeAtPlay = AudioSession::sharedInstance()->outputVolume();
  }
  void pause() override { playing_ = false; }
  void stop() override { playing_ = false; }
  static inline int plays = 0;
  static inline float volumeAtPlay = -1;

 private:
  QUrl url_;
  bool playing_ = false;
};

class LaunchScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SilentPlayer::plays = 0;
    MoviePlayer::setFactory([](QObject* parent) { return new SilentPlayer(parent); });
    NewFeatureViewController::setTimeScale(0.02);  // 1.1 s ticks become 22 ms
  }
  void TearDown() override {
    MoviePlayer::setFactory({});
    ShellTest::TearDown();
  }
  // The hub ready for the hand-over, and the launch screen as the window's
  // root (in a hidden window, no frame comes).
  NewFeatureViewController* start(const QTime& at, bool hidden = false) {
    Clock::setNow(QDateTime(QDate(2024, 6, 3), at));
    AppDelegate* hub = appWithRootScreen();
    if (hidden) hub->window->hide();
    hub->mainController = new NavigationController(hub->homeVC, hub);
    auto* launch = new NewFeatureViewController(hub);
    hub->window->setRootViewController(launch);
    return launch;
  }
  bool handedOver() { return app()->window->rootViewController() == app()->mainController; }
  void storeAd(const QVariantMap& ad) {
    QImage picture(1024, 768, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(QivFileUtil::saveImage(picture, "launchAD.png"));
    defaults().setObject(ad, kAdKey);
  }
};

TEST_F(LaunchScreenTest, JingleHoursAndSwitch) {
  struct Case {
    QTime at;
    bool jingle;
  };
  for (const Case& c : {Case{QTime(8, 0, 0), false}, Case{QTime(8, 0, 1), true}, Case{QTime(11, 59, 59), true},
                        Case{QTime(12, 0, 0), false}, Case{QTime(15, 30), true}, Case{QTime(21, 0, 0), false},
                        Case{QTime(23, 0), false}}) {
    Clock::setNow(QDateTime(QDate(2024, 6, 3), c.at));
    EXPECT_EQ(NewFeatureViewController::shouldPlayJingle(), c.jingle) << c.at.toString().toStdString();
  }
  defaults().setString("0", QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  Clock::setNow(QDateTime(QDate(2024, 6, 3), QTime(9, 0)));
  EXPECT_FALSE(NewFeatureViewController::shouldPlayJingle());
}

// Once the launch screen's first frame is out (at the latest when the window's
// half-second fallback for an unpainted frame has passed).
TEST_F(LaunchScreenTest, TheVolumeComesDownToOneHalfAboveZeroPointFiftyOne) {
  AudioSession* session = AudioSession::sharedInstance();
  const float before = session->outputVolume();
  session->setOutputVolume(0.52f);
  start(QTime(13, 0));
  EXPECT_TRUE(waitUntil([&] { return qFuzzyCompare(session->outputVolume(), 0.5f); }, 3000));
  TearDown();
  SetUp();
  session->setOutputVolume(0.51f);
  start(QTime(13, 0));
  waitUntil([] { return false; }, 700);  // past afterFirstFrame's 500 ms fallback
  EXPECT_FLOAT_EQ(session->outputVolume(), 0.51f);
  session->setOutputVolume(before);
}

// Even when the jingle's time comes before the first frame is out (here the
// window is hidden, so no frame comes at all), it plays at one half.
TEST_F(LaunchScreenTest, TheJinglePlaysAtOneHalfEvenBeforeTheFirstFrame) {
  AudioSession* session = AudioSession::sharedInstance();
  const float before = session->outputVolume();
  session->setOutputVolume(1.0f);
  start(QTime(9, 0), true);
  ASSERT_TRUE(waitUntil([&] { return SilentPlayer::plays == 1; }, 3000));
  EXPECT_FLOAT_EQ(SilentPlayer::volumeAtPlay, 0.5f);
  session->setOutputVolume(before);
}

// The full-screen splash is drawn as it is painted, at the pixels it takes on
// the screen: nothing larger is drawn first and scaled down.
TEST_F(LaunchScreenTest, TheSplashIsDrawnWhenPaintedAtThePixelsItTakes) {
  NewFeatureViewController* launch = start(QTime(13, 0));
  auto* splash = launch->view()->findChild<ImageView*>(QStringLiteral("splash"));
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->image().isNull());
  const QImage shown = splash->grab().toImage();
  const qreal scale = Window::pixelScaleOf(splash);
  EXPECT_EQ(splash->image().size(), (QSizeF(1024, 768) * scale).toSize());
  // What shows is the catalogue's picture.
  const QImage picture = UIImage::named(QStringLiteral("newStartImg"), QSize(1024, 768), scale).toImage();
  ASSERT_EQ(shown.size(), picture.size());
  for (const QPoint at : {QPoint(5, 5), QPoint(512, 280), QPoint(130, 130), QPoint(1000, 700)}) {
    const QPoint px = (QPointF(at) * scale).toPoint();
    EXPECT_EQ(shown.pixelColor(px).name(), picture.pixelColor(px).name()) << at.x() << "," << at.y();
  }
  EXPECT_NE(shown.pixelColor(5, 5), QColor(Qt::white));
}

// Once the launch screen has handed over, nothing keeps its full-screen
// splash: the picture cache lets it go (asked for again, it is drawn anew).
TEST_F(LaunchScreenTest, TheSplashIsLetGoOnceTheLaunchScreenHasHandedOver) {
  NewFeatureViewController* launch = start(QTime(13, 0));
  auto* splash = launch->view()->findChild<ImageView*>(QStringLiteral("splash"));
  ASSERT_NE(splash, nullptr);
  splash->grab();
  const qint64 drawn = splash->image().cacheKey();
  ASSERT_NE(drawn, 0);
  const qreal scale = Window::pixelScaleOf(splash);
  ASSERT_EQ(UIImage::named(QStringLiteral("newStartImg"), QSize(1024, 768), scale).cacheKey(), drawn);
  ASSERT_TRUE(waitUntil([&] { return handedOver(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_NE(UIImage::named(QStringLiteral("newStartImg"), QSize(1024, 768), scale).cacheKey(), drawn);
}

TEST_F(LaunchScreenTest, WithoutJingleTheSplashHandsOverAfterAboutThreeAndAHalfSeconds) {
  NewFeatureViewController* launch = start(QTime(13, 0));
  EXPECT_FALSE(launch->launchADImageView()->hasPicture());
  EXPECT_FALSE(launch->countdownRunning());
  EXPECT_FALSE(handedOver());
  ASSERT_TRUE(waitUntil([&] { return handedOver(); }, 3000));
  EXPECT_EQ(SilentPlayer::plays, 0);
  EXPECT_FALSE(app()->isOpenLaunchAD);
}

TEST_F(LaunchScreenTest, AJingleThatNeverEndsStillHandsOver) {
  NewFeatureViewController* launch = start(QTime(9, 0));
  ASSERT_TRUE(waitUntil([&] { return SilentPlayer::plays == 1; }, 3000));
  // Without its end the screen waits for the fall-back (8 s scaled), not for ever.
  QThread::msleep(40);
  QCoreApplication::processEvents();
  EXPECT_FALSE(handedOver());
  ASSERT_TRUE(waitUntil([&] { return handedOver(); }, 3000));
  EXPECT_EQ(launch->handOvers(), 1);
}

// The jingle's player (the media framework) is not made on the way to the
// launch screen's first frame; the jingle still plays.
TEST_F(LaunchScreenTest, TheJinglesPlayerIsMadeAfterTheFirstFrame) {
  NewFeatureViewController* launch = start(QTime(9, 0));
  EXPECT_EQ(launch->audioPlayer, nullptr);
  ASSERT_TRUE(waitUntil([&] { return SilentPlayer::plays == 1; }, 3000));
  ASSERT_NE(launch->audioPlayer, nullptr);
  EXPECT_FALSE(launch->audioPlayer->contentURL().isEmpty());
}

// ... and its player goes: a player kept open holds the sound output (and a
// sound server that went away) for every later player of the app.
TEST_F(LaunchScreenTest, TheJinglesEndHandsOverAndLetsGoOfItsPlayer) {
  NewFeatureViewController* launch = start(QTime(9, 0));
  ASSERT_TRUE(waitUntil([&] { return SilentPlayer::plays == 1; }, 3000));
  QPointer<MoviePlayer> jingle = launch->audioPlayer;
  emit jingle->playbackDidFinish(MoviePlayer::FinishReasonPlaybackEnded, 0, QString());
  EXPECT_TRUE(handedOver());
  EXPECT_TRUE(waitUntil([&] { return jingle.isNull(); }, 2000));
}

TEST_F(LaunchScreenTest, TheAdvertisementCountsDownAndCanBeSkipped) {
  storeAd({{"aid", 3}, {"objtype", "webopen"}, {"url", "http://ad/"}});
  NewFeatureViewController* launch = start(QTime(13, 0));
  LaunchADImageView* ad = launch->launchADImageView();
  ASSERT_TRUE(ad->hasPicture());
  EXPECT_EQ(ad->times, 4);
  EXPECT_TRUE(ad->timesButton()->isHidden());
  // The ticks come 22 ms apart: on a loaded machine the test may look only
  // after a later one. The button shows the count where it stands.
  ASSERT_TRUE(waitUntil([&] { return ad->times < 4; }, 2000));
  EXPECT_FALSE(ad->timesButton()->isHidden());
  EXPECT_EQ(ad->timesButton()->currentTitle(), QStringLiteral("跳过 %1").arg(ad->times));
  ad->timesButton()->sendActionsForEvent();
  EXPECT_TRUE(handedOver());
  // The countdown runs on to 0 and stops; it never hands over by itself.
  ASSERT_TRUE(waitUntil([&] { return !launch->countdownRunning(); }, 3000));
  EXPECT_EQ(ad->timesButton()->currentTitle(), QStringLiteral("跳过 0"));
  EXPECT_TRUE(defaults().contains(kAdKey));  // skipping keeps the stored advertisement
}

TEST_F(LaunchScreenTest, ATapOpensTheActivityPageWithItsQueryJoint) {
  struct Case {
    QString url;
    QString opened;
  };
  for (const Case& c : {Case{"http://a/x?id=1", "http://a/x?id=1&"}, Case{"http://a/x?", "http://a/x?"},
                        Case{"http://a/x?id=1&", "http://a/x?id=1&"}, Case{"http://a/x", "http://a/x?"}}) {
    SCOPED_TRACE(c.url.toStdString());
    storeAd({{"aid", 3}, {"objtype", "atvwebopen"}, {"url", c.url}, {"title", "t"}});
    NewFeatureViewController* launch = start(QTime(13, 0));
    launch->showAD();
    EXPECT_TRUE(handedOver());
    EXPECT_TRUE(app()->isOpenLaunchAD);
    EXPECT_FALSE(defaults().contains(kAdKey));
    EXPECT_TRUE(QivFileUtil::getLaunchADImage().isNull());
    auto* page = qobject_cast<TopAtvViewController*>(app()->psstackedVC->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->baseUrl, c.opened);
    // The root screen was made on the store front during the wait: the page
    // shows on the mine tab.
    EXPECT_EQ(app()->headVC->selectedTab(), "mine");
    EXPECT_TRUE(waitUntil([&] { return page->view()->isVisible(); }, 3000));
    TearDown();
    SetUp();
  }
}

TEST_F(LaunchScreenTest, ATapOnAnAdvertisementWithoutAddressOpensNothingButForgetsIt) {
  storeAd({{"aid", 3}, {"objtype", "webopen"}, {"url", ""}});
  NewFeatureViewController* launch = start(QTime(13, 0));
  launch->showAD();
  EXPECT_TRUE(handedOver());
  EXPECT_TRUE(app()->isOpenLaunchAD);
  EXPECT_FALSE(defaults().contains(kAdKey));
  EXPECT_TRUE(app()->psstackedVC->viewControllers().isEmpty());
}

TEST_F(LaunchScreenTest, TheNextAdvertisementIsStoredWhenTheScreenLeaves) {
  NewFeatureViewController* launch = start(QTime(13, 0));
  launch->takeAdsAnswer(QVariantMap{{"ads", QVariantList{}}});
  EXPECT_FALSE(launch->saveAdDictionary.has_value());
  launch->takeAdsAnswer(QVariantMap{{"ads", "nope"}});
  EXPECT_FALSE(launch->saveAdDictionary.has_value());
  // A first entry that is no advertisement must not replace the stored one.
  launch->takeAdsAnswer(QVariantMap{{"ads", QVariantList{"nope", QVariantMap{{"aid", 9}}}}});
  EXPECT_FALSE(launch->saveAdDictionary.has_value());
  launch->takeAdsAnswer(QVariantMap{{"ads", QVariantList{QVariantMap{}}}});
  EXPECT_FALSE(launch->saveAdDictionary.has_value());
  launch->takeAdsAnswer(QVariantMap{{"ads", QVariantList{QVariantMap{{"aid", 8}, {"image", ""}},
                                                         QVariantMap{{"aid", 9}}}}});
  ASSERT_TRUE(launch->saveAdDictionary.has_value());
  launch->moveToQivTabBarController();
  EXPECT_EQ(defaults().dictionaryForKey(kAdKey).value("aid").toInt(), 8);
}

TEST_F(LaunchScreenTest, AnAdvertisementOfMegabytesCostsNoOtherSetting) {
  // Anyone on the way of the plain HTTP answer can make its title 6 MB.
  defaults().setString("tk-4711", "app_token");
  defaults().setString("DEVICE-1", QString::fromLatin1(QivConfigUtil::kDeviceId));
  defaults().synchronize();
  NewFeatureViewController* launch = start(QTime(13, 0));
  launch->takeAdsAnswer(QVariantMap{{"ads", QVariantList{QVariantMap{{"aid", 8},
                                                                     {"title", QString(6'000'000, QChar(0x6587))},
                                                                     {"objtype", "webopen"},
                                                                     {"url", "http://a/x"},
                                                                     {"params", QVariantMap{{"x", QString(100000, 'p')}}}}}}});
  launch->moveToQivTabBarController();
  defaults().synchronize();
  const QString path = defaults().filePath();
  EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
  // The next start reads all of it.
  UserDefaults::resetStandard();
  EXPECT_EQ(defaults().stringForKey("app_token"), "tk-4711");
  EXPECT_EQ(defaults().stringForKey(QString::fromLatin1(QivConfigUtil::kDeviceId)), "DEVICE-1");
  const QVariantMap ad = defaults().dictionaryForKey(kAdKey);
  EXPECT_EQ(ad.value("aid").toInt(), 8);
  EXPECT_EQ(ad.value("url").toString(), "http://a/x");
  EXPECT_FALSE(ad.contains("title"));
  EXPECT_FALSE(ad.contains("params"));
}

TEST_F(LaunchScreenTest, TheHandOverNeverWaitsForTheAdvertisementsPicture) {
  // The picture's server answers only once the hand-over is over: a hand-over
  // that waited for the picture would wait until its fetch gave up, and the
  // picture would never be stored.
  QTcpServer pictures;
  ASSERT_TRUE(pictures.listen(QHostAddress::LocalHost));
  QPointer<QTcpSocket> asked;
  QByteArray request;
  QObject::connect(&pictures, &QTcpServer::newConnection, [&] {
    asked = pictures.nextPendingConnection();
    QObject::connect(asked, &QTcpSocket::readyRead, [&] { request += asked->readAll(); });
  });
  NewFeatureViewController* launch = start(QTime(13, 0));
  launch->takeAdsAnswer(QVariantMap{
      {"ads", QVariantList{QVariantMap{{"aid", 8}, {"image", QString("http://127.0.0.1:%1/ad.png").arg(pictures.serverPort())}}}}});
  launch->moveToQivTabBarController();
  EXPECT_TRUE(handedOver());
  EXPECT_TRUE(defaults().contains(kAdKey));
  ASSERT_TRUE(waitUntil([&] { return asked && request.contains("\r\n\r\n"); }, 10000));
  const QByteArray picture = TestPictures::png(Qt::yellow, QSize(64, 48));
  asked->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
               QByteArray::number(picture.size()) + "\r\n\r\n" + picture);
  asked->disconnectFromHost();
  EXPECT_TRUE(waitUntil([] { return !QivFileUtil::getLaunchADImage().isNull(); }, 10000));
  Dispatch::waitForGlobal();
  EXPECT_EQ(QivFileUtil::getLaunchADImage().size(), QSize(64, 48));
}

}  // namespace
