// The add-stories list: building, its requests and answers, failures and
// the add job.
#include "lists/AddSongsListViewController.h"

#include <algorithm>

#include "api/ApiWenloGetAudioListHelper.h"
#include "api/ApiWenloSearchAudioHelper.h"
#include "api/QivStatClick.h"
#include "catalog/StoryPaging.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "catalog/StoryPaging.h"
#include "views/StoshelIndicator.h"

namespace {
const QColor kBackground = UIColor::rgbF(0.96, 1, 1);
// Method names that answerName compares with incoming requests. The part after the last dot equals
// the listtype parameter sent for the same list.
const QString kSameAgeName = QStringLiteral("wenlo.getAudioList.sameage-play");
const QString kMostSelectName = QStringLiteral("wenlo.getAudioList.byscene-most-select");

// Worked out from the stored birthday on each call, so a changed birthday counts from the next
// request on.
QString babyAge() {
  return QivConfigUtil::getBabyAgeFromBirthDay(
      UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kKidBirthday)));
}
}  // namespace

AddSongsListViewController::AddSongsListViewController(const QRectF& frame, qint64 listType, const QString& sceneId,
                                                       QObject* parent)
    : ViewController(parent), listType(listType), sceneId(sceneId), addFrame(frame) {}

// The observers and the refresh trigger refer to this controller, so they are cut first. The error
// page is created without a parent and may be detached from the view tree at this point, so it is
// deleted by hand.
AddSongsListViewController::~AddSongsListViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (refreshHeader) refreshHeader->onTrigger = nullptr;
  delete errorPage.data();
}

// Maps the list type to the method whose answers belong to this list. The answer and failure
// handlers use it to tell their own requests from others.
QString AddSongsListViewController::answerName() const {
  if (listType == -1) return kSameAgeName;
  if (listType == -2) return kMostSelectName;
  if (listType == -4) return ApiWenloSearchAudioHelper::methodName();
  return QString();
}

// --- building ---------------------------------------------------------------------------------------

void AddSongsListViewController::loadView() {
  auto* v = new View(addFrame);
  // The sign is dropped for the name: list type -2 gives addSongsList_2.
  v->setObjectName(QStringLiteral("addSongsList_%1").arg(-listType));
  v->setBackgroundColor(Qt::transparent);
  setView(v);
  // The bottom 50 units are kept for the foot view with the OK button; the table and the error
  // page both take the remaining h - 50, so the button bar is not covered by either.
  const qreal w = addFrame.width(), h = addFrame.height();
  tableView = new TableView(QRectF(0, 0, w, h - 50), v);
  tableView->setObjectName(QStringLiteral("tableView"));
  tableView->setBackgroundColor(kBackground);
  tableView->setSeparatorColor(UIColor::rgbF(217 / 255.0, 238 / 255.0, 239 / 255.0));
  tableView->setSeparatorInsetLeft(0);
  tableView->setTableFooterView(new View(QRectF(0, 0, w, 0)));
  tableView->setDataSource(this);
  tableView->setTableDelegate(this);
  footView = new View(QRectF(0, h - 50, w, 50), v);
  footView->setObjectName(QStringLiteral("footView"));
  footView->setBackgroundColor(kBackground);
  okBt = new Button(QRectF((w - 106) / 2, 4, 106, 42), footView);
  okBt->setObjectName(QStringLiteral("okBt"));
  okBt->setBackgroundImage(UIImage::named(QStringLiteral("addSongSceneView_ok")));
  okBt->addTarget(this, [this](Button* b) { addSongToList(b); });
  errorPage = new ErrorPageView(QRectF(0, 0, w, h - 50), kBackground);
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
  // Only the same-age and most-select lists can be pulled to refresh; the search list gets no
  // header, so refreshHeader must be tested before use.
  if (listType == -1 || listType == -2) {
    QPointer<AddSongsListViewController> self(this);
    refreshHeader = new PullRefreshView(tableView, PullRefreshView::Position::Top);
    refreshHeader->setBackgroundColor(kBackground);
    refreshHeader->setDateFormat(QString());
    refreshHeader->setTexts(QStringLiteral("下拉刷新..."), QStringLiteral("放手开始刷新"), QStringLiteral("加载中..."));
    refreshHeader->onTrigger = [self] {
      if (!self) return;
      // Asks for the first page again. preparing is cleared because sendGetSongListRequest would
      // otherwise return at its guard. The old rows stay on screen until takeSameAgePage replaces
      // them.
      self->requestPage = 1;
      self->preparing = false;
      self->sendGetSongListRequest();
    };
  }
  sceneSongList = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sceneId));
  auto& center = NotificationCenter::defaultCenter();
  // Both events can change how rows look, not which rows there are, so a plain reload is enough.
  // The handler captures this, which is why the destructor must remove the observer.
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::ChangePlayViewDownloadButton})
    center.addObserver(this, name, [this](const Notification&) { reloadSongTableView(); });
}

