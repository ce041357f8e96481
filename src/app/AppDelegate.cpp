// The hub's start-up sequence and life cycle, its alerts, the device identity
// texts and the hand-offs to the playback engine and the mine tab's panes.
// The other concerns of the class live in AppDelegate<Concern>.cpp:
// LaunchRequests, StatusPoll, PushAndUrls, SavedQueues and Downloads.
#include "app/AppDelegate.h"

#include <QFile>
#include <QThread>

#include "BuildConfig.h"
#include "Utils/ApplicationHub.h"
#include "Utils/DeviceIdentity.h"
#include "account/AgeFilterController.h"
#include "account/LoginEntryController.h"
#include "api/QivBizUtil.h"
#include "app/AppDelegateInternal.h"
#include "app/AppServiceKeys.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "app/StartupSequence.h"
#include "app/StorageTroubleNotice.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "model/FeedbackMessage.h"
#include "model/Song.h"
#include "platform/MemoryUse.h"
#include "platform/AppLifecycle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/net/DownloadQueue.h"
#include "platform/services/Analytics.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/PushClient.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/SessionAnalytics.h"
#include "platform/services/ShareClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/sql/SqlDatabase.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "player/PlayViewController.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"
#include "views/ShadowView.h"

using namespace AppDelegateInternal;

namespace {
AppDelegate* g_shared = nullptr;

// The lower folders reach the hub as an ApplicationHub; this hands them this one.
[[maybe_unused]] const bool g_hubMakerSet =
    (ApplicationHub::setMaker([]() -> ApplicationHub* { return AppDelegate::shared(); }), true);

const QString kChildPictureFile = QStringLiteral("userBabyIcon.png");

// The child's picture while none of the child was saved: by the child's sex,
// a boy's when it is not known.
QString defaultChildPictureName() {
  const QString gender = defaults().stringForKey(key(QivConfigUtil::kKidGender));
  const bool boy = !defaults().contains(key(QivConfigUtil::kKidGender)) || gender.toInt() == 1;
  return boy ? QStringLiteral("boyIcon") : QStringLiteral("girlIcon");
}
}  // namespace

AppDelegate* AppDelegate::shared() {
  if (!g_shared) g_shared = new AppDelegate();
  return g_shared;
}

void AppDelegate::resetShared() {
  delete g_shared;
  g_shared = nullptr;
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
  connect(RemoteCommands::shared(), &RemoteCommands::remoteControlReceived, this,
          &AppDelegate::remoteControlReceivedWithEvent);
}

AppDelegate::~AppDelegate() {
  stopUpdateVIPStateTimer();
  // Tasks let their transfers go before the queue stops.
  downloadRegistry().clear();
  delete queue;
  queue = nullptr;
}

