#pragma once
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "Utils/ApplicationHub.h"
#include "catalog/SongInfoViewDelegate.h"
#include "download/DownloadRegistry.h"
#include "model/AdItem.h"
#include "model/Audio.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/StackedViewDelegate.h"
#include "views/ShadowViewDelegate.h"

class AlertView;
class BodyViewController;
class DownloadQueue;
class Downloader;
class HeadViewController;
class HomeViewController;
class NavigationController;
class NewFeatureViewController;
class PlayViewController;
class StackedViewController;
class StatusPollThread;
class QTimer;
class QUrl;
class QWidget;
class SongViewController;
class TapGestureRecognizer;
class ViewController;
class Window;

// The application hub: the one object every part of the app reaches. It holds
// the shared controllers, lists and application-wide flags. Controllers are
// created once at start-up and live until the process ends; until then the
// pointers are null. Everything here is touched on the main thread only. The
// lower folders (store/, api/) reach it only as an ApplicationHub.
class AppDelegate : public QObject,
                    public ApplicationHub,
                    public SongInfoViewDelegate,
                    public StackedViewDelegate,
                    public ShadowViewDelegate,
                    public DownloadQueueDelegate,
                    public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  static AppDelegate* shared();
  // Drops the hub (tests); the next shared() builds a fresh one.
  static void resetShared();

  // --- shared objects (see the start-up sequence) ----------------------------
  QPointer<Window> window;
  // Root after the launch screen: the age screen on the first start, else the root screen.
  QPointer<NavigationController> mainController;
  QPointer<HomeViewController> homeVC;
  QPointer<HeadViewController> headVC;
  QPointer<BodyViewController> bodyVC;
  // The mine tab's stacked panes, with the root pane as their root; the hub
  // is their delegate and puts a dimming layer (tag 900 + panes) under every
  // pushed pane.
  QPointer<StackedViewController> psstackedVC;

  QVariantList catListArray;  // story categories (maps)
  // The child's avatar: the saved picture of the child, else the default
  // picture by the child's sex. Read when first asked for (the mine tab's
  // card, the profile panes), not on the way to the first frame.
  QImage childPicture();
  QString channelNum = QStringLiteral("App Store");
  QString selectedAPIURL;
  // The app's User-Agent text for API calls and uploads, built on first read
  // and kept (DeviceIdentity::userAgent()).
  QString userAgent();
  quint64 userLoginChanelType = 0;

  // --- playback -------------------------------------------------------------
  // The one playback engine (its view is the bottom play panel).
  QPointer<SongViewController> songVC;
  // The now-playing view, made before the engine and fed by it.
  QPointer<PlayViewController> playVC;
  // Writes playlist.tmp in the background: the engine's current item under
  // "playingsong" and its shown list under "playlist" (each left out when
  // absent), from a snapshot taken now.
  void savePlayListToFile();
  // Restores the last queue from playlist.tmp into the engine without
  // playing it; always ends with the engine stopped.
  void reloadPlayList();
  // A remote-control event (media keys, desktop players) for the engine.
  void remoteControlReceivedWithEvent(int subtype);

  // --- application-wide flags ------------------------------------------------
  bool isShowPlayView = false;
  bool isOpenFromPush = false;
  bool isOpenLaunchAD = false;
  bool shouldShowRate = false;
  bool shadowAnimate = true;
  bool isFromCustomScene = false;
  qint32 whereToIn = 0;
  QString preversion;
  bool isSearchController = false;  // the search tab is the current tab
  QVariantList moreBtnArray;        // story rows whose action panel is open
  QList<AdItemPtr> adArray;         // the store front's banners

  // --- start-up -----------------------------------------------------------------
  // The whole start-up sequence on the main thread; every step is traced as
  // "start-up: <step>" in the wenlo.app logging category.
  bool didFinishLaunchingWithOptions(const QVariantMap& launchOptions = {});
  void initDB();
  bool copyOldFeedbackToNew();
  void initViewController();
  // The root screen, head bar, playback engine, root pane and the mine stack.
  void buildRootControllers();
  void preloadKeyboard();
  static int supportedInterfaceOrientationsForWindow() { return 2 | 4 | 8 | 16; }
  // The play panel and the playing-list popover of the engine (null without one).
  QWidget* playPanelView() const;
  QWidget* playListPopoverView() const;

  // --- launch requests and their answers ------------------------------------------
  double intervalForMessageUpdate = 10;  // status-poll interval, minutes
  QString versionDownloadUrl;
  QString updateFeature;
  QPointer<AlertView> alertWebView;  // the upgrade offer being shown
  // Hot keywords by age ("keywords_age" of the answer) into the "hotKeywords" archive.
  static void saveHotKeywordsFrom(const QVariantMap& keywordsAge);
  static bool isUpdatehotkeywords();
  // The general hot keywords ("keywords" of the answer, entries with a
  // "qiv_keyword") into "hotKeywordsArray", fresh for a day; an answer without
  // a keyword leaves the stored list as it was. Whoever asks the server for
  // the hot keywords stores them through here.
  static void saveHotKeywordsArrayFrom(const QVariantList& keywords);
  // The words of "hotKeywordsArray" in their order, whether fresh or not;
  // none when absent or unreadable.
  static QStringList hotKeywordsArrayWords();
  // Buttons of the upgrade offer (tag 218: later / download; 219: download).
  void upgradeAlertClicked(int tag, int buttonIndex);
  // Whether the offered version is newer than this build's: compared part by
  // part as numbers ("1.10" is newer than "1.9").
  static bool isNewerVersion(const QString& offered, const QString& current);
  // The activity page appends its query keys to the address it is given:
  // an address without a query gets "?", one with a query "&" (unless it
  // already ends with either).
  static QString activityAddress(const QString& url);

  // --- status poll -------------------------------------------------------------------
  // (Re)starts the poll on its own thread; at most one poll runs.
  void setUpdateVIPStateTimer();
  void stopUpdateVIPStateTimer();
  QPointer<StatusPollThread> updateVIPStatusTimer;
  // "checkvip_announcement[,t]_notification[,t]_feedback[,t]".
  static QString statusNeedText();
  // What a decoded status answer changes (any thread). askedIn is the family
  // session its call went out in: the answer acts only while it runs.
  void handleStatusResult(const QVariantMap& result, quint64 askedIn);
  // The one expired-log-in notice.
  QPointer<AlertView> loginExpiredAlert;

  // --- push notifications and URL callbacks -------------------------------------------
  void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
  void didReceiveRemoteNotification(const QVariantMap& payload, bool applicationActive);
  void pushWithNotification(const QVariantMap& payload);
  void receiveRemoteNotification(const QVariantMap& payload);
  void alertPushMsgWithArray(const QVariantList& messages);
  void dismissPresentVC();
  bool handleOpenURL(const QUrl& url);
  bool openURL(const QUrl& url, const QString& sourceApplication);
  // A message handed over by a second start of the program.
  void handOverMessageReceived(const QByteArray& message);
  // Where "web" pushes and upgrade offers open (the external browser; tests replace it).
  static void setOpenUrlHandler(std::function<void(const QUrl&)> handler);
  static void openExternalUrl(const QUrl& url);

  // --- saved queues and background handling -------------------------------------------
  static QString getDocumentDirectory();
  static std::optional<QVariant> readObjectsFromFileNamed(const QString& name);
  void saveCatListToFile();
  void saveDataInList();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationWillTerminate();
  // Follows the program's life cycle (background, foreground, terminate).
  void watchLifecycle();

  // --- hub duties ------------------------------------------------------------------------
  QPointer<AlertView> requestErrorView;  // the one clock alert
  // "XMLRPCRequestError": the clock alert for -1016, nothing for other codes.
  void showRequestErrorMessage(qint64 code);
  void showLoginEnterMethod();
  // The story detail popup's play (list kind -11 only).
  void playSong(const AudioPtr& song, qint64 cellType) override;
  static void sleep1s();
  // Device identity texts (DeviceIdentity; empty when unknown).
  QString macString() const;
  QString idfaString() const;
  QString idfvString() const;

  // --- launch requests ----------------------------------------------------------------
  void loadPreload();
  void loadCategoryList();
  void requestUserInfo();
  void requestUserStatus();
  void loadHotKeywords();
  void sendDeviceToken(const QString& token);
  void uploadActiveDeviceInfo();
  // The one answer handler and the one failure handler of these calls.
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  // A call that ended with neither (a 304 status or an empty body).
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  // What a decoded preload answer with retcode 0 changes.
  void handlePreloadResult(const QVariantMap& result);
  // Whether the download registry holds a task (of any state).
  bool hasRegisteredDownloads() const;
  // The launch options' key of a remote-notification payload.
  static constexpr const char* kRemoteNotificationKey = "remoteNotification";
  QPointer<NewFeatureViewController> launchScreen;

  // --- stacked-pane and dimming delegate ----------------------------------------
  void stackedViewWillInsertViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewWillRemoveViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewDidRemoveViewController(StackedViewController*, ViewController*) override {}
  TapGestureRecognizer* getRecognizer() override;
  // A tap on a dimming layer pops the top pane.
  void handleSingleTapFrom(TapGestureRecognizer* recognizer);

  // --- downloads ---------------------------------------------------------------
  // The registry of download tasks: by the item's text id, and in the order
  // they were registered (the downloading list and downloaders.tmp keep it).
  const DownloadRegistry& downloaders() const { return downloadRegistry_; }
  const QList<std::shared_ptr<Downloader>>& orderedDownloaders() const { return downloadRegistry_.ordered(); }
  DownloadRegistry& downloadRegistry() { return downloadRegistry_; }
  // The download queue: one transfer at a time, a failure never cancels the
  // others, suspended until a task resumes it. Made by downloadQueue().
  DownloadQueue* queue = nullptr;
  QTimer* downTimer = nullptr;  // progress refresh of the download entry points
  DownloadQueue* downloadQueue();

  // The single download entry (download buttons of the player, story rows and
  // the detail popup). downPlace: 0 player, 3 batch, 4 row or popup; refer
  // labels the usage events; sender is not used.
  void downloadSong(const AudioPtr& song, QWidget* view, quint64 downPlace, const QString& refer,
                    QObject* sender = nullptr);
  // The batch entry: the number of items started, -1 offline, -2 too little
  // disk space (the only case with a message of its own).
  qint64 downloadSongs(const QList<AudioPtr>& songs, QWidget* view, quint64 downPlace,
                       const QString& refer);
  // Starts a task for an item with a download address.
  void startDownloadSong(const AudioPtr& song);
  void startDownloadSong(const AudioPtr& song, const QVariantMap& userInfo);
  // Cancels and pauses every task that is not paused.
  void stopAllDownloading();
  // Writes downloaders.tmp in the background from a snapshot taken now.
  void saveDownloadingSongsToFile();
  // Start-up: the saved tasks come back registered and paused, no transfer.
  void exportDownloadingDataToDownloaders();
  static QString downloadersFilePath();
  // "ChangeMineButtonBadgeNumber" with the registry count ("count").
  void postBadgeNumber();
  // Keeps the screen awake exactly while a registered task initialises,
  // downloads or waits.
  void updateIdleTimer();

  // Transfer callbacks of the download queue (main thread).
  void requestStarted(DownloadQueueRequest* request) override;
  void requestDidReceiveResponseHeaders(DownloadQueueRequest* request,
                                        const QMap<QString, QString>& headers) override;
  void requestWillRedirectToURL(DownloadQueueRequest* request, const QUrl& url) override;
  void requestRedirected(DownloadQueueRequest* request) override;
  void requestFinished(DownloadQueueRequest* request) override;
  void requestFailed(DownloadQueueRequest* request) override;
  void requestDone(DownloadQueueRequest* request);
  void requestWentWrong(DownloadQueueRequest* request);

 private:
  // Begins on workers what the launch screen's first frame does not need:
  // the signing key, the store's open, the font list and the child's picture.
  void prepareAfterFirstFrame();
  void sendInstallTrackingPing();
  void restoreDownloadTasks();
  void createPlaybackControllers();
  void createDownloadQueue();
  void hidePlayView();
  void playSongWithId(qint64 songId);

  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;
  std::shared_ptr<Downloader> downloaderForRequest(DownloadQueueRequest* request) const;
  void showDownloadMessage(QWidget* view, const QString& text);

  QRecursiveMutex downloadLock_;  // the entry lock of the single entry
  DownloadRegistry downloadRegistry_;
  QImage babyIcon_;               // the child's avatar once read or set

 public:
  // --- what the lower folders hand to the hub (ApplicationHub) ----------------
  QString selectedAPIAddress() const override { return selectedAPIURL; }
  void setSelectedAPIAddress(const QString& url) override { selectedAPIURL = url; }
  void setUserLoginChanelType(quint64 channel) override { userLoginChanelType = channel; }
  // A null picture is none set: the next childPicture() reads the saved or
  // the default picture again.
  void setBabyIcon(const QImage& icon) override { babyIcon_ = icon; }
};
