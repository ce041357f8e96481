// The scene pane: building, loading from the store or the server, the guide
// of an empty scene, and the server request's failures.
#include "lists/SceneViewController.h"

#include <QPainterPath>
#include <QRegion>

#include "api/ApiWenloGetAudioListHelper.h"
#include "catalog/StoryPaging.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/StoshelIndicator.h"

namespace {
constexpr qreal kWidth = 820;
// The table and the error page share this colour, so swapping one for the other leaves the body's
// background unchanged.
const QColor kListBackground = UIColor::rgb255(246, 254, 255);

// The division is by 1000.0, not 1000, to keep fractions: 1500 ms gives 1.5, and the shortest
// loading-time buckets are half a second wide.
double nowSeconds() { return Clock::currentMSecsSinceEpoch() / 1000.0; }
}  // namespace

// A null scene is accepted and gives an empty id and title. The id is held apart from the record
// because loadView may replace the record with the stored one, while requests and folder lookups
// go on using sceneId.
SceneViewController::SceneViewController(const ScenePtr& scene, QObject* parent)
    : ViewController(parent), sceneId(scene ? scene->sceneId : QString()), scene(scene) {
  setTitle(scene ? scene->sceneName : QString());
  errorPage = new ErrorPageView(QRectF(0, 0, 820, 500), kListBackground);
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
}

SceneViewController::~SceneViewController() {
  // The handlers registered in observeChanges capture a bare this, so they must be gone before the
  // object is.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The page is held by a QPointer: if a parent widget has already destroyed it, data() is null
  // and the delete does nothing.
  delete errorPage.data();
}

// --- building --------------------------------------------------------------------------------

void SceneViewController::loadView() {
  auto* v = new View(QRectF(0, 0, kWidth, 624));
  v->setObjectName(QStringLiteral("scenePane"));
  // Only the top-left corner is rounded: the mask reaches 25 points past the
  // right and bottom edges.
  QPainterPath corner;
  // With a 845 by 649 rectangle and a radius of 25, the right-hand curves start at x = 845 - 25 =
  // 820 and the lower ones at y = 649 - 25 = 624. Both lie just outside the pane, so those corners
  // stay square.
  corner.addRoundedRect(QRectF(0, 0, kWidth + 25, 624 + 25), 25, 25);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  auto* pattern = new ImageView(QRectF(0, 0, kWidth, 624), v);
  pattern->setContentMode(ImageView::ContentMode::Tile);
  pattern->setImage(UIImage::named(QStringLiteral("scene_headView")));
  // Must come before buildHead, which takes view() as the parent of the head picture.
  setView(v);

  buildHead();
  // With the setting off the button is never made and downAllBtn stays null, which is why each
  // later use tests it first.
  if (UserDefaults::standard().boolForKey(QString::fromLatin1(QivConfigUtil::kSettingMoreSwitch))) {
    downAllBtn = new Button(QRectF(590, 83, 109, 31), v);
    downAllBtn->setObjectName(QStringLiteral("downAllBtn"));
    downAllBtn->setBackgroundImage(UIImage::named(QStringLiteral("scene_allDownload")));
    downAllBtn->addTarget(this, [this](Button* b) { downAllSongs(b); });
  }
  settingBtn = new Button(QRectF(720, 83, 82, 31), v);
  settingBtn->setObjectName(QStringLiteral("settingBtn"));
  settingBtn->setBackgroundImage(UIImage::named(QStringLiteral("scene_allEdit")));
  settingBtn->addTarget(this, [this](Button* b) { editSceneView(b); });

  // The body spans y = 124 to 624 and is created after the head picture, which reaches down to
  // 174, so it covers the picture's lowest 50 points.
  bodyView = new View(QRectF(0, 124, kWidth, 500), v);
  bodyView->setObjectName(QStringLiteral("bodyView"));
  songTableView = new TableView(QRectF(0, 0, kWidth, 500), bodyView);
  songTableView->setObjectName(QStringLiteral("songTableView"));
  songTableView->setBackgroundColor(kListBackground);
  songTableView->setSeparatorColor(UIColor::rgb255(217, 238, 239));
  songTableView->setSeparatorInsetLeft(0);
  songTableView->setDataSource(this);
  songTableView->setTableDelegate(this);
  songTableView->setTableFooterView(new View(QRectF(0, 0, kWidth, 0)));
  // Centred by (820 - 780) / 2 = 20. The view waits here hidden and without content;
  // waringAddSongsToSceneView fills it and moves it into the body when the scene turns out to be
  // empty.
  warningView = new View(QRectF((kWidth - 780) / 2, 20, 780, 500 - 39));
  warningView->setObjectName(QStringLiteral("warningView"));
  warningView->setParent(v);
  warningView->hide();
  // The buttons lie over the head picture and the top of the body.
  for (QWidget* b : {static_cast<QWidget*>(downAllBtn.data()), static_cast<QWidget*>(settingBtn.data())})
    if (b) b->raise();

  // Loading.
  if (ScenePtr stored = QivDBUtil::getScene(sceneId)) scene = stored;
  // The stored record, if there is one, has just replaced the one passed in, so its isLocal
  // decides. A standard scene not yet local goes to the server; a custom scene, a local one or a
  // null record is read from the store at once.
  if (scene && !scene->isCustomScene && !scene->isLocal) {
    sendGetAudioListHelperApi();
  } else {
    resultListArray = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
    reloadSceneList();
  }
  observeChanges();
}