bool AppDelegate::didFinishLaunchingWithOptions(const QVariantMap& launchOptions) {
  // The launch screen's splash is drawn on a worker while the steps run,
  // ready for its first frame; that worker reads the picture catalogue
  // first, which the first screens' pictures need as well. Nothing else goes
  // to the workers before that frame (the step "workers" below): a worker
  // that loads a library or maps memory meanwhile holds up the main thread's
  // own loading and page faults.
  NewFeatureViewController::prepareSplash();
  NewFeatureViewController::prepareLaunchAdvertisement();
  QPointer<AppDelegate> self(this);
  StartupSequence steps;

  // Before the launch screen's first frame: what that frame and the steps
  // after it need, in the order of their reads (later steps read what earlier
  // ones leave: the stored database version, the first-launch mark, the lists).
  steps.beforeFirstFrame("poll interval and channel", [this] {
    intervalForMessageUpdate = 10;
    channelNum = QStringLiteral("App Store");
  });
  steps.beforeFirstFrame("session analytics", [this] {
    SessionAnalytics::setCrashReportEnabled(true);
    SessionAnalytics::startWithAppId(AppServiceKeys::kSessionAnalyticsAppId, channelNum);
  });
  steps.beforeFirstFrame("switches", [] {
    if (!defaults().contains(key(QivConfigUtil::kChangeSureParents))) QivConfigUtil::updateChangeSureParents(true);
    if (!defaults().contains(key(QivConfigUtil::kChangeBrevinMusic))) QivConfigUtil::updateChangeBrevinMusic(true);
  });
  steps.beforeFirstFrame("rating prompt", [self] {
    RatingPrompt::setAppId(AppServiceKeys::kStoreAppId);
    RatingPrompt::setDaysUntilPrompt(0);
    RatingPrompt::setUsesUntilPrompt(6);
    RatingPrompt::setDidDisplayPrompt([self] {
      if (self) self->shouldShowRate = true;
    });
  });
  steps.beforeFirstFrame("child's sex code of older versions", [] { QivConfigUtil::fixKidGenderBeforeVersion1_2(); });
  steps.beforeFirstFrame("WeChat client", [] { WeChatClient::registerApp(AppServiceKeys::kWeChatAppId); });
  steps.beforeFirstFrame("share client platforms", [] {
    ShareClient::setQQ(AppServiceKeys::kQQAppId, AppServiceKeys::kQQAppKey, AppServiceKeys::kHomePage);
    ShareClient::setQQWebLoginAllowed(true);
    ShareClient::setWeChat(AppServiceKeys::kWeChatAppId, AppServiceKeys::kWeChatAppSecret, AppServiceKeys::kHomePage);
    ShareClient::openSinaSSO(AppServiceKeys::kWeiboRedirectUrl);
  });
  steps.beforeFirstFrame("usage analytics", [this] {
    Analytics::startWithAppkey(AppServiceKeys::kAnalyticsAppKey, 1, channelNum);
    ShareClient::setAppKey(AppServiceKeys::kAnalyticsAppKey);
    ShareClient::setLogEnabled(false);
    ShareClient::setSharePanelSize(QSize(520, 480));
  });
  steps.beforeFirstFrame("window", [this] {
    window = new Window();
    window->setWindowTitle(QString::fromUtf8(WENLO_APP_NAME));
  });
  steps.beforeFirstFrame("first-launch mark", [] {
    if (!defaults().boolForKey(key(QivConfigUtil::kEverLaunched))) {
      defaults().setBool(true, key(QivConfigUtil::kEverLaunched));
      defaults().setBool(true, key(QivConfigUtil::kFirstLaunch));
    }
  });
  // Before the database step: the tasks see the database version of the previous start.
  steps.beforeFirstFrame("download tasks", [this] { restoreDownloadTasks(); });
  steps.beforeFirstFrame("categories list", [this] { catListArray.clear(); });
  steps.beforeFirstFrame("database", [this] { initDB(); });
  steps.beforeFirstFrame("controllers", [this] { initViewController(); });
  steps.beforeFirstFrame("saved categories", [this] {
    if (const auto saved = readObjectsFromFileNamed(QStringLiteral("catlist.tmp")))
      catListArray.append(saved->toMap().value(QStringLiteral("playlist")).toList());
  });
  steps.beforeFirstFrame("window shown", [this] {
    window->setRootViewController(launchScreen);
    window->makeKeyAndVisible();
  });
  steps.beforeFirstFrame("push client", [this, launchOptions] {
    PushClient::startWithAppkey(AppServiceKeys::kAnalyticsAppKey, launchOptions);
    PushClient::setChannel(channelNum);
    PushClient::setAutoAlert(false);
    PushClient::setAlias(QivBizUtil::getApiDeviceId(), QStringLiteral("deviceId"), [](const QString& error) {
      if (!error.isEmpty()) qCInfo(lcApp).noquote() << QStringLiteral("addAliasError=%1").arg(error);
    });
  });
  steps.beforeFirstFrame("remote notifications", [self] {
    PushClient::setOnDeviceToken([self](const QByteArray& token) {
      if (self) self->didRegisterForRemoteNotificationsWithDeviceToken(token);
    });
    PushClient::setLogEnabled(true);
  });
  steps.beforeFirstFrame("launching push", [this, launchOptions] {
    isOpenFromPush = false;
    if (launchOptions.isEmpty()) return;
    qCInfo(lcApp).noquote() << "\napns -> didFinishLaunchingWithOptions,launchOptions Data:\n" << launchOptions;
    const QVariantMap payload = launchOptions.value(kRemoteNotificationKey).toMap();
    if (payload.isEmpty()) return;
    receiveRemoteNotification(payload);
    if (!defaults().boolForKey(key(QivConfigUtil::kFirstLaunch))) {
      isOpenFromPush = true;
      pushWithNotification(payload);
    }
  });
  steps.beforeFirstFrame("request error observer", [this, self] {
    NotificationCenter::defaultCenter().addObserver(this, Notifications::XMLRPCRequestError, [self](const Notification& n) {
      if (!self) return;
      const qint64 code = n.userInfo.value(QStringLiteral("retcode")).toLongLong();
      // The answers of the status poll arrive on its thread; alerts live on the main one.
      Dispatch::mainSync([self, code] {
        if (self) self->showRequestErrorMessage(code);
      });
    });
  });
  steps.beforeFirstFrame("crash reporter", [] { CrashReporter::startWithAppId(AppServiceKeys::kCrashReporterAppId); });
  steps.beforeFirstFrame("storage trouble notice", [this] { StorageTroubleNotice::watch(this); });

  // Once the launch screen's first frame is out, which waits for none of
  // these. First the workers' share, then the launch's requests in their
  // order (their answers come while the launch screen shows), then the root
  // screen, made during the launch screen's wait so that the hand-over only
  // puts it in place (the launch screen prepares the media player later in
  // its wait).
  steps.afterFirstFrame("workers", [this] { prepareAfterFirstFrame(); });
  steps.afterFirstFrame("install-tracking ping", [this] { sendInstallTrackingPing(); });
  steps.afterFirstFrame("qiv.getHotKeywords", [this] { loadHotKeywords(); });
  steps.afterFirstFrame("wenlo.preload", [this] { loadPreload(); });
  steps.afterFirstFrame("wenlo.getCatList", [this] { loadCategoryList(); });
  steps.afterFirstFrame("qiv.getMemberBasicInfo", [this] { requestUserInfo(); });
  steps.afterFirstFrame("qiv.checkNewCount", [this] { requestUserStatus(); });
  steps.afterFirstFrame("root screen", [this] {
    if (mainController) mainController->view();
  });
  // Badge, sound and alert; from system version 8 on with the action category
  // "category1" (accept in the foreground, reject in the background). The
  // token it answers with is sent to the server.
  steps.afterFirstFrame("remote notification registration", [] {
    const bool withCategories = QivFileUtil::compareVersions(QivConfigUtil::getSystemVersion(), "8.0") >= 0;
    PushClient::registerForRemoteNotifications(withCategories ? QStringList{QStringLiteral("category1")}
                                                              : QStringList{});
  });
  // The use count is written to the settings file.
  steps.afterFirstFrame("rating prompt launch", [] { RatingPrompt::appLaunched(true); });
  // Making a text field loads its font and style, which the launch screen does not need.
  steps.afterFirstFrame("keyboard", [this] { preloadKeyboard(); });
  // The poll's first call is an interval away (not when the app went to the
  // background before this).
  steps.afterFirstFrame("status poll", [this] {
    if (AppLifecycle::shared()->state() == AppLifecycle::State::Active) setUpdateVIPStateTimer();
  });
  // What saves cut short by an earlier run left: a worker removes it.
  steps.afterFirstFrame("leftover files", [] {
    Dispatch::global([] { QivFileUtil::removeLeftoverFiles(); }, Dispatch::Priority::Low);
  });
  // The chat kept before each family's was kept apart: whose it is now.
  steps.afterFirstFrame("chat of earlier versions", [] { QivDBUtil::adoptMessagesOfEarlierVersions(); });

  steps.run(this, [this] { return window.data(); });
  return true;
}