void AddSongsListViewController::reloadSongTableView() {
  if (tableView) tableView->reloadData();
}

// Skips null stories and ones already listed, so a page overlapping an earlier one adds fewer rows
// than it holds. New stories go to the end, which keeps the row numbers in checkIdexSet valid.
void AddSongsListViewController::appendStories(const QList<SongPtr>& stories) {
  for (const SongPtr& s : stories)
    if (s && !Audio::contains(resultListSet, s)) resultListSet << s;
}

// Replaces the whole list from outside the paging flow. The ticks are row numbers into the old
// list and must go with it; requestPage, hasMore and preparing are left as they are.
void AddSongsListViewController::setResultList(const QList<SongPtr>& stories) {
  resultListSet.clear();
  checkIdexSet.clear();
  appendStories(stories);
  if (errorPage) View::removeFromSuperview(errorPage);
  if (okBt) okBt->setVisible(!resultListSet.isEmpty());
  reloadSongTableView();
}

// Empties rows and ticks together and stops further paging through hasMore; requestPage and
// preparing keep their values.
void AddSongsListViewController::resetList() {
  checkIdexSet.clear();
  resultListSet.clear();
  hasMore = false;
  if (errorPage) View::removeFromSuperview(errorPage);
  reloadSongTableView();
}

// --- overlays -------------------------------------------------------------------------------------------

