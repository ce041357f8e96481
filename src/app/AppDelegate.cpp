#include "app/AppDelegate.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLocale>
#include <QMutex>
#include <QScreen>
#include <QSysInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include "BuildConfig.h"
#include "Utils/UIDeviceIdentifierAddition.h"
#include "account/AgeFilterController.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivGetHotKeywordsHelper.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiQivRegDeviceHelper.h"
#include "api/ApiQivUploadActiveDeviceInfoHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/ApiWenloPreloadHelper.h"
#include "api/QivBizUtil.h"
#include "api/QivStatClick.h"
#include "account/LoginEntryController.h"
#include "account/VKWXApiManager.h"
#include "app/AppCommandLine.h"
#include "app/AppServiceKeys.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "app/StatusPollThread.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "download/Downloader.h"
#include "download/QivAlertUtil.h"
#include "download/QivSongUtil.h"
#include "messages/AlertPushMsg.h"
#include "messages/FeedbackController.h"
#include "player/SongViewController.h"
#include "model/Chapter.h"
#include "model/FeedbackMessage.h"
#include "model/Song.h"
#include "platform/AppLifecycle.h"
#include "platform/Archiver.h"
#include "platform/Clock.h"
#include "platform/DeviceInfo.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenSaverInhibitor.h"
#include "platform/UserDefaults.h"
#include "platform/media/RemoteCommands.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueRequest.h"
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
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/WLDBManager.h"
#include "store/WenloConfig.h"
#include "web/TopAtvViewController.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace {
AppDelegate* g_shared = nullptr;
}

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

// ===========================================================================
// The application shell: start-up, status poll, push and URL callbacks, saved
// queues, background handling and the hub's alerts.
// ===========================================================================

namespace {
const QString kRequestErrorNotification = QStringLiteral("XMLRPCRequestError");
const QString kLoginNoticeTitle = QStringLiteral("登录提示");
std::function<void(const QUrl&)> g_openUrlHandler;

UserDefaults& defaults() { return UserDefaults::standard(); }
QString key(const char* k) { return QString::fromLatin1(k); }

void trace(const char* step) { qCInfo(lcApp).noquote() << "start-up:" << step; }

// A value as text (ids come as texts or numbers); null and absent are empty.
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// "(null)" for an absent device text, as the ping and the device report send it.
QString orNullText(const QString& s) { return s.isEmpty() ? QStringLiteral("(null)") : s; }

// Modal screens of the hub: over the full screen with a cross-dissolve.
void prepareModal(ViewController* vc) {
  vc->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
}
}  // namespace

bool AppDelegate::didFinishLaunchingWithOptions(const QVariantMap& launchOptions) {
  trace("poll interval and channel");
  intervalForMessageUpdate = 10;
  channelNum = QStringLiteral("App Store");

  trace("session analytics");
  SessionAnalytics::setCrashReportEnabled(true);
  SessionAnalytics::startWithAppId(AppServiceKeys::kSessionAnalyticsAppId, channelNum);

  trace("switches");
  if (!defaults().contains(key(QivConfigUtil::kChangeSureParents))) QivConfigUtil::updateChangeSureParents(true);
  if (!defaults().contains(key(QivConfigUtil::kChangeBrevinMusic))) QivConfigUtil::updateChangeBrevinMusic(true);

  trace("rating prompt");
  RatingPrompt::setAppId(AppServiceKeys::kStoreAppId);
  RatingPrompt::setDaysUntilPrompt(0);
  RatingPrompt::setUsesUntilPrompt(6);
  QPointer<AppDelegate> self(this);
  RatingPrompt::setDidDisplayPrompt([self] {
    if (self) self->shouldShowRate = true;
  });

  trace("child's sex code of older versions");
  QivConfigUtil::fixKidGenderBeforeVersion1_2();

  trace("WeChat client");
  WeChatClient::registerApp(AppServiceKeys::kWeChatAppId);

  trace("share client platforms");
  ShareClient::setQQ(AppServiceKeys::kQQAppId, AppServiceKeys::kQQAppKey, AppServiceKeys::kHomePage);
  ShareClient::setQQWebLoginAllowed(true);
  ShareClient::setWeChat(AppServiceKeys::kWeChatAppId, AppServiceKeys::kWeChatAppSecret, AppServiceKeys::kHomePage);
  ShareClient::openSinaSSO(AppServiceKeys::kWeiboRedirectUrl);

  trace("usage analytics");
  Analytics::startWithAppkey(AppServiceKeys::kAnalyticsAppKey, 1, channelNum);
  ShareClient::setAppKey(AppServiceKeys::kAnalyticsAppKey);
  ShareClient::setLogEnabled(false);
  ShareClient::setSharePanelSize(QSize(520, 480));

  trace("install-tracking ping");
  sendInstallTrackingPing();

  trace("window");
  window = new Window();
  window->setWindowTitle(QString::fromUtf8(WENLO_APP_NAME));

  trace("first-launch mark");
  if (!defaults().boolForKey(key(QivConfigUtil::kEverLaunched))) {
    defaults().setBool(true, key(QivConfigUtil::kEverLaunched));
    defaults().setBool(true, key(QivConfigUtil::kFirstLaunch));
  }

  trace("download tasks");
  restoreDownloadTasks();

  trace("categories list");
  catListArray.clear();

  trace("database");
  initDB();

  trace("controllers");
  initViewController();

  trace("wenlo.preload");
  loadPreload();

  trace("saved categories");
  if (const auto saved = readObjectsFromFileNamed(QStringLiteral("catlist.tmp"))) {
    const QVariantList list = saved->toMap().value(QStringLiteral("playlist")).toList();
    catListArray.append(list);
  }

  trace("wenlo.getCatList");
  loadCategoryList();
  trace("qiv.getMemberBasicInfo");
  requestUserInfo();
  trace("qiv.checkNewCount");
  requestUserStatus();

  trace("window shown");
  window->setRootViewController(launchScreen);
  window->makeKeyAndVisible();

  trace("push client");
  PushClient::startWithAppkey(AppServiceKeys::kAnalyticsAppKey, launchOptions);
  PushClient::setChannel(channelNum);
  PushClient::setAutoAlert(false);
  PushClient::setAlias(QivBizUtil::getApiDeviceId(), QStringLiteral("deviceId"), [](const QString& error) {
    if (!error.isEmpty()) qCInfo(lcApp).noquote() << QStringLiteral("addAliasError=%1").arg(error);
  });

  trace("remote notifications");
  PushClient::setOnDeviceToken([self](const QByteArray& token) {
    if (self) self->didRegisterForRemoteNotificationsWithDeviceToken(token);
  });
  // Badge, sound and alert; from system version 8 on with the action category
  // "category1" (accept in the foreground, reject in the background).
  const bool withCategories = QivFileUtil::compareVersions(QivConfigUtil::getSystemVersion(), "8.0") >= 0;
  PushClient::registerForRemoteNotifications(withCategories ? QStringList{QStringLiteral("category1")}
                                                            : QStringList{});
  PushClient::setLogEnabled(true);

  trace("launching push");
  isOpenFromPush = false;
  if (!launchOptions.isEmpty()) {
    qCInfo(lcApp).noquote() << "\napns -> didFinishLaunchingWithOptions,launchOptions Data:\n" << launchOptions;
    const QVariantMap payload = launchOptions.value(kRemoteNotificationKey).toMap();
    if (!payload.isEmpty()) {
      receiveRemoteNotification(payload);
      if (!defaults().boolForKey(key(QivConfigUtil::kFirstLaunch))) {
        isOpenFromPush = true;
        pushWithNotification(payload);
      }
    }
  }

  trace("request error observer");
  NotificationCenter::defaultCenter().addObserver(this, kRequestErrorNotification, [self](const Notification& n) {
    if (!self) return;
    const qint64 code = n.userInfo.value(QStringLiteral("retcode")).toLongLong();
    // The answers of the status poll arrive on its thread; alerts live on the main one.
    Dispatch::mainSync([self, code] {
      if (self) self->showRequestErrorMessage(code);
    });
  });

  trace("rating prompt launch");
  RatingPrompt::appLaunched(true);

  trace("keyboard");
  preloadKeyboard();

  trace("crash reporter");
  CrashReporter::startWithAppId(AppServiceKeys::kCrashReporterAppId);

  trace("status poll");
  setUpdateVIPStateTimer();
  return true;
}