void AppDelegate::initDB() {
  // The version stored before this start: read before the manager opens the
  // file, since a new file stores the current version at once.
  preversion = WLDBManager::version();
  // A file of the current version is being opened on a worker (openSoon):
  // there is nothing to upgrade or copy, and whoever needs it first waits for
  // that open, not the start-up steps.
  if (WLDBManager::checkIfDBVersionIsNewest()) return;
  WLDBManager* manager = WLDBManager::shareInstance();
  if (!WLDBManager::checkIfDBVersionIsNewest()) {
    if (!manager->upgradeDB()) qCWarning(lcApp) << "upgrade DB failed";
  }
  // The oldest store's messages, when the stored version or the tables
  // found at the open say this is it. The copy takes only the messages the
  // store lacks, so a version misread (a damaged byte) copies nothing twice.
  const int found = manager->versionFoundAtOpen();
  if (preversion == QLatin1String("1") || (found >= 0 && found < 2)) {
    if (copyOldFeedbackToNew())
      qCInfo(lcApp) << "copy feedback success";
    else
      qCWarning(lcApp) << "ERROR: copy feedback faild!";
  }
}

bool AppDelegate::copyOldFeedbackToNew() {
  const QString path = QivFileUtil::documentDirectory() + QStringLiteral("/Feedback.db");
  if (!QFile::exists(path)) return false;
  SqlDatabase old(path);
  // Only read: a read-write open would switch its journal and leave log
  // files beside it.
  if (!old.openReadOnly()) return false;
  {
    // Each message as many times as the old file holds it, less the times
    // the store holds it already (an earlier start copied it).
    auto same = [](qint64 inOrOut, const QString& replyId, const QString& text, const QString& time) {
      return QStringList{QString::number(inOrOut), replyId, text, time}.join(QChar(0));
    };
    QHash<QString, int> held;
    for (const FeedbackMessagePtr& m : QivDBUtil::getMessageArray())
      if (m) ++held[same(m->inOrOut, m->replyid, m->context, m->createTime)];
    SqlResultSet rs = old.executeQuery(QStringLiteral("SELECT * FROM Messages"));
    while (rs.next()) {
      auto message = FeedbackMessage::initWithGuestBookId(
          QString(), rs.longLongIntForColumn("inorout"), QString(), rs.stringForColumn("replyid"),
          rs.stringForColumn("context"), rs.stringForColumn("create_ts"));
      int& copies = held[same(message->inOrOut, message->replyid, message->context, message->createTime)];
      if (copies > 0) {
        --copies;
        continue;
      }
      QivDBUtil::addMessage(message);
    }
  }
  const bool failed = old.hadError();
  if (failed) qCWarning(lcApp).noquote() << QStringLiteral("Err %1: %2").arg(old.lastErrorCode()).arg(old.lastErrorMessage());
  old.close();
  return !failed;
}

