#include "app/NewFeatureViewController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <future>
#include <memory>
#include <utility>

#include "api/ApiQivGeneralHelper.h"
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/LaunchADImageView.h"
#include "messages/AlertPushMsg.h"
#include "model/AdItem.h"
#include "model/ServerValue.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"

namespace {
double g_timeScale = 1.0;
const QString kLaunchAdDictionary = QString::fromLatin1(QivConfigUtil::kLaunchAdDictionary);

// What of an advertisement the server sent is kept for the next start: the
// keys an advertisement has, each a number or a text of at most
// kMaxKeptText characters (anything larger is left out: a title of megabytes,
// which anyone on the way of the plain HTTP answer can send, would outgrow
// the settings file).
constexpr qsizetype kMaxKeptText = 2048;
QVariantMap keptAdvertisement(const QVariant& dict) {
  const QVariantMap d = ServerValue::map(dict);
  QVariantMap kept;
  for (const char* key : {"aid", "title", "target", "localImage", "image", "objtype", "objid", "url", "params"}) {
    const QVariant v = ServerValue::keepable(d.value(QLatin1String(key)), kMaxKeptText);
    if (v.isValid()) kept.insert(QLatin1String(key), v);
  }
  return kept;
}
const QString kSplash = QStringLiteral("newStartImg");

// The jingle as a file the media player can open.
QUrl jingleUrl() {
  const QString path = Paths::cachePath(QStringLiteral("brevinMusic.mp3"));
  if (!QFile::exists(path)) AtomicFile::copy(QStringLiteral(":/sound/brevinMusic.mp3"), path);
  return QFile::exists(path) ? QUrl::fromLocalFile(path) : QUrl();
}
}  // namespace

void NewFeatureViewController::setTimeScale(double scale) { g_timeScale = scale > 0 ? scale : 1.0; }
int NewFeatureViewController::scaled(int ms) { return qMax(1, int(ms * g_timeScale)); }

// The pixels per point the first window shows the launch screen at, and
// never fewer than the screen's own (an image view draws at the larger of the
// two: a window made smaller than its layout still paints on the screen's
// pixels).
qreal NewFeatureViewController::firstFramePixelScale() {
  const qreal screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  return qMax(Window::firstPixelScale(), screen);
}

// The splash fills the screen's 1024 x 768 points, stretched (the image
// view's default content mode).
void NewFeatureViewController::prepareSplash() {
  UIImage::prepare(kSplash, QSize(Window::kWidth, Window::kHeight), firstFramePixelScale());
}

namespace {
// The stored advertisement's picture as a worker reads it at the start, the
// file it reads, and the launch screen waiting for it.
struct PreparedAdvertisement {
  QString path;
  std::shared_ptr<std::packaged_task<QImage()>> read;
  std::shared_future<QImage> picture;
  QPointer<NewFeatureViewController> waiting;
};
std::optional<PreparedAdvertisement>& preparedAdvertisement() {
  static std::optional<PreparedAdvertisement> prepared;
  return prepared;
}
QString launchAdvertisementFile() { return QivFileUtil::documentDirectory() + QStringLiteral("/launchAD.png"); }

// The picture read at the start, when it is of this home's file: ready,
// still being read (nullopt and reading), or none was read (nullopt).
std::optional<QImage> takePreparedAdvertisement(bool* reading) {
  *reading = false;
  auto& prepared = preparedAdvertisement();
  if (!prepared) return std::nullopt;
  if (prepared->path != launchAdvertisementFile()) {
    prepared.reset();
    return std::nullopt;
  }
  if (prepared->picture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    *reading = true;
    return std::nullopt;
  }
  QImage picture = prepared->picture.get();
  prepared.reset();
  return picture;
}
}  // namespace

// The advertisement's picture, as large as the server sent it (a tablet's
// full screen at twice its points or more), takes longer to decode than the
// launch screen takes to show (a 2048 x 1536 picture about 20 ms, and several
// times that for the first touch of its memory). A worker reads it once the
// launch screen's first frame is out (a worker mapping memory before holds
// up the main thread's own page faults), scaled once to the pixels its view
// fills (aspect fill of the screen's points), so its paint only copies it.
// The first frame shows the splash, and the advertisement comes over it once
// read.
void NewFeatureViewController::prepareLaunchAdvertisement() {
  preparedAdvertisement().reset();
  if (!QivFileUtil::hasImageWithNameString(QStringLiteral("launchAD.png"))) return;
  const QString path = launchAdvertisementFile();
  const qreal scale = firstFramePixelScale();
  auto task = std::make_shared<std::packaged_task<QImage()>>([path, scale] {
    QImage picture(path);
    if (picture.isNull()) return picture;
    const QSizeF shown =
        QSizeF(picture.size()).scaled(QSizeF(Window::kWidth, Window::kHeight), Qt::KeepAspectRatioByExpanding);
    const QSize pixels(qMax(1, qRound(shown.width() * scale)), qMax(1, qRound(shown.height() * scale)));
    if (pixels.width() < picture.width())
      picture = picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    picture.setDevicePixelRatio(picture.width() / shown.width());
    return picture;
  });
  preparedAdvertisement() = PreparedAdvertisement{path, task, task->get_future().share(), {}};
}