// Picks one of three heads: the scene's name over a bundled picture for a custom scene, the
// scene's own picture if it has a URL, and the bundled default otherwise, also for a null scene.
void SceneViewController::buildHead() {
  headView = new ImageView(QRectF(0, 0, kWidth, 174), view());
  headView->setObjectName(QStringLiteral("headView"));
  if (scene && scene->isCustomScene) {
    headView->setImage(UIImage::named(QStringLiteral("scene_custonScene_headView")));
    // The label is 124 high, not 174 like the picture, so the name is centred in the part the body
    // leaves visible.
    auto* name = new Label(QRectF(0, 0, kWidth, 124), headView);
    name->setObjectName(QStringLiteral("sceneNameLabel"));
    name->setBackgroundColor(Qt::transparent);
    name->setText(scene->sceneName);
    name->setFont(UIFont::systemFont(25));
    name->setTextAlignment(Qt::AlignCenter);
  } else if (scene && !scene->headImageUrl.isEmpty()) {
    headView->setImageWithURL(scene->headImageUrl, UIImage::named(QStringLiteral("scene_headView")));
  } else {
    headView->setImage(UIImage::named(QStringLiteral("scene_headView")));
  }
}

// Two strengths of refresh are wired here. The five names in the loop redraw the rows from the
// list already in memory; ReloadSceneSongData reads the list from the store again, so a change of
// the stories themselves needs that one.
void SceneViewController::observeChanges() {
  auto& center = NotificationCenter::defaultCenter();
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::ChangePlayViewDownloadButton,
                                Notifications::ChangePlayViewFavButton, Notifications::PlayListChanged,
                                Notifications::ReloadSceneSong})
    center.addObserver(this, name, [this](const Notification&) { reloadSongTableView(); });
  center.addObserver(this, Notifications::ReloadSceneSongData, [this](const Notification&) { reloadSongData(); });
}

// --- the list --------------------------------------------------------------------------------

void SceneViewController::reloadSongTableView() {
  if (songTableView) songTableView->reloadData();
}

void SceneViewController::reloadSongData() {
  // The folder's stories replace the whole list, including the order that takeServerList had put
  // together.
  resultListArray = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
  reloadSceneList();
}