QImage AppDelegate::childPicture() {
  if (babyIcon_.isNull()) {
    const QImage saved = QivFileUtil::getImageWithNameString(kChildPictureFile);
    babyIcon_ = !saved.isNull() ? saved : UIImage::named(defaultChildPictureName()).toImage();
  }
  return babyIcon_;
}

void AppDelegate::initViewController() {
  shadowAnimate = true;
  shouldShowRate = false;
  buildRootControllers();

  if (defaults().boolForKey(key(QivConfigUtil::kFirstLaunch)))
    mainController = new NavigationController(new AgeFilterController(), this);
  else
    mainController = new NavigationController(homeVC, this);
  mainController->setNavigationBarHidden(true);
  // The launch screen becomes the window's root when the window shows.
  launchScreen = new NewFeatureViewController(this);
  isShowPlayView = false;
  createDownloadQueue();
  moreBtnArray.clear();
}

void AppDelegate::prepareAfterFirstFrame() {
  // The launch screen's advertisement is the next thing the family sees.
  NewFeatureViewController::beginReadingLaunchAdvertisement();
  // The launch's requests are signed.
  QivBizUtil::prepareSigningSoon();
  // The database is opened while nothing of this start has read or written
  // it yet.
  WLDBManager::openSoon();
  // The font list (the system's font configuration is loaded for it): the
  // launch screen shows no text, the root screen's first labels find it read.
  Dispatch::global([] { UIFont::systemFamily(); }, Dispatch::Priority::Low);
  // The child's default picture (no picture of the child saved), ready when
  // the mine tab or a profile pane asks for it.
  if (!QivFileUtil::hasImageWithNameString(kChildPictureFile)) UIImage::prepare(defaultChildPictureName());
}

void AppDelegate::buildRootControllers() {
  homeVC = new HomeViewController(this);
  headVC = new HeadViewController(this);
  createPlaybackControllers();
  bodyVC = new BodyViewController(this);
  psstackedVC = new StackedViewController(bodyVC, this);
  psstackedVC->setLeftInset(124);
  psstackedVC->setLargeLeftInset(204);
  psstackedVC->setFrame(QRect(0, 0, 1024, 624));
  psstackedVC->setDelegate(this);
}

void AppDelegate::preloadKeyboard() {
  if (!window) return;
  auto* field = new TextField(window->rootView());
  field->becomeFirstResponder();
  field->resignFirstResponder();
  delete field;
}

// --- life cycle ----------------------------------------------------------------------------------

void AppDelegate::applicationDidEnterBackground() {
  AppLifecycle* life = AppLifecycle::shared();
  const int task = life->beginBackgroundTask();
  if (task > 0) {
    // Snapshots are taken on the main thread; the files are written by workers.
    saveDataInList();
    life->endBackgroundTask(task);
  }
  stopUpdateVIPStateTimer();
  MemoryUse::giveBackWhenAtRest();
}

void AppDelegate::applicationWillEnterForeground() { setUpdateVIPStateTimer(); }

void AppDelegate::applicationWillTerminate() {
  saveDataInList();
  stopUpdateVIPStateTimer();
  // Termination waits until both files are on disk (a picture fetch still
  // under way on a worker does not hold the exit for longer than this).
  Dispatch::waitForGlobal(5000);
}