void AddSongsListViewController::showOverlay(QWidget* over) {
  if (!over) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(over, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

void AddSongsListViewController::hideOverlay(QWidget* over) {
  if (over) ProgressHUD::hideHUDForView(over, true);
}

// Must name the same widget the request covered: the whole view for a search, the table for the
// other lists. Otherwise the failure handlers would try to hide an overlay on the wrong widget.
QWidget* AddSongsListViewController::overlayHost() const {
  return listType == -4 ? const_cast<AddSongsListViewController*>(this)->view() : tableView.data();
}

void AddSongsListViewController::toast(const QString& text, double seconds) {
  if (!isViewLoaded()) return;
  Toast::showToast(text, view(), true, seconds);
}

// --- requests --------------------------------------------------------------------------------------------

void AddSongsListViewController::prepareSameAgeOrMostSelectData() {
  // Safe to call repeatedly: a list that already has rows, or one with a request under way, sends
  // nothing.
  if (resultListSet.isEmpty() && !preparing) sendGetSongListRequest();
}

void AddSongsListViewController::sendGetSongListRequest() {
  hasMore = true;
  // preparing admits one list request at a time. It is set here and cleared when a page has been
  // taken, on a failure, or when sending is refused; an exit path that forgot it would block later
  // loads.
  if (preparing) return;
  preparing = true;
  // Called for its effect: the view must be built before the table and error page are used below.
  view();
  // Only a first load into an empty list gets the overlay; a refresh over existing rows keeps them
  // visible.
  if (requestPage == 1 && resultListSet.isEmpty()) showOverlay(tableView);
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiWenloGetAudioListHelper request = ApiWenloGetAudioListHelper::initWithListType(int(listType));
  request.addParam(listType == -2 ? QStringLiteral("byscene-most-select") : QStringLiteral("sameage-play"),
                   QStringLiteral("listtype"));
  if (listType == -2) request.addParam(sceneId, QStringLiteral("scene"));
  request.addParam(babyAge(), QStringLiteral("age"));
  request.addParam(QStringLiteral("0.0"), QStringLiteral("price"));
  request.addParam(QString::number(requestPage), QStringLiteral("page"));
  request.addParam(QString::number(kPageSize), QStringLiteral("pagesize"));
  auto* call = new StoryPaging::PageCall(this, this);
  // A refused send brings no callback, so everything set up above is undone here: the call object
  // is deleted, the guard released, the overlay and header stopped, and the load-more row marked
  // failed.
  if (!request.sendRequestWithXMLDelegate(call)) {
    delete call;
    preparing = false;
    hideOverlay(tableView);
    endRefreshAndLoadMore();
    StoryPaging::setLoadCellFailed(loadCell);
  }
}

void AddSongsListViewController::sendSearchRequestWithKeywords() {
  hasMore = true;
  view();
  // A new search drops the old results at once, while later pages add to what is there. Unlike the
  // list request, this one neither checks nor sets preparing.
  if (requestPage == 1) {
    resultListSet.clear();
    showOverlay(view());
  }
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiWenloSearchAudioHelper request(ApiBaseHelper::kRequestType);
  request.addParam(keyword, QStringLiteral("keyword"));
  request.addParam(QStringLiteral("all"), QStringLiteral("age"));
  request.addParam(QStringLiteral("50"), QStringLiteral("orderby"));
  request.addParam(QString::number(requestPage), QStringLiteral("page"));
  request.addParam(QString::number(kPageSize), QStringLiteral("pagesize"));
  auto* call = new StoryPaging::PageCall(this, this);
  if (!request.sendRequestWithXMLDelegate(call)) {
    delete call;
    hideOverlay(view());
    StoryPaging::setLoadCellFailed(loadCell);
  }
}

void AddSongsListViewController::requestNextPage() {
  if (listType == -4) sendSearchRequestWithKeywords();
  else sendGetSongListRequest();
}

void AddSongsListViewController::endRefreshAndLoadMore() {
  if (refreshHeader && refreshHeader->isLoading()) refreshHeader->finishLoading();
}

// --- answers -----------------------------------------------------------------------------------------------

void AddSongsListViewController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                           const XmlRpcResponse& response) {
  const QString name = request.method();
  // An answer to some other method releases the guard but leaves rows, page number and overlays
  // alone.
  if (name != answerName()) {
    preparing = false;
    return;
  }
  endRefreshAndLoadMore();
  // The answer is read by the helper of the method itself.
  ApiWenloSearchAudioHelper searchAnswer(ApiBaseHelper::kResponseType);
  ApiWenloGetAudioListHelper listAnswer(ApiBaseHelper::kResponseType);
  // Both helpers are built, but only the one matching the list type receives the response, so the
  // checks below can be shared through the base class.
  ApiBaseHelper& answer = listType == -4 ? static_cast<ApiBaseHelper&>(searchAnswer) : listAnswer;
  answer.setResponse(response);
  // The result must be a map before it is read as one. The tests of decoded below come before
  // retcode for that reason.
  const bool decoded = !response.isFault() && answer.checkHttpResponse() == 0 &&
                       answer.result().typeId() == QMetaType::QVariantMap;
  if (listType == -4) {
    hideOverlay(view());
    if (tableView) tableView->show();
    if (!decoded || answer.retcode() != 0) {
      StoryPaging::setLoadCellFailed(loadCell);
      return;
    }
    const QVariantMap result = answer.resultMap();
    takeSearchPage(result.value(QStringLiteral("audios")), result.value(QStringLiteral("audio_domain")).toString());
    return;
  }
  // requestPage is not advanced on a failure, so a retry asks for the same page.
  if (!decoded || answer.retcode() != 0) {
    hideOverlay(tableView);
    preparing = false;
    StoryPaging::setLoadCellFailed(loadCell);
    return;
  }
  const QVariantMap result = answer.resultMap();
  const QVariant audios = result.value(QStringLiteral("audios"));
  const QString domain = result.value(QStringLiteral("audio_domain")).toString();
  // Records are turned into stories on a worker to keep the main thread free. The worker takes
  // copies of the data and only passes the guarded pointer on; it is tested and used back on the
  // main thread.
  QPointer<AddSongsListViewController> self(this);
  Dispatch::global(
      [self, audios, domain] {
        QList<SongPtr> page;
        for (const QVariant& r : audios.toList()) {
          SongPtr s = Song::initWithDictionary(r, domain);
          if (s && s->sid != -1) page << s;
        }
        Dispatch::main([self, page] {
          if (self) self->takeSameAgePage(page);
        });
      },
      Dispatch::Priority::High);
}

// Takes a parsed page on the main thread. The end of the list is found by an empty page, not a
// short one: a page of 7 stories leaves hasMore set, and the next request settles it.
void AddSongsListViewController::takeSameAgePage(const QList<SongPtr>& page) {
  hideOverlay(tableView);
  if (errorPage) View::removeFromSuperview(errorPage);
  if (!page.isEmpty()) {
    if (okBt) okBt->show();
    // The first page replaces the list, and the ticks go with it because they are row numbers.
    // Clearing here and not when sending keeps the old rows on screen during a refresh.
    if (requestPage == 1) {
      resultListSet.clear();
      checkIdexSet.clear();
    }
    appendStories(page);
    ++requestPage;
  } else {
    hasMore = false;
    if (requestPage == 1) {
      if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
      if (okBt) okBt->hide();
    } else {
      StoryPaging::setLoadCellFailed(loadCell);
    }
  }
  // Released only after the rows and requestPage are updated, so the next request starts from the
  // new page number.
  preparing = false;
  reloadSongTableView();
}

void AddSongsListViewController::takeSearchPage(const QVariant& audios, const QString& domain) {
  // A missing audios entry changes nothing: rows, requestPage and hasMore all stay as they were.
  if (!audios.isValid() || audios.isNull()) return;
  // The raw record count decides hasMore, not the stories kept: 20 records of which one is dropped
  // for sid -1 still count as a full page.
  const QVariantList records = audios.toList();
  QList<SongPtr> page;
  for (const QVariant& r : records) {
    SongPtr s = Song::initWithDictionary(r, domain);
    if (s && s->sid != -1) page << s;
  }
  // A full page of 20 may have a next one.
  hasMore = records.size() > 19;
  ++requestPage;
  if (errorPage) View::removeFromSuperview(errorPage);
  if (page.isEmpty()) {
    // Takes back the step above, so an empty first page goes 1, 2, 1 and meets the test below,
    // while an empty later page just ends the list and keeps its rows.
    --requestPage;
    hasMore = false;
    reloadSongTableView();
    if (requestPage == 1) {
      if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
      if (okBt) okBt->hide();
    }
    return;
  }
  if (okBt) okBt->show();
  appendStories(page);
  reloadSongTableView();
  // requestPage was already advanced, so 2 means the first page has just been taken: a new search
  // starts at the top with no ticks.
  if (requestPage == 2) {
    if (tableView) tableView->setContentOffset(QPointF(0, 0), false);
    checkIdexSet.clear();
  }
}

// --- failures ------------------------------------------------------------------------------------------------

void AddSongsListViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  preparing = false;
  hideOverlay(overlayHost());
  endRefreshAndLoadMore();
  StoryPaging::setLoadCellFailed(loadCell);
}