void NewFeatureViewController::beginReadingLaunchAdvertisement() {
  auto& prepared = preparedAdvertisement();
  if (!prepared || !prepared->read) return;
  Dispatch::global([task = std::exchange(prepared->read, nullptr)] {
    (*task)();
    Dispatch::main([] {
      auto& prepared = preparedAdvertisement();
      if (prepared && prepared->waiting) prepared->waiting->showPreparedAdvertisement();
    });
  });
}

void NewFeatureViewController::showPreparedAdvertisement() {
  bool reading = false;
  const std::optional<QImage> picture = takePreparedAdvertisement(&reading);
  if (!picture || picture->isNull() || !launchADImageView_ || handOvers_ > 0) return;
  launchADImageView_->setPicture(QPixmap::fromImage(*picture));
  startAdvertisement();
}

NewFeatureViewController::NewFeatureViewController(QObject* parent) : ViewController(parent) {
  countdown_.setInterval(scaled(1100));
  connect(&countdown_, &QTimer::timeout, this, [this] { timerFireMethod(); });
  jingleFallback_.setSingleShot(true);
  connect(&jingleFallback_, &QTimer::timeout, this, [this] {
    qCWarning(lcApp) << "the jingle did not report its end; handing over";
    moveToQivTabBarController();
  });
}

NewFeatureViewController::~NewFeatureViewController() {
  if (audioPlayer) audioPlayer->stop();
}

void NewFeatureViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("newFeatureView"));
  v->setBackgroundColor(Qt::white);
  setView(v);
}

void NewFeatureViewController::viewDidLoad() {
  AppDelegate::shared()->isOpenLaunchAD = false;
  auto* splash = new ImageView(QRectF(0, 0, 1024, 768), view());
  splash->setObjectName(QStringLiteral("splash"));
  // Drawn as the first frame is painted, at the screen's pixels (taken as a
  // worker drew it at the start when it was prepared: prepareSplash).
  splash->setImageNamed(kSplash);
  const bool jingle = shouldPlayJingle();
  if (jingle) {
    QTimer::singleShot(scaled(600), this, [this] { timerAction(); });
  } else {
    QTimer::singleShot(scaled(600), this, [this] { timerActionWithOutBrevinMusic(); });
  }
  configureNomalView();
  // The advertisement of the next start is asked for once the first frame is
  // out, after the launch's requests: the frame does not wait for its signing
  // and sending. The audio session (it loads the media framework's devices)
  // and the jingle's player are made after it; the jingle starts after 0.6 s,
  // and lowers the volume again itself should it come first. Without a
  // window (the view made on its own) there is no frame to wait for.
  Window* window = AppDelegate::shared()->window;
  if (!window) {
    lowerVolumeForGreeting();
    loadLaunchAD();
    return;
  }
  QPointer<NewFeatureViewController> self(this);
  window->afterFirstFrame([self] {
    if (self) self->loadLaunchAD();
  });
  window->afterFirstFrame([self, jingle] {
    lowerVolumeForGreeting();
    if (jingle && self && !self->audioPlayer) self->setUpMyTimer();
  });
}

// --- the jingle -------------------------------------------------------------------------------

QDateTime NewFeatureViewController::getCustomDateWithHour(int hour) {
  const QDateTime now = Clock::now();
  return QDateTime(now.date(), QTime(hour, 0, 0), now.timeSpec());
}

bool NewFeatureViewController::isBetweenFromHour(int fromHour, int toHour) {
  const QDateTime now = Clock::now();
  const bool inside = now > getCustomDateWithHour(fromHour) && now < getCustomDateWithHour(toHour);
  if (inside) qCDebug(lcApp).noquote() << QStringLiteral("该时间在 %1:00-%2:00 之间！").arg(fromHour).arg(toHour);
  return inside;
}

bool NewFeatureViewController::shouldPlayJingle() {
  return QivConfigUtil::getChangeBrevinMusic() && (isBetweenFromHour(8, 12) || isBetweenFromHour(15, 21));
}