// Brings the pane in line with resultListArray, which the caller must have set already. A filled
// list takes away the error page and the guide and brings the buttons back; an empty one leads to
// the guide, which hides them.
void SceneViewController::reloadSceneList() {
  if (!resultListArray.isEmpty()) {
    if (errorPage) View::removeFromSuperview(errorPage);
    if (warningView) warningView->hide();
    if (settingBtn) settingBtn->show();
    if (downAllBtn) downAllBtn->show();
  } else {
    waringAddSongsToSceneView();
  }
  // The open action panel is remembered by row, and after a change of list that row may hold
  // another story, so it is closed before the rows are rebuilt.
  panels().close(false);
  reloadSongTableView();
}

// --- the server list -------------------------------------------------------------------------

void SceneViewController::showLoadingOverlay() {
  if (!isViewLoaded()) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

// Every way a request can end has to come through here. A good answer does so late, in
// takeServerList, so the indicator stays up while the stories are being built.
void SceneViewController::hideLoadingOverlay() {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
}

void SceneViewController::showRootOverlay(const QString& text, double seconds) {
  AppDelegate* app = AppDelegate::shared();
  // The home view is preferred, so the message does not hang from this pane; the pane's own view
  // is the fallback while the home view is missing or not loaded.
  QWidget* host = app->homeVC && app->homeVC->isViewLoaded() ? app->homeVC->view() : view();
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(host, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(false, seconds);
}

// Starts the request and returns; the result arrives through the requestDid... methods below. Used
// for the first loading and again by resendRequest.
void SceneViewController::sendGetAudioListHelperApi() {
  showLoadingOverlay();
  ApiWenloGetAudioListHelper request(ApiBaseHelper::kRequestType);
  // addParam takes the value first and the parameter's name second.
  request.addParam(QStringLiteral("byscene"), QStringLiteral("listtype"));
  request.addParam(QivConfigUtil::getBabyAgeFromBirthDay(
                       UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kKidBirthday))),
                   QStringLiteral("age"));
  request.addParam(sceneId, QStringLiteral("scene_id"));
  // A new request takes the place of one still out, whose answer is dropped.
  call_.drop();
  // The request reports to the delegate made by call_ and not straight to the pane, so that a call
  // dropped later can be cut off.
  XmlRpcConnectionDelegate* call = call_.start(this, this);
  // The clock starts before sending, so the measured time includes it. Zero means that no
  // measurement is running.
  startTimeInterval = nowSeconds();
  if (!request.sendRequestWithXMLDelegate(call)) {
    // No endpoint: nothing went out, so nothing will come back.
    call_.drop();
    startTimeInterval = 0;
    hideLoadingOverlay();
    // The error page appears only if there are no stories to show; a list already on screen is
    // left alone.
    if (resultListArray.isEmpty() && errorPage) errorPage->showErrorPageWithType(ErrorPageView::LoadError);
  }
}

void SceneViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // An answer to another method is ignored before call_ is touched, so it cannot mark the scene's
  // own call as finished.
  if (request.method() != ApiWenloGetAudioListHelper::methodName()) return;
  call_.finished();
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiWenloGetAudioListHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // The order of the tests matters: the return code is read only once the fault and HTTP checks
  // have passed, and the result must be a map before resultMap is used below.
  if (response.isFault() || answer.checkHttpResponse() != 0 || answer.retcode() != 0 ||
      answer.result().typeId() != QMetaType::QVariantMap) {
    // The scene stays not local: the next opening asks again.
    hideLoadingOverlay();
    // Clears the running measurement, so a failed answer sends no loading time.
    startTimeInterval = 0;
    return;
  }
  const QVariantMap result = answer.resultMap();
  // The store works on its own copy of the scene record.
  auto record = std::make_shared<Scene>(scene ? *scene : Scene());
  // Set explicitly because the record is a blank Scene when the pane has none, and the stories
  // must still be filed under this id.
  record->sceneId = sceneId;
  const QString background = result.value(QStringLiteral("background_url")).toString();
  // An empty URL in the answer leaves the known picture in place instead of erasing it.
  if (!background.isEmpty() && background != record->headImageUrl) record->headImageUrl = background;
  // Has to be read before the background job stores the server's stories in the same folder;
  // afterwards the user's own could no longer be told apart.
  const QList<SongPtr> before = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
  const QVariant audios = result.value(QStringLiteral("audios"));
  const QString domain = result.value(QStringLiteral("audio_domain")).toString();
  // The pane may be closed while the job runs. The job works on captured values alone and looks at
  // self only back on the main thread.
  QPointer<SceneViewController> self(this);
  Dispatch::global(
      [self, audios, domain, record, before] {
        QList<SongPtr> built;
        for (const QVariant& r : audios.toList()) {
          SongPtr s = Song::buildSongObjectForDict(r, domain);
          // Entries that cannot be built, or that come out with the id -1, are left out of both
          // the store and the list.
          if (s && s->sid != -1) built << s;
        }
        // Storing does not depend on self, so the stories are kept even if the pane has been
        // closed meanwhile.
        QivDBUtil::addSongListAsync(built, record);
        Dispatch::main([self, built, before, record] {
          if (self) self->takeServerList(built, before, record);
        });
      },
      Dispatch::Priority::Low);
}