// Frees the guard and the overlay for whatever failed, then sorts by kind of error. Only failures
// of this list's own method touch its rows, error page or load-more row; the closing time event is
// sent in each case.
void AddSongsListViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  preparing = false;
  hideOverlay(overlayHost());
  endRefreshAndLoadMore();
  const QString codeEvent = QStringLiteral("http_request_code");
  if (error.isHttp()) {
    Analytics::event(codeEvent, QString::number(error.code()));
    // A server error: like a broken connection, the load-error page over an
    // empty first page (its tap asks again), else the load-more row's retry.
    if (request.method() == answerName()) {
      if (requestPage == 1 && resultListSet.isEmpty()) errorPage->showErrorPageWithType(ErrorPageView::LoadError);
      else StoryPaging::setLoadCellFailed(loadCell);
    }
  } else if (error.domain() == NetworkError::kURLDomain && request.method() == answerName()) {
    if (tableView) tableView->show();
    if (requestPage == 1) {
      if (error.isNoNetwork()) {
        errorPage->showErrorPageWithType(ErrorPageView::NoNetwork);
        Analytics::event(codeEvent, QStringLiteral("no_network"));
      } else if (error.isTimedOut()) {
        errorPage->showErrorPageWithType(ErrorPageView::LoadError);
        Analytics::event(codeEvent, QStringLiteral("request_time_out"));
      }
      // A failed first page empties the list even if a refresh had left old rows on screen. Ticks
      // and hasMore are reset with the rows, so nothing refers to a row that is gone.
      resultListSet.clear();
      checkIdexSet.clear();
      hasMore = false;
      reloadSongTableView();
      if (okBt) okBt->hide();
    } else {
      StoryPaging::setLoadCellFailed(loadCell);
      QString text;
      if (error.isNoNetwork()) {
        text = QStringLiteral("暂无网络，请设置网络后重试");
        Analytics::event(codeEvent, QStringLiteral("no_network"));
      } else if (error.isTimedOut()) {
        text = QStringLiteral("连接超时，请重试");
        Analytics::event(codeEvent, QStringLiteral("request_time_out"));
      }
      AppDelegate* app = AppDelegate::shared();
      // A later page failing keeps the rows already loaded, so the reason is shown as a short text
      // over the home view instead of an error page.
      if (!text.isEmpty() && app->homeVC && app->homeVC->isViewLoaded()) {
        ProgressHUD* hud = ProgressHUD::showHUDAddedTo(app->homeVC->view(), false);
        hud->setMode(ProgressHUD::Mode::Text);
        hud->setLabelText(text);
        hud->hide(false, 1.0);
      }
    }
  } else if (error.isConnection() && request.method() == answerName()) {
    // A broken connection ends the load the same way: the load-more row
    // offers the retry, an empty first page the error page.
    if (requestPage == 1 && resultListSet.isEmpty()) errorPage->showErrorPageWithType(ErrorPageView::LoadError);
    else StoryPaging::setLoadCellFailed(loadCell);
  }
  Analytics::event(QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour());
}