void NewFeatureViewController::setUpMyTimer() {
  audioPlayer = MoviePlayer::create(this);
  audioPlayer->setContentURL(jingleUrl());
  connect(audioPlayer, &MoviePlayer::playbackDidFinish, this, [this](int reason, int, const QString&) {
    audioPlayerDidFinishPlaying(reason == MoviePlayer::FinishReasonPlaybackEnded);
  });
  audioPlayer->prepareToPlay();
}

void NewFeatureViewController::lowerVolumeForGreeting() {
  AudioSession* session = AudioSession::sharedInstance();
  if (session->outputVolume() > 0.51f) session->setOutputVolume(0.5f);
}

void NewFeatureViewController::timerAction() {
  lowerVolumeForGreeting();
  if (!audioPlayer) setUpMyTimer();
  // Whatever happens to the jingle, the window is handed over in the end.
  jingleFallback_.start(scaled(kJingleFallbackMs));
  prepareMediaPlayerSoon();
  if (audioPlayer && !audioPlayer->contentURL().isEmpty())
    audioPlayer->play();
  else
    audioPlayerDidFinishPlaying(false);
}

void NewFeatureViewController::timerActionWithOutBrevinMusic() {
  QTimer::singleShot(scaled(3000), this, [this] { moveToQivTabBarController(); });
  prepareMediaPlayerSoon();
}

void NewFeatureViewController::prepareMediaPlayerSoon() {
  // Half-way through what is left of the wait the screen that follows is
  // painted once where nobody sees it, so the hand-over's frame only draws
  // what is ready, and the playback engine makes its player: its media
  // framework loads while nothing else happens, so the first story of the
  // session sounds sooner. The screen that follows comes first: when it is
  // not made yet or already shows (a short wait), the player is made once the
  // next frame is out.
  QPointer<NewFeatureViewController> self(this);
  QTimer::singleShot(scaled(1500), this, [self] {
    AppDelegate* app = AppDelegate::shared();
    auto prepare = [] {
      if (SongViewController* engine = AppDelegate::shared()->songVC) engine->preparePlayer();
    };
    const bool nextScreenMade = app->mainController && app->mainController->isViewLoaded();
    const bool waiting = app->window && app->window->rootViewController() == self.data();
    if (nextScreenMade && waiting) {
      app->window->prepareToShow(app->mainController);
      prepare();
    } else if (app->window) {
      app->window->afterFirstFrame(prepare);
    }
  });
}

void NewFeatureViewController::audioPlayerDidFinishPlaying(bool) {
  jingleFallback_.stop();
  // The jingle is heard once: its player goes (perhaps inside its own
  // notification, hence the zero timer), and with it its hold on the sound
  // output, which would otherwise keep a sound server that went away in use
  // for every later player of the app.
  if (MoviePlayer* jingle = audioPlayer) {
    audioPlayer = nullptr;
    jingle->stop();
    QTimer::singleShot(0, this, [jingle = QPointer<MoviePlayer>(jingle)] { delete jingle.data(); });
  }
  moveToQivTabBarController();
}

// --- the advertisement -------------------------------------------------------------------------

LaunchADImageView* NewFeatureViewController::launchADImageView() {
  if (!launchADImageView_) {
    bool reading = false;
    QImage picture;
    if (std::optional<QImage> prepared = takePreparedAdvertisement(&reading)) {
      picture = *prepared;
    } else if (reading) {
      // Shown once the worker has read it.
      preparedAdvertisement()->waiting = this;
    } else {
      picture = QivFileUtil::getLaunchADImage();
    }
    launchADImageView_ = new LaunchADImageView(QRectF(view()->rect()),
                                               picture.isNull() ? QPixmap() : QPixmap::fromImage(picture), view());
  }
  return launchADImageView_;
}

void NewFeatureViewController::configureNomalView() {
  launchADImageView()->raise();
  startAdvertisement();
}

void NewFeatureViewController::startAdvertisement() {
  LaunchADImageView* ad = launchADImageView_;
  if (!ad || !ad->hasPicture() || countdown_.isActive()) return;
  qCDebug(lcApp).noquote() << QStringLiteral("有开屏广告啦！！！！！！！！！");
  countdown_.start();
  ad->timesButton()->addTarget(this, [this](Button*) { jumpAction(); });
  QPointer<NewFeatureViewController> self(this);
  addGestureRecognizer(ad, new TapGestureRecognizer([self](TapGestureRecognizer*) {
    if (self) self->showAD();
  }));
}