void SceneViewController::takeServerList(const QList<SongPtr>& built, const QList<SongPtr>& before,
                                         const ScenePtr& stored) {
  if (scene) {
    scene->headImageUrl = stored->headImageUrl;
    scene->isLocal = stored->isLocal;
  }
  // The server's stories in its order, then what the user had put into the
  // scene before: a story in both shows once, among the user's, where the
  // store keeps it.
  QList<SongPtr> list;
  // For example, a server list A, B, A, C and a former list B, D give A, C, B, D: B waits for its
  // place among the user's stories, and the second test drops the repeated A.
  for (const SongPtr& s : built)
    if (!Audio::contains(before, s) && !Audio::contains(list, s)) list << s;
  list << before;
  resultListArray = list;
  hideLoadingOverlay();
  if (!resultListArray.isEmpty()) {
    reloadSceneList();
  } else {
    waringAddSongsToSceneView();
    reloadSongTableView();
  }
  // Comes last, so the reported time covers the request, the background building and the reload of
  // the table.
  statLoadingTimes();
}

QString SceneViewController::loadingTimeBucket(float seconds) {
  static const float kEdges[] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
  float lower = 0.0f;
  // Each upper edge is exclusive: 1.2 passes 0.5 and 1.0 and yields "1.0~1.5", while exactly 0.5
  // yields "0.5~1.0". Values of 10 and more fall through to the open label.
  for (float upper : kEdges) {
    if (seconds < upper) return QStringLiteral("%1~%2").arg(lower, 0, 'f', 1).arg(upper, 0, 'f', 1);
    lower = upper;
  }
  return QStringLiteral("10.0~n");
}

void SceneViewController::statLoadingTimes() {
  if (startTimeInterval <= 0) return;
  const float seconds = float(nowSeconds() - startTimeInterval);
  Analytics::event(QStringLiteral("time_request_scene_audiolist"), loadingTimeBucket(seconds));
  // Reset after reporting, so one request cannot be counted twice.
  startTimeInterval = 0;
}

// --- failures ---------------------------------------------------------------------------------

void SceneViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  call_.finished();
  startTimeInterval = 0;
  hideLoadingOverlay();
}

void SceneViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  call_.finished();
  startTimeInterval = 0;
  hideLoadingOverlay();
  // The choice depends on whether the scene's own request failed and whether the list is empty.
  // The page and the text are separate results, so either, both or neither may be shown.
  const StoryPaging::Failure shown = StoryPaging::failureFor(
      error, request.method() == ApiWenloGetAudioListHelper::methodName(), resultListArray.isEmpty());
  if (shown.errorPage) errorPage->showErrorPageWithType(*shown.errorPage);
  if (!shown.text.isEmpty()) showRootOverlay(shown.text, 1.0);
}