void AppDelegate::initDB() {
  // The version stored before this start: read before the manager opens the
  // file, since a new file stores the current version at once.
  preversion = WLDBManager::version();
  WLDBManager::shareInstance();
  if (!WLDBManager::checkIfDBVersionIsNewest()) {
    if (!WLDBManager::shareInstance()->upgradeDB()) qCWarning(lcApp) << "upgrade DB failed";
  }
  if (preversion == QLatin1String("1")) {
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
  if (!old.open()) return false;
  {
    SqlResultSet rs = old.executeQuery(QStringLiteral("SELECT * FROM Messages"));
    while (rs.next()) {
      auto message = FeedbackMessage::initWithGuestBookId(
          QString(), rs.longLongIntForColumn("inorout"), QString(), rs.stringForColumn("replyid"),
          rs.stringForColumn("context"), rs.stringForColumn("create_ts"));
      QivDBUtil::addMessage(message);
    }
  }
  const bool failed = old.hadError();
  if (failed) qCWarning(lcApp).noquote() << QStringLiteral("Err %1: %2").arg(old.lastErrorCode()).arg(old.lastErrorMessage());
  old.close();
  return !failed;
}

void AppDelegate::initViewController() {
  shadowAnimate = true;
  shouldShowRate = false;
  const QImage saved = QivFileUtil::getImageWithNameString(QStringLiteral("userBabyIcon.png"));
  if (!saved.isNull()) {
    babyIcon = saved;
  } else {
    const QString gender = defaults().stringForKey(key(QivConfigUtil::kKidGender));
    const bool boy = !defaults().contains(key(QivConfigUtil::kKidGender)) || gender.toInt() == 1;
    babyIcon = UIImage::named(boy ? QStringLiteral("boyIcon") : QStringLiteral("girlIcon")).toImage();
  }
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
  loadHotKeywords();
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

// --- saved queues and background handling ------------------------------------------------

QString AppDelegate::getDocumentDirectory() { return QivFileUtil::documentDirectory(); }

std::optional<QVariant> AppDelegate::readObjectsFromFileNamed(const QString& name) {
  return Archiver::unarchiveObjectWithFile(getDocumentDirectory() + QLatin1Char('/') + name);
}

void AppDelegate::saveCatListToFile() {
  QVariantMap root;
  if (!catListArray.isEmpty()) root.insert(QStringLiteral("playlist"), catListArray);
  // The snapshot is taken here; the write runs on a worker, in order.
  QivFileUtil::archiveObject(root, getDocumentDirectory() + QStringLiteral("/catlist.tmp"));
}

void AppDelegate::saveDataInList() {
  saveDownloadingSongsToFile();
  savePlayListToFile();
}

void AppDelegate::applicationDidEnterBackground() {
  AppLifecycle* life = AppLifecycle::shared();
  const int task = life->beginBackgroundTask();
  if (task > 0) {
    // Snapshots are taken on the main thread; the files are written by workers.
    saveDataInList();
    life->endBackgroundTask(task);
  }
  stopUpdateVIPStateTimer();
}

void AppDelegate::applicationWillEnterForeground() { setUpdateVIPStateTimer(); }

void AppDelegate::applicationWillTerminate() {
  saveDataInList();
  stopUpdateVIPStateTimer();
  // Termination waits until both files are on disk (a picture fetch still
  // under way on a worker does not hold the exit for longer than this).
  QThreadPool::globalInstance()->waitForDone(5000);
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

// --- status poll -------------------------------------------------------------------------------

void AppDelegate::setUpdateVIPStateTimer() {
  stopUpdateVIPStateTimer();
  const qint64 intervalMs = qint64(intervalForMessageUpdate * 60.0 * 1000.0);
  QPointer<AppDelegate> self(this);
  auto* poll = new StatusPollThread(intervalMs, [self] {
    if (self) self->requestUserStatus();
  });
  updateVIPStatusTimer = poll;
  poll->start();
}

void AppDelegate::stopUpdateVIPStateTimer() {
  if (updateVIPStatusTimer) updateVIPStatusTimer->stop();
  updateVIPStatusTimer = nullptr;
}

QString AppDelegate::statusNeedText() {
  auto part = [](const QString& word, const char* readTimeKey) {
    const QString k = key(readTimeKey);
    return defaults().contains(k) ? QStringLiteral("%1,%2").arg(word, defaults().stringForKey(k)) : word;
  };
  return QStringLiteral("%1_%2_%3_%4")
      .arg(QStringLiteral("checkvip"), part(QStringLiteral("announcement"), QivConfigUtil::kReadTimeForPublic),
           part(QStringLiteral("notification"), QivConfigUtil::kReadTimeForSystem),
           part(QStringLiteral("feedback"), QivConfigUtil::kReadTimeForFeedback));
}

void AppDelegate::handleStatusResult(const QVariantMap& answer) {
  const QVariant token = answer.value(QStringLiteral("token"));
  if (token.isValid() && !token.isNull()) {
    if (token.toLongLong() != 0) return;
    QPointer<AppDelegate> self(this);
    Dispatch::mainSync([self] {
      if (!self) return;
      QivConfigUtil::logout();
      NotificationCenter::defaultCenter().post(QStringLiteral("UpdateBabyInfoPerLoginState"));
      // However many answers report it, one notice is on screen at a time.
      if (self->loginExpiredAlert) return;
      auto* alert = new AlertView(kLoginNoticeTitle, QStringLiteral("您的登录信息已过期，请重新登录。"), QString(),
                                  {QStringLiteral("确定")});
      alert->setOnClicked([self](AlertView*, int) {
        if (self) self->showLoginEnterMethod();
      });
      self->loginExpiredAlert = alert;
      alert->show();
    });
    return;
  }
  const QVariantMap counts = answer.value(QStringLiteral("result")).toMap();
  auto store = [&counts](const QString& field, const char* k) {
    const QVariant v = counts.value(field);
    if (v.isValid() && !v.isNull())
      defaults().setObject(v, key(k));
    else
      defaults().removeObjectForKey(key(k));
  };
  store(QStringLiteral("announcement_count"), QivConfigUtil::kNotifitionCountForPublic);
  store(QStringLiteral("notification_count"), QivConfigUtil::kNotifitionCountForSystem);
  store(QStringLiteral("feedback_count"), QivConfigUtil::kNotifitionCountForFeedback);
  defaults().synchronize();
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

void AppDelegate::setOpenUrlHandler(std::function<void(const QUrl&)> handler) {
  g_openUrlHandler = std::move(handler);
}

void AppDelegate::openExternalUrl(const QUrl& url) {
  if (g_openUrlHandler) {
    g_openUrlHandler(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

// --- push notifications and URL callbacks ---------------------------------------------------

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token) {
  QString text = QString::fromLatin1(token.toHex());
  text.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char(' '));
  if (!defaults().contains(key(QivConfigUtil::kDeviceToken))) defaults().setString(text, key(QivConfigUtil::kDeviceToken));
  if (!defaults().contains(key(QivConfigUtil::kDeviceTokenStoreOk))) sendDeviceToken(text);
}

void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload, bool applicationActive) {
  PushClient::setAutoAlert(false);
  PushClient::handleRemoteNotification(payload);
  if (!applicationActive) pushWithNotification(payload);
}

void AppDelegate::pushWithNotification(const QVariantMap& payload) {
  const QString objtype = textOf(payload.value(QStringLiteral("objtype")));
  const QString objid = textOf(payload.value(QStringLiteral("objid")));
  const QString objname = textOf(payload.value(QStringLiteral("objname")));
  const QString url = textOf(payload.value(QStringLiteral("url")));
  qCInfo(lcApp) << "push" << objtype << objid;
  auto mineTabPreamble = [this] {
    dismissPresentVC();
    if (isShowPlayView) hidePlayView();
    if (headVC) headVC->mineBtnClick(headVC->mineBtn);
  };
  auto pushPane = [this](ViewController* pane) {
    if (psstackedVC) psstackedVC->pushViewController(pane, nullptr, true);
  };
  if (objtype == QLatin1String("songplay")) {
    playSongWithId(objid.toLongLong());
  } else if (objtype == QLatin1String("catlist")) {
    mineTabPreamble();
    pushPane(new SongListViewController(objid, objname));
  } else if (objtype == QLatin1String("web")) {
    openExternalUrl(QUrl(url));
  } else if (objtype == QLatin1String("atvweb")) {
    mineTabPreamble();
    pushPane(new TopAtvViewController(activityAddress(url), 1, objname));
  } else if (objtype == QLatin1String("showsonginfo")) {
    auto* popup = new SongInfoViewController(objid.toLongLong(), -11);
    popup->setDelegate(this);
    prepareModal(popup);
    dismissPresentVC();
    ViewController* presenter =
        isOpenFromPush ? static_cast<ViewController*>(homeVC) : static_cast<ViewController*>(bodyVC);
    if (presenter) presenter->presentViewController(popup, true);
  } else if (objtype == QLatin1String("showFeedback")) {
    mineTabPreamble();
    pushPane(new FeedbackController(QRect(0, 0, 820, 624)));
  }
}

void AppDelegate::receiveRemoteNotification(const QVariantMap& payload) {
  const QVariantMap custom = payload.value(QStringLiteral("custom")).toMap();
  if (custom.isEmpty()) return;
  const QString objtype = textOf(custom.value(QStringLiteral("objtype")));
  const QString objid = textOf(custom.value(QStringLiteral("objid")));
  const QString url = textOf(custom.value(QStringLiteral("url")));
  const QString title = textOf(custom.value(QStringLiteral("title")));
  if (objtype == QLatin1String("web")) {
    AlertPushMsg::initWithWebView(1, QString(), url, title)->webViewMode();
  } else if (objtype == QLatin1String("songplay")) {
    AlertPushMsg::initWithPlaySong(1, QString(), objid, QString())->playSongMode();
  } else if (objtype == QLatin1String("appstore")) {
    AlertPushMsg::initWithAppStore(1, QString(), objid, url, QString())->appStoreMode();
  }
}

void AppDelegate::alertPushMsgWithArray(const QVariantList& messages) {
  if (messages.isEmpty()) return;
  const qint64 lastId = defaults().stringForKey(key(QivConfigUtil::kPushMsgLasterId)).toLongLong();
  for (const QVariant& element : messages) {
    const QVariantMap m = element.toMap();
    const QVariant id = m.value(QStringLiteral("msg_id"));
    if (id.toLongLong() <= lastId) continue;
    const QString msgTitle = textOf(m.value(QStringLiteral("msg_title")));
    const QString title = msgTitle;  // an empty title shows none
    const QString type = textOf(m.value(QStringLiteral("msg_type")));
    const QString msg = textOf(m.value(QStringLiteral("msg")));
    const QString target = textOf(m.value(QStringLiteral("target_url")));
    if (type == QLatin1String("atvwebopen")) {
      AlertPushMsg::initWithAtvWebView(0, msg, target, title)->alertAtvWebView();
    } else if (type == QLatin1String("webopen")) {
      AlertPushMsg::initWithWebView(0, msg, target, title)->alertWebView();
    } else if (type == QLatin1String("appstore")) {
      AlertPushMsg::initWithAppStore(0, msg, msgTitle, target, textOf(m.value(QStringLiteral("msg_title_appstore"))))
          ->alertAppStore();
    } else if (type == QLatin1String("download")) {
      AlertPushMsg::initWithWebOpen(0, msg, target, title)->alertWebOpen();
    } else if (type == QLatin1String("msg")) {
      AlertPushMsg::initWithReadMsg(0, msg, title)->alertReadMsg();
    } else if (type == QLatin1String("song")) {
      AlertPushMsg::initWithPlaySong(0, msg, target, title)->alertPlaySong();
    } else if (type == QLatin1String("catlist")) {
      AlertPushMsg::initWithCatList(0, msg, target, msgTitle)->alertCatList();
    } else if (type == QLatin1String("songinfo")) {
      AlertPushMsg::initWithSonginfo(0, msg, target, msgTitle)->alertSonginfo();
    }
    defaults().setObject(id, key(QivConfigUtil::kPushMsgLasterId));
    return;  // one message per answer
  }
}

void AppDelegate::dismissPresentVC() {
  for (ViewController* vc : {static_cast<ViewController*>(homeVC.data()), static_cast<ViewController*>(bodyVC.data()),
                             static_cast<ViewController*>(headVC.data())}) {
    if (vc && vc->presentedViewController()) vc->presentedViewController()->dismissViewControllerAnimated(false);
  }
}

bool AppDelegate::handleOpenURL(const QUrl& url) {
  if (url.scheme() == AppServiceKeys::kWeChatAppId)
    return WeChatClient::handleOpenURL(url, VKWXApiManager::sharedManager());
  return ShareClient::handleOpenURL(url);
}

bool AppDelegate::openURL(const QUrl& url, const QString& sourceApplication) {
  Q_UNUSED(sourceApplication);
  if (url.scheme() == AppServiceKeys::kWeChatAppId)
    return WeChatClient::handleOpenURL(url, VKWXApiManager::sharedManager());
  // The Weibo and QQ schemes, and any other, go to the share client.
  return ShareClient::handleOpenURL(url);
}

void AppDelegate::handOverMessageReceived(const QByteArray& message) {
  const AppCommandLine::Message m = AppCommandLine::readMessage(message);
  if (!m.url.isEmpty()) openURL(QUrl(m.url), QString());
  // A push tapped while the app runs: routed as one that resumes the app.
  if (!m.payload.isEmpty()) didReceiveRemoteNotification(m.payload, false);
  if (window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
}

// --- launch requests: what needs no server ---------------------------------------------------

QString AppDelegate::activityAddress(const QString& url) {
  if (url.isEmpty() || url.endsWith(QLatin1Char('?')) || url.endsWith(QLatin1Char('&'))) return url;
  return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'));
}

bool AppDelegate::isNewerVersion(const QString& offered, const QString& current) {
  return QivFileUtil::compareVersions(offered.trimmed(), current.trimmed()) > 0;
}

void AppDelegate::saveHotKeywordsFrom(const QVariantMap& keywordsAge) {
  QVariantMap byAge;
  for (auto it = keywordsAge.cbegin(); it != keywordsAge.cend(); ++it) {
    // "3-4岁" style keys end with three characters the app does not keep;
    // a shorter key becomes the empty key.
    const QString shortKey = it.key().left(qMax<qsizetype>(0, it.key().size() - 3));
    QStringList words;
    for (const QVariant& entry : it.value().toList()) words.append(entry.toMap().value(QStringLiteral("qiv_keyword")).toString());
    byAge.insert(shortKey, words);
  }
  QivFileUtil::archiveTempObject(byAge, QStringLiteral("hotKeywords"));
}

bool AppDelegate::isUpdatehotkeywords() {
  const QVariantList stored = defaults().arrayForKey(key(QivConfigUtil::kHotKeywordsArray));
  if (stored.size() < 2) return true;
  const QDateTime expiry = stored.at(1).toDateTime();
  if (!expiry.isValid() || expiry <= Clock::now()) return true;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(stored.at(0).toString().toUtf8(), &error);
  return error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().isEmpty();
}

void AppDelegate::upgradeAlertClicked(int tag, int buttonIndex) {
  const bool open = (tag == 218 && buttonIndex == 1) || (tag == 219 && buttonIndex == 0);
  if (tag == 218 && buttonIndex == 0) {
    Analytics::event(QStringLiteral("upgrade_click"), QStringLiteral("cancel"));
    alertWebView = nullptr;
    return;
  }
  if (!open) return;
  if (!versionDownloadUrl.isEmpty()) {
    Analytics::event(QStringLiteral("upgrade_click"), QStringLiteral("open"));
    openExternalUrl(QUrl(versionDownloadUrl));
    alertWebView = nullptr;
  } else if (tag == 218) {
    alertWebView = nullptr;
  }
}

void AppDelegate::sendInstallTrackingPing() {
  QUrl url(AppServiceKeys::kAnalyticsPingHost +
           QStringLiteral("/ping/%1/").arg(AppServiceKeys::kAnalyticsAppKey));
  auto escaped = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  url.setQuery(QStringLiteral("devicename=%1&mac=%2&idfa=%3&idfv=%4")
                   .arg(escaped(DeviceInfo::deviceModel()), escaped(orNullText(macString())),
                        escaped(orNullText(idfaString())), escaped(orNullText(idfvString()))));
  // Sent and forgotten: the answer is ignored.
  auto* manager = new QNetworkAccessManager(this);
  QNetworkReply* reply = manager->get(QNetworkRequest(url));
  connect(reply, &QNetworkReply::finished, manager, [reply, manager] {
    reply->deleteLater();
    manager->deleteLater();
  });
}

// --- device identity texts ---------------------------------------------------------------------

QString AppDelegate::userAgent() {
  // Also read by the status poll's requests on their own thread.
  static QMutex mutex;
  QMutexLocker lock(&mutex);
  if (userAgent_.isEmpty()) userAgent_ = QivConfigUtil::getUserAgent();
  return userAgent_;
}

QString AppDelegate::macString() const { return UIDeviceIdentifierAddition::deviceMacString(); }
// No advertising framework on this platform.
QString AppDelegate::idfaString() const { return QString(); }
QString AppDelegate::idfvString() const { return QivConfigUtil::getDeviceId(); }

// --- what other parts of the app provide ----------------------------------------------------------
// These hand the shell's steps to the engines, the download registry and the
// API client as they become part of the app.

void AppDelegate::restoreDownloadTasks() { exportDownloadingDataToDownloaders(); }
void AppDelegate::createPlaybackControllers() {
  if (!songVC) songVC = new SongViewController(this);
}
void AppDelegate::createDownloadQueue() { downloadQueue(); }

// --- playback -------------------------------------------------------------------------------------

namespace {
QString playListPath() { return QivFileUtil::documentDirectory() + QStringLiteral("/playlist.tmp"); }

// The oldest store saved chapters as story records with their chapter flag set.
AudioPtr chapterFromOldestStore(const AudioPtr& item) {
  if (!item || !item->isChapter || QivSongUtil::isSongAnChapter(item)) return item;
  if (auto story = std::dynamic_pointer_cast<Song>(item)) return Chapter::convertToChapterFromSong(story);
  return item;
}
}  // namespace

void AppDelegate::savePlayListToFile() {
  if (!songVC) return;
  QVariantMap archive;
  if (songVC->currentSong) archive.insert(QStringLiteral("playingsong"), songVC->currentSong->encodeWithCoder());
  if (!songVC->playListArray.isEmpty())
    archive.insert(QStringLiteral("playlist"), Audio::encodeList(songVC->playListArray));
  QivFileUtil::archiveObject(archive, playListPath());
}

void AppDelegate::reloadPlayList() {
  if (!songVC) return;
  const std::optional<QVariant> stored = QivFileUtil::unarchiveObjectFromFilePath(playListPath());
  if (stored) {
    const QVariantMap archive = stored->toMap();
    QList<AudioPtr> list = Audio::decodeList(archive.value(QStringLiteral("playlist")));
    if (preversion == QLatin1String("1")) {
      for (AudioPtr& element : list) element = chapterFromOldestStore(element);
    }
    if (!list.isEmpty()) {
      AudioPtr item = Audio::initWithCoder(archive.value(QStringLiteral("playingsong")));
      if (!item) item = list.first();
      songVC->loadSongInfo(item);
      songVC->setPlaylistSongsCount(0);
      const qint64 count = songVC->loadAllSongData(list);
      songVC->setCurrentSongIndex(songVC->findIndexOfSong(item));
      songVC->updateSongsCountsLabelAdd(count);
    }
  }
  songVC->stop();
}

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
QWidget* AppDelegate::playListPopoverView() const { return nullptr; }
bool AppDelegate::hasRegisteredDownloads() const { return !downloaders.isEmpty(); }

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

// ---------------------------------------------------------------------------
// Downloads: the registry, the queue, the entry points and the transfer
// callbacks.
// ---------------------------------------------------------------------------

namespace {
const QString kDownloadingListChanged = QStringLiteral("DownloadingListChanged");
const QString kChangePlayViewDownloadButton = QStringLiteral("ChangePlayViewDownloadButton");
const QString kChangeMineButtonBadgeNumber = QStringLiteral("ChangeMineButtonBadgeNumber");
constexpr qint64 kDailyCeiling = 99999;
constexpr double kMessageSeconds = 1.0;

bool isActiveState(quint64 state) {
  return state == Downloader::StateInitialise || state == Downloader::StateDownloading ||
         state == Downloader::StateWaiting;
}
}  // namespace

AppDelegate::~AppDelegate() {
  stopUpdateVIPStateTimer();
  // Tasks let their transfers go before the queue stops.
  downloaders.clear();
  orderedDownloaders.clear();
  delete queue;
  queue = nullptr;
}

DownloadQueue* AppDelegate::downloadQueue() {
  if (!queue) {
    queue = new DownloadQueue(this);
    queue->setMaxConcurrentOperationCount(1);
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->setSuspended(true);
  }
  return queue;
}

QString AppDelegate::downloadersFilePath() {
  return getDocumentDirectory() + QStringLiteral("/downloaders.tmp");
}

void AppDelegate::postBadgeNumber() {
  NotificationCenter::defaultCenter().post(kChangeMineButtonBadgeNumber, nullptr,
                                           {{QStringLiteral("count"), qint64(downloaders.size())}});
}

void AppDelegate::updateIdleTimer() {
  bool active = false;
  for (const auto& task : orderedDownloaders) {
    if (task && isActiveState(task->state())) {
      active = true;
      break;
    }
  }
  ScreenSaverInhibitor::shared().setIdleTimerDisabled(active);
}

void AppDelegate::showDownloadMessage(QWidget* view, const QString& text) {
  if (!view) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(false, kMessageSeconds);
}

void AppDelegate::downloadSong(const AudioPtr& song, QWidget* view, quint64 downPlace,
                               const QString& refer, QObject* sender) {
  Q_UNUSED(downPlace);
  Q_UNUSED(sender);
  if (!song) return;
  QMutexLocker lock(&downloadLock_);
  // 1. Offline.
  if (QivConfigUtil::NotReachable()) {
    showDownloadMessage(view, QStringLiteral("似乎已断开与互联网的连接"));
    return;
  }
  // 2. Already queued: a paused task goes on.
  if (DownloaderPtr task = downloaders.value(song->songId)) {
    showDownloadMessage(view, QStringLiteral("已加入下载队列中"));
    if (task->state() == Downloader::StatePaused) task->restart();
    return;
  }
  // 3. The daily ceiling.
  if (WenloConfig::todayForDownloadCount() + downloadQueue()->operationCount() >= kDailyCeiling) {
    QivAlertUtil::alertDownloadLimitForOk();
    return;
  }
  // 4. Downloaded already: present, or fetched again.
  if (QivDBUtil::isSong(song->sid, -1) || QivDBUtil::isSong(song->sid, -7)) {
    if (QivFileUtil::fileExistsAtSong(song->songId))
      QivConfigUtil::ToastNotification(QStringLiteral("已下载"), view, false, false);
    else
      QivSongUtil::redownloadSong(song);
    return;
  }
  // 5. The network went away since step 1.
  if (!QivConfigUtil::HasReachable()) return;
  // 6. Disk space.
  if (!QivSongUtil::isDiskSpaceEnoughForAudio(song)) {
    QivAlertUtil::alertNoDiskSpace();
    return;
  }
  // A story the server gives no address for cannot be fetched: say so rather
  // than announce a download that never starts.
  if (song->downUrl.isEmpty()) {
    showDownloadMessage(view, QStringLiteral("该故事暂不支持下载"));
    return;
  }
  // 7. Start.
  startDownloadSong(song);
  showDownloadMessage(view, QStringLiteral("开始下载，请稍候"));
  saveDownloadingSongsToFile();
  Analytics::event(QStringLiteral("audio_download"), refer);
  QivStatClick::eventTagObjid(QStringLiteral("click_download"), refer, QString::number(song->sid));
}

qint64 AppDelegate::downloadSongs(const QList<AudioPtr>& songs, QWidget* view, quint64 downPlace,
                                  const QString& refer) {
  Q_UNUSED(view);
  Q_UNUSED(downPlace);
  if (!QivSongUtil::isDiskSpaceEnoughForAudios(songs)) {
    QivAlertUtil::alertNoDiskSpace();
    return -2;
  }
  if (!QivConfigUtil::HasReachable()) return -1;
  qint64 count = 0;
  for (const AudioPtr& song : songs) {
    if (!song || downloaders.contains(song->songId) || QivFileUtil::fileExistsAtSong(song->songId) ||
        song->downUrl.isEmpty())
      continue;
    ScreenSaverInhibitor::shared().setIdleTimerDisabled(true);
    startDownloadSong(song);
    ++count;
    Analytics::event(QStringLiteral("audio_download"), refer);
  }
  postBadgeNumber();
  saveDownloadingSongsToFile();
  Analytics::event(QStringLiteral("audio_batch_download"), refer);
  return count;
}

void AppDelegate::startDownloadSong(const AudioPtr& song) { startDownloadSong(song, {}); }

void AppDelegate::startDownloadSong(const AudioPtr& song, const QVariantMap& userInfo) {
  QMutexLocker lock(&downloadLock_);
  if (!song || song->downUrl.isEmpty()) return;
  // One task per item: a registered one is resumed instead of doubled.
  if (DownloaderPtr task = downloaders.value(song->songId)) {
    if (task->state() == Downloader::StatePaused || task->state() == Downloader::StateError)
      task->restart();
    return;
  }
  ScreenSaverInhibitor::shared().setIdleTimerDisabled(true);
  DownloaderPtr task = Downloader::downloadWithDownloadSong(song, userInfo);
  task->start();
}

void AppDelegate::stopAllDownloading() {
  const auto tasks = orderedDownloaders;
  for (const DownloaderPtr& task : tasks) {
    if (task->state() == Downloader::StatePaused) continue;
    task->cancel();
    task->pause();
  }
}

void AppDelegate::saveDownloadingSongsToFile() {
  QList<AudioPtr> items;
  for (const DownloaderPtr& task : orderedDownloaders) {
    task->song()->downloadProgress = task->downloadProgress();
    items.append(task->song());
  }
  // The snapshot is taken here; the write runs on a worker, in order.
  QivFileUtil::archiveObject(Audio::encodeList(items), downloadersFilePath());
}

void AppDelegate::exportDownloadingDataToDownloaders() {
  downloaders.clear();
  orderedDownloaders.clear();
  const std::optional<QVariant> saved = readObjectsFromFileNamed(QStringLiteral("downloaders.tmp"));
  if (!saved) return;
  const bool oldestStore = WLDBManager::version() == QStringLiteral("1");
  for (AudioPtr item : Audio::decodeList(*saved)) {
    if (oldestStore) item = chapterFromOldestStore(item);
    const float progress = item->downloadProgress;
    DownloaderPtr task = Downloader::initWithDownloadSong(item);
    if (!task) continue;
    task->setDownloadProgress(progress);
    task->pause();
  }
  updateIdleTimer();
}

DownloaderPtr AppDelegate::downloaderForRequest(DownloadQueueRequest* request) const {
  if (!request) return nullptr;
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return nullptr;
  return downloaders.value(song->songId);
}

void AppDelegate::requestStarted(DownloadQueueRequest* request) {
  if (request->retryCount() > 0)
    Analytics::event(QStringLiteral("download_request_timeout"), QString::number(request->retryCount()));
  if (DownloaderPtr task = downloaderForRequest(request)) task->downloading();
  NotificationCenter::defaultCenter().post(kDownloadingListChanged);
  NotificationCenter::defaultCenter().post(kChangePlayViewDownloadButton);
}

void AppDelegate::requestDidReceiveResponseHeaders(DownloadQueueRequest* request,
                                                   const QMap<QString, QString>& headers) {
  if (headers.isEmpty()) return;
  if (headers.contains(QStringLiteral("Content-Length"))) {
    const qint64 length = headers.value(QStringLiteral("Content-Length")).toLongLong();
    if (length > 0 && quint64(length) > QivConfigUtil::getFreeDiskspace()) {
      QivAlertUtil::alertNoDiskSpace();
      stopAllDownloading();
    }
  } else if (DownloaderPtr task = downloaderForRequest(request)) {
    task->downloading();
  }
  NotificationCenter::defaultCenter().post(kDownloadingListChanged);
}

void AppDelegate::requestWillRedirectToURL(DownloadQueueRequest* request, const QUrl& url) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return;
  qCWarning(lcDownload).noquote() << QStringLiteral("songid:%1, name:%2, downurl:%3, redirecturl:%4")
                                         .arg(song->songId, song->name, song->downUrl, url.toString());
}

void AppDelegate::requestRedirected(DownloadQueueRequest* request) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!song) return;
  qCWarning(lcDownload).noquote()
      << QStringLiteral("songid:%1 name:%2, downurl:%3").arg(song->songId, song->name, song->downUrl);
}

void AppDelegate::requestFinished(DownloadQueueRequest* request) { requestDone(request); }

void AppDelegate::requestDone(DownloadQueueRequest* request) {
  const AudioPtr song = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  DownloaderPtr task = downloaderForRequest(request);
  // The integrity check comes first: a file that is not the server's is not
  // kept as downloaded.
  bool intact = true;
  if (song && !song->md5hash.isNull() && !song->md5hash.isEmpty()) {
    if (song->md5hash == QStringLiteral("null")) {
      Analytics::event(QStringLiteral("audio_validate"), QStringLiteral("null"));
    } else {
      const QString md5 = QivFileUtil::computeMD5HashOfSong(song->songId);
      intact = !md5.isEmpty() && md5.compare(song->md5hash, Qt::CaseInsensitive) == 0;
      Analytics::event(QStringLiteral("audio_validate"),
                       intact ? QStringLiteral("succeed") : QStringLiteral("failed"));
    }
  }
  if (intact) {
    if (task) task->done();
  } else {
    qCWarning(lcDownload) << "the downloaded file does not match the server's MD5, dropped:"
                          << song->songId;
    QivFileUtil::removeFileAtSong(song->songId);
    if (task) task->error();
  }
  NotificationCenter::defaultCenter().post(kDownloadingListChanged);
  NotificationCenter::defaultCenter().post(kChangePlayViewDownloadButton);
}

void AppDelegate::requestFailed(DownloadQueueRequest* request) { requestWentWrong(request); }

void AppDelegate::requestWentWrong(DownloadQueueRequest* request) {
  using Kind = DownloadQueueRequest::FailureKind;
  const Kind kind = request->failureKind();
  DownloaderPtr task = downloaderForRequest(request);
  switch (kind) {
    case Kind::ConnectionFailure:
    case Kind::TimedOut:
    case Kind::HttpStatus:  // an error page is no audio file
    case Kind::FileError:
      if (task) task->error();
      break;
    case Kind::Cancelled:
      if (task) task->pause();
      break;
    case Kind::None:
      break;
  }
  if (kind != Kind::Cancelled) NotificationCenter::defaultCenter().post(kDownloadingListChanged);
  if (!request->isCancelled()) request->clearDelegatesAndCancel();
}

// --- launch requests and their answers ------------------------------------------------------

void AppDelegate::loadPreload() {
  ApiWenloPreloadHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QivConfigUtil::getBabyAge(), QStringLiteral("age"));
  call.addParam(QStringLiteral("App Store"), QStringLiteral("market_channel_id"));
  call.addParam(QStringLiteral("ad,product_info,setting"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this, 30);
}

void AppDelegate::loadCategoryList() {
  ApiWenloGetCatListHelper call(ApiBaseHelper::kRequestType);
  call.sendRequestWithXMLDelegate(this, 30);
}

void AppDelegate::requestUserInfo() {
  ApiQivGetMemberBasicInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("baby,new_notification_num,extcredit,uc"), QStringLiteral("need"));
  call.sendRequestWithXMLDelegate(this);
}

void AppDelegate::loadHotKeywords() {
  ApiQivGetHotKeywordsHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("audio-search"), QStringLiteral("keyword_type"));
  call.sendRequestWithXMLDelegate(this);
}