void AppDelegate::watchLifecycle() {
  AppLifecycle* life = AppLifecycle::shared();
  if (window) life->watch(window);
  connect(life, &AppLifecycle::didEnterBackground, this, &AppDelegate::applicationDidEnterBackground,
          Qt::UniqueConnection);
  connect(life, &AppLifecycle::willEnterForeground, this, &AppDelegate::applicationWillEnterForeground,
          Qt::UniqueConnection);
  connect(life, &AppLifecycle::willTerminate, this, &AppDelegate::applicationWillTerminate, Qt::UniqueConnection);
}

// --- hub duties ----------------------------------------------------------------------------------

void AppDelegate::showRequestErrorMessage(qint64 code) {
  if (code != -1016) return;
  if (!requestErrorView) {
    requestErrorView = new AlertView(QStringLiteral("警告"), QStringLiteral("系统时间不正确，请调整后重试"), QString(),
                                     {QStringLiteral("确定")});
  }
  if (!requestErrorView->isVisible()) requestErrorView->show();
}

void AppDelegate::showLoginEnterMethod() {
  auto* login = new LoginEntryController(4);
  login->setLoginPlaceType(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  prepareModal(nav);
  ViewController* presenter = homeVC ? static_cast<ViewController*>(homeVC) : static_cast<ViewController*>(bodyVC);
  if (!presenter) return;
  QPointer<LoginEntryController> screen(login);
  presenter->presentViewController(nav, true, [screen] {
    if (screen && screen->isViewLoaded())
      static_cast<View*>(screen->view())->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

void AppDelegate::sleep1s() { QThread::sleep(1); }

// --- device identity texts ---------------------------------------------------------------------

QString AppDelegate::userAgent() { return DeviceIdentity::userAgent(); }

QString AppDelegate::macString() const { return DeviceIdentity::macString(); }
QString AppDelegate::idfaString() const { return DeviceIdentity::idfaString(); }
QString AppDelegate::idfvString() const { return DeviceIdentity::idfvString(); }

// --- what other parts of the app provide ----------------------------------------------------------
// These hand the shell's steps to the engines, the download registry and the
// API client as they become part of the app.

void AppDelegate::restoreDownloadTasks() { exportDownloadingDataToDownloaders(); }
void AppDelegate::createPlaybackControllers() {
  if (!playVC) new PlayViewController(this);  // registers itself as playVC
  if (!songVC) songVC = new SongViewController(this);
  if (playVC) playVC->attachEngine(songVC);
}
void AppDelegate::createDownloadQueue() { downloadQueue(); }

// --- playback and the mine tab's panes ----------------------------------------------------------

void AppDelegate::remoteControlReceivedWithEvent(int subtype) {
  if (songVC) songVC->remoteControlReceivedWithEvent(subtype);
}

void AppDelegate::hidePlayView() {
  if (songVC && isShowPlayView) songVC->toShowPlayView();
}

void AppDelegate::playSongWithId(qint64 songId) {
  if (songVC) songVC->loadSongId(songId);
}

void AppDelegate::playSong(const AudioPtr& song, qint64 cellType) {
  // Only a popup opened by id (push, banner, announcement) plays through the
  // hub, and only a story that is not the one in the player.
  if (!songVC || !song || cellType != -11 || songVC->isCurrentPlayingSongEqualTo(song)) return;
  QList<AudioPtr> list{song};
  if (QivSongUtil::isSongMultichapter(song)) {
    if (auto story = std::dynamic_pointer_cast<Song>(song))
      for (const ChapterPtr& chapter : story->chapterSongs) list << chapter;
  }
  songVC->loadSceneAllSongs(list, song, -11);
}

QWidget* AppDelegate::playPanelView() const { return songVC ? songVC->view() : nullptr; }
QWidget* AppDelegate::playListPopoverView() const { return songVC ? songVC->playListPopover.data() : nullptr; }
bool AppDelegate::hasRegisteredDownloads() const { return !downloaders().isEmpty(); }

namespace {
constexpr int kMineShadowTagBase = 900;
}

void AppDelegate::stackedViewWillInsertViewController(StackedViewController* stack, ViewController*) {
  ShadowView::dimBeforeInsert(stack, kMineShadowTagBase, this, QSize(1024, 624));
}

void AppDelegate::stackedViewWillRemoveViewController(StackedViewController* stack, ViewController*) {
  ShadowView::undimBeforeRemove(stack, kMineShadowTagBase, shadowAnimate);
}

TapGestureRecognizer* AppDelegate::getRecognizer() {
  QPointer<AppDelegate> self(this);
  return new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->handleSingleTapFrom(r);
  });
}

void AppDelegate::handleSingleTapFrom(TapGestureRecognizer*) {
  if (psstackedVC) psstackedVC->popViewControllerAnimated(true);
}