bool NewFeatureViewController::countdownRunning() const { return countdown_.isActive(); }

void NewFeatureViewController::timerFireMethod() {
  LaunchADImageView* ad = launchADImageView_;
  if (!ad || ad->times == 0) {
    countdown_.stop();
    return;
  }
  ad->times -= 1;
  qCDebug(lcApp).noquote() << QStringLiteral("开屏广告倒计时 %1").arg(ad->times);
  ad->timesButton()->show();
  ad->showTimes();
}

void NewFeatureViewController::jumpAction() {
  moveToQivTabBarController();
  Analytics::event(QStringLiteral("skip_welcome_ad"));
}

void NewFeatureViewController::showAD() {
  qCDebug(lcApp).noquote() << QStringLiteral("点击开屏广告");
  UserDefaults& defaults = UserDefaults::standard();
  const QVariant stored = defaults.objectForKey(kLaunchAdDictionary);
  if (!stored.isValid() || stored.toMap().isEmpty()) {
    moveToQivTabBarController();
    return;
  }
  defaults.removeObjectForKey(kLaunchAdDictionary);
  QivFileUtil::removeLaunchADImage();
  AppDelegate* app = AppDelegate::shared();
  app->isOpenLaunchAD = true;
  moveToQivTabBarController();
  // The root screen is made during the wait, on the store front: the page
  // opens on the mine tab, where the advertisement's pages are pushed.
  if (app->headVC && app->headVC->mineBtn && app->homeVC && app->homeVC->isViewLoaded() &&
      !app->headVC->mineBtn->isSelected())
    app->headVC->mineBtnClick(app->headVC->mineBtn);

  const AdItemPtr item = AdItem::initAdItemWithDict(stored);
  if (!item || item->url.isEmpty()) return;
  if (item->objType == QLatin1String("webopen")) {
    if (app->psstackedVC)
      app->psstackedVC->pushViewController(new VKEasyWebViewController(item->url, item->title), nullptr, true);
  } else if (item->objType == QLatin1String("atvwebopen")) {
    const QString url = AppDelegate::activityAddress(item->url);
    if (app->psstackedVC)
      app->psstackedVC->pushViewController(new TopAtvViewController(url, 1, item->title), nullptr, true);
  }
  Analytics::event(QStringLiteral("click_welcome_ad"));
  QivStatClick::event(QStringLiteral("click"), QString(), QStringLiteral("launch"), QStringLiteral("ad"),
                      QString::number(item->adId));
}

void NewFeatureViewController::moveToQivTabBarController() {
  ++handOvers_;
  AppDelegate* app = AppDelegate::shared();
  if (app->window && app->mainController && app->window->rootViewController() != app->mainController)
    app->window->setRootViewController(app->mainController);
}

void NewFeatureViewController::takeAdsAnswer(const std::optional<QVariantMap>& result) {
  if (!result) return;
  const QVariantList ads = result->value(QStringLiteral("ads")).toList();
  if (result->value(QStringLiteral("ads")).typeId() != QMetaType::QVariantList || ads.isEmpty()) return;
  // An entry that is no advertisement would replace the stored one with nothing.
  const QVariantMap first = keptAdvertisement(ads.first());
  if (first.isEmpty()) return;
  saveAdDictionary = first;
}

void NewFeatureViewController::viewDidDisappear(bool) {
  // The launch screen is not shown again: its full-screen pictures go.
  if (auto* splash = view()->findChild<ImageView*>(QStringLiteral("splash"))) splash->setImage(QPixmap());
  UIImage::trimUnusedSoon();
  if (!saveAdDictionary) return;
  UserDefaults& defaults = UserDefaults::standard();
  defaults.setObject(*saveAdDictionary, kLaunchAdDictionary);
  defaults.synchronize();
  // The picture is fetched off the main thread, so the interface never waits
  // for the transfer; it only has to be on disk before the next start.
  const QString image = saveAdDictionary->value(QStringLiteral("image")).toString();
  Dispatch::global([image] { QivFileUtil::saveLaunchADImageFromImageUrl(image); });
}

void NewFeatureViewController::loadLaunchAD() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.getAds"));
  call.addParam(QStringLiteral("preload"), QStringLiteral("position"));
  call.sendRequestWithXMLDelegate(this, 30);
}

void NewFeatureViewController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                         const XmlRpcResponse& response) {
  if (request.method() != QLatin1String("qiv.getAds")) return;
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() == 0 && answer.retcode() == 0)
    takeAdsAnswer(answer.resultMap());
}

void NewFeatureViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  ApiBaseHelper::reportRequestFailure(error);
}