// The error page is as large as the body, 820 by 500, so the head and its buttons stay in view.
QWidget* SceneViewController::viewToShowErrorPage() { return bodyView; }

void SceneViewController::resendRequest() { sendGetAudioListHelperApi(); }

// --- the guide of an empty scene ----------------------------------------------------------------

void SceneViewController::waringAddSongsToSceneView() {
  if (settingBtn) settingBtn->hide();
  if (downAllBtn) downAllBtn->hide();
  if (!warningView || !bodyView) return;
  // The guide is built on first need and guideScroll marks it as done; later calls only place and
  // show it again.
  if (!guideScroll) {
    guideScroll = new ScrollView(QRectF(0, 0, 780, 360), warningView);
    guideScroll->setObjectName(QStringLiteral("guideScroll"));
    guideScroll->setContentSize(QSizeF(780 * 3, 360));
    guideScroll->setPagingEnabled(true);
    // Nothing else scrolls on the empty scene: the wheel turns the guide.
    guideScroll->setUprightWheelTurnsPages(true);
    guideScroll->setShowsHorizontalScrollIndicator(false);
    guideScroll->setShowsVerticalScrollIndicator(false);
    guideScroll->setDelegate(this);
    for (int i = 0; i < 3; ++i) {
      // Each page is 780 wide and its picture 480, so the margin is (780 - 480) / 2 = 150 and the
      // pictures start at 150, 930 and 1710.
      auto* page = new ImageView(QRectF(150 + 780 * i, 0, 480, 360));
      page->setObjectName(QStringLiteral("guidePage%1").arg(i + 1));
      page->setImage(UIImage::named(QStringLiteral("warning_image%1").arg(i + 1)));
      guideScroll->addSubview(page);
    }
    myPage = new PageControl(QRectF(0, 368, 780, 20), warningView);
    myPage->setObjectName(QStringLiteral("myPage"));
    myPage->setNumberOfPages(3);
    myPage->setCurrentPage(0);
    myPage->setCurrentPageIndicatorTintColor(UIColor::rgbF(0, 0.75, 0.77));
    myPage->setPageIndicatorTintColor(UIColor::rgbF(0.42, 0.88, 0.89));
    // The top edge at 461 - 46 = 415 sets the button flush with the bottom of warningView, below
    // the page dots, which end at 388.
    auto* go = new Button(QRectF((780 - 160) / 2.0, 461 - 46, 160, 46), warningView);
    go->setObjectName(QStringLiteral("warningBtn"));
    go->setBackgroundImage(UIImage::named(QStringLiteral("warning_btn")));
    go->addTarget(this, [this](Button* b) { addSongsFromStores(b); });
  }
  // Moves the guide from the pane's root into the body. Qt hides a widget when its parent changes,
  // so the show must follow, and the raise puts it above the table.
  View::addSubviewTo(bodyView, warningView);
  View::setFrameOf(warningView, QRectF((kWidth - 780) / 2, 20, 780, 500 - 39));
  warningView->show();
  warningView->raise();
}

void SceneViewController::guideDidScroll() {
  if (!guideScroll || !myPage) return;
  // The cast cuts off the fraction, so a page counts once its full width is reached: an offset of
  // 779 gives 0, 780 gives 1 and 1560 gives 2.
  myPage->setCurrentPage(int(qAbs(guideScroll->contentOffset().x()) / 780));
}

void SceneViewController::addSongsFromStores(Button*) {
  AppDelegate* app = AppDelegate::shared();
  HeadViewController* head = app->headVC;
  if (!head) return;
  // The mine stack goes back to its root without animation (closing this
  // pane); the head bar's store tab then selects itself and brings the store
  // front forward.
  app->shadowAnimate = false;
  // From here on only the locals app and head are used, no members, because the pop takes this
  // pane off the stack.
  if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(false);
  head->morestoriesBtnClick(head->moreStoriesBtn);
}