QWidget* AddSongsListViewController::viewToShowErrorPage() { return tableView; }

// requestPage moves on only after a page has been taken, so this repeats the request that failed.
void AddSongsListViewController::resendRequest() { requestNextPage(); }

// --- adding ------------------------------------------------------------------------------------------------------

void AddSongsListViewController::addSongToList(Button* sender) {
  if (sender) sender->setEnabled(false);
  if (checkIdexSet.isEmpty()) {
    toast(QStringLiteral("没有要添加的故事"));
    if (sender) sender->setEnabled(true);
    return;
  }
  // The ticks have no order in the set; sorted, {4, 0, 2} becomes 0, 2, 4 and the stories are
  // added as listed. Row numbers outside the list are skipped.
  QList<qint64> rows(checkIdexSet.begin(), checkIdexSet.end());
  std::sort(rows.begin(), rows.end());
  QList<SongPtr> chosen;
  for (qint64 r : rows)
    if (r >= 0 && r < resultListSet.size()) chosen << resultListSet.at(r);
  // The worker gets its own copies of the scene id and the chosen stories, so it need not read the
  // controller from another thread.
  const QString id = sceneId;
  QPointer<AddSongsListViewController> self(this);
  Dispatch::global(
      [self, chosen, id] {
        const qint64 folder = QivDBUtil::SceneFolderId(id);
        const qint64 added = QivDBUtil::addSongsList(chosen, folder);
        if (added < 1) {
          // Nothing new: either all were there, or the store failed.
          bool allThere = true;
          // Tells the two cases apart by looking each story up: if both of two chosen stories are
          // in the folder the text says they exist, if one is missing it asks to try again. The
          // ticks are kept, so a retry needs no new selection.
          for (const SongPtr& s : chosen) allThere = allThere && QivDBUtil::isSong(s->sid, folder);
          Dispatch::main([self, allThere] {
            if (self) self->toast(allThere ? QStringLiteral("故事已存在") : QStringLiteral("添加失败，请重试"));
          });
          return;
        }
        const ScenePtr scene = QivDBUtil::getScene(id);
        for (const SongPtr& s : chosen) {
          // A scene that cannot be found is reported like a built-in one, as standard_ followed by
          // its id.
          const QString refer = scene && scene->isCustomScene ? scene->sceneName : QStringLiteral("standard_%1").arg(id);
          // The story and label are captured by value and self is not used, so the event is still
          // sent if the list has been closed meanwhile.
          Dispatch::main([s, refer] {
            QivStatClick::event(QStringLiteral("add_to_scene"),
                                QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()), refer,
                                QStringLiteral("audio"), s->songId);
          });
        }
        // Read again after the add, still on the worker, so the main thread only has to assign the
        // finished list.
        const QList<SongPtr> inScene = QivDBUtil::getSongList(folder);
        Dispatch::main([self, inScene] {
          if (!self) return;
          // Ticks and scene contents are updated before the notifications and the reload, so
          // whatever redraws in response finds the new state.
          self->checkIdexSet.clear();
          self->sceneSongList = inScene;
          NotificationCenter::defaultCenter().post(Notifications::ReloadSceneSongData);
          NotificationCenter::defaultCenter().post(Notifications::ReloadEditSceneSongData);
          self->toast(QStringLiteral("添加成功"));
          self->reloadSongTableView();
          Analytics::event(QStringLiteral("add_song_to_scene"), QStringLiteral("add"));
        });
      },
      Dispatch::Priority::High);
  if (sender) sender->setEnabled(true);
}