void AppDelegate::requestUserStatus() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.checkNewCount"));
  call.addParam(statusNeedText(), QStringLiteral("need"));
  call.addDevicePara();
  // Sent on the poll thread, the answer comes back there; the loop waits for it.
  StatusPollThread* poll = StatusPollThread::current();
  if (call.sendRequestWithXMLDelegate(this) && poll) poll->beginRequest();
}

void AppDelegate::sendDeviceToken(const QString& token) {
  ApiQivRegDeviceHelper call(ApiBaseHelper::kRequestType);
  const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio() : QSize(1024, 768);
  const QLocale locale = QLocale::system();
  call.addParam(QSysInfo::productType(), QStringLiteral("device_type"));
  call.addParam(DeviceInfo::deviceModel(), QStringLiteral("device_model"));
  call.addParam(token, QStringLiteral("device_token"));
  call.addParam(orNullText(defaults().stringForKey(key(QivConfigUtil::kDeviceId))), QStringLiteral("device_uuid"));
  call.addParam(QString::number(screen.width()), QStringLiteral("width_px"));
  call.addParam(QString::number(screen.height()), QStringLiteral("height_px"));
  call.addParam(QivConfigUtil::getSystemVersion(), QStringLiteral("os_version"));
  call.addParam(QString(), QStringLiteral("sdk_version"));
  call.addParam(QString(), QStringLiteral("build_version"));
  call.addParam(orNullText(QivConfigUtil::getUserAgent()), QStringLiteral("http_agent"));
  // No SIM card here.
  call.addParam(orNullText(QString()), QStringLiteral("sim_country"));
  call.addParam(orNullText(QString()), QStringLiteral("sim_imsi"));
  call.addParam(orNullText(UIDeviceIdentifierAddition::deviceMacString()), QStringLiteral("mac_address"));
  call.addParam(locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory()),
                QStringLiteral("user_region"));
  call.addParam(locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language()),
                QStringLiteral("user_language"));
  call.addParam(orNullText(UIDeviceIdentifierAddition::currentIPAddress()), QStringLiteral("local_ip"));
  call.sendRequestWithXMLDelegate(this);
}

void AppDelegate::uploadActiveDeviceInfo() {
  ApiQivUploadActiveDeviceInfoHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("2007"), QStringLiteral("caller"));
  call.addParam(QivConfigUtil::getAppVersion(), QStringLiteral("prd_ver"));
  call.addParam(QivConfigUtil::getSystemVersion(), QStringLiteral("osVersion"));
  call.addParam(QivConfigUtil::getIPAddress(true), QStringLiteral("ip"));
  call.addParam(macString(), QStringLiteral("ma"));
  call.addParam(idfaString(), QStringLiteral("idfa"));
  call.addParam(idfvString(), QStringLiteral("idfv"));
  call.addParam(defaults().stringForKey(key(QivConfigUtil::kUserId)), QStringLiteral("user_id"));
  call.sendRequestWithXMLDelegate(this);
}

void AppDelegate::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  const QString method = request.method();
  if (method == ApiWenloPreloadHelper::methodName()) {
    ApiWenloPreloadHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) {
      NotificationCenter::defaultCenter().post(kRequestErrorNotification, nullptr,
                                               {{QStringLiteral("retcode"), answer.retcode()}});
      return;
    }
    handlePreloadResult(answer.resultMap());
  } else if (method == ApiQivGetHotKeywordsHelper::methodName()) {
    ApiQivGetHotKeywordsHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() == 0 && answer.retcode() == 0)
      saveHotKeywordsFrom(answer.resultMap().value(QStringLiteral("keywords_age")).toMap());
  } else if (method == ApiWenloGetCatListHelper::methodName()) {
    ApiWenloGetCatListHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    const QVariant cats = answer.checkHttpResponse() == 0 ? answer.resultMap().value(QStringLiteral("cats")) : QVariant();
    if (cats.typeId() == QMetaType::QVariantList && !cats.toList().isEmpty()) {
      catListArray = cats.toList();
      saveCatListToFile();
    }
  } else if (method == ApiQivRegDeviceHelper::methodName()) {
    ApiQivRegDeviceHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() == 0) {
      const auto code = ApiBaseHelper::int32Value(answer.resultMap().value(QStringLiteral("retcode")));
      if (code && *code == 0) defaults().setString(QStringLiteral("1"), key(QivConfigUtil::kDeviceTokenStoreOk));
    }
  } else if (method == ApiQivGetMemberBasicInfoHelper::methodName()) {
    ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();  // stores the member and child fields
  } else if (method == QLatin1String("biz.setUserActivateInfo")) {
    ApiQivUploadActiveDeviceInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();
  } else if (method == QLatin1String("qiv.checkNewCount")) {
    if (StatusPollThread* poll = StatusPollThread::current()) poll->endRequest();
    ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() == 0 && answer.retcode() == 0) handleStatusResult(answer.resultMap());
  }
}

void AppDelegate::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  // The poll waits for its open status calls before it stops; a call that
  // ended without an answer is closed too.
  if (request.method() == QLatin1String("qiv.checkNewCount")) {
    if (StatusPollThread* poll = StatusPollThread::current()) poll->endRequest();
  }
}

void AppDelegate::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  if (request.method() == QLatin1String("qiv.checkNewCount")) {
    if (StatusPollThread* poll = StatusPollThread::current()) poll->endRequest();
  }
  if (request.method() == ApiWenloPreloadHelper::methodName()) QivConfigUtil::updateDownloadLimitDayCount();
  ApiBaseHelper::reportRequestFailure(error);
}

void AppDelegate::handlePreloadResult(const QVariantMap& result) {
  if (!defaults().boolForKey(key(QivConfigUtil::kFirstLaunch)))
    alertPushMsgWithArray(result.value(QStringLiteral("push_msg")).toList());

  const QVariantMap product = result.value(QStringLiteral("product_info")).toMap();
  versionDownloadUrl = textOf(product.value(QStringLiteral("prd_download_url")));
  updateFeature = textOf(product.value(QStringLiteral("new_feature")));

  const QVariantMap setting = result.value(QStringLiteral("setting")).toMap();
  const double interval = setting.value(QStringLiteral("interval_time_msgupdate")).toDouble();
  if (interval > 0 && interval / 60000.0 != intervalForMessageUpdate) {
    intervalForMessageUpdate = interval / 60000.0;
    setUpdateVIPStateTimer();
  }

  const QVariant offered = product.value(QStringLiteral("prd_version"));
  if (offered.isValid() && !offered.isNull() && isNewerVersion(offered.toString(), QivConfigUtil::getAppVersion())) {
    const QString upgrade = textOf(result.value(QStringLiteral("product_upgrade")));
    int tag = 0;
    if (upgrade == QLatin1String("recommend")) {
      alertWebView = new AlertView(QStringLiteral("新版升级了"), updateFeature, QStringLiteral("稍后再说"),
                                   {QStringLiteral("立即下载")});
      tag = 218;
    } else if (upgrade == QLatin1String("force")) {
      alertWebView = new AlertView(QStringLiteral("新版升级了"), updateFeature, QString(), {QStringLiteral("立即下载")});
      tag = 219;
    }
    if (alertWebView) {
      alertWebView->setObjectName(QString::number(tag));
      QPointer<AppDelegate> self(this);
      alertWebView->setOnClicked([self, tag](AlertView*, int index) {
        if (self) self->upgradeAlertClicked(tag, index);
      });
      alertWebView->show();
    }
  }

  const QVariant home = result.value(QStringLiteral("ad")).toMap().value(QStringLiteral("home"));
  if (home.isValid() && !home.isNull()) {
    for (const QVariant& entry : home.toList())
      if (AdItemPtr item = AdItem::initAdItemWithDict(entry)) adArray.append(item);
    NotificationCenter::defaultCenter().post(QStringLiteral("RefreshAd"));
  }

  const QVariant isOpen = setting.value(QStringLiteral("moreSwitch")).toMap().value(QStringLiteral("isOpen"));
  bool number = false;
  const qint64 open = isOpen.toString().toLongLong(&number);
  if (isOpen.isValid() && !isOpen.isNull() && number) {
    if (open == 0) {
      QivConfigUtil::setSettingMoreSwitch(true);
      QivConfigUtil::updateChangeSureParents(false);
    } else if (open == 1 || open == -1) {
      QivConfigUtil::setSettingMoreSwitch(false);
      QivConfigUtil::updateChangeSureParents(true);
    }
  }
  defaults().synchronize();
  NotificationCenter::defaultCenter().post(QStringLiteral("HomeRemoteSwitch"));
  NotificationCenter::defaultCenter().post(QStringLiteral("PlayRemoteSwitch"));
}
