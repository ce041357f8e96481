// The story list pane: its openers, head and body, the list request, its
// answers and failures.
#include "catalog/SongListViewController.h"

#include <QPainterPath>
#include <QRegion>

#include "api/ApiWenloGetAudioListHelper.h"
#include "app/AppDelegate.h"
#include "catalog/StoryPaging.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"
#include "views/StoshelIndicator.h"

namespace {

// Used twice: as the page size asked for and as the test for a further page. A page that yields 20
// stories leaves hasMore true, one that yields 19 ends the list.
constexpr int kPageSize = 20;
// rowLayout() in the header spells this value out again, so the two must change together.
const QString kSameAge = QStringLiteral("sameage-play");
const QString kLatest = QStringLiteral("update");
const QString kByTopic = QStringLiteral("audiolist-bytopic");

}  // namespace

// --- openers ---------------------------------------------------------------------------------

SongListViewController::SongListViewController(const QString& category, const QString& catTitel, QObject* parent)
    : ViewController(parent), category(category), catTitel(catTitel) {
  // These are the defaults of a category pane: the latest list narrowed by catfilter. The three
  // static openers run this constructor with an empty category and then overwrite what differs, so
  // a default changed here reaches them too.
  listType = kLatest;
  catfilter = category;
  catName = catTitel;
  isSmallBanner = true;
  eventLabel = QStringLiteral("ad_%1").arg(category);
  setTitle(catTitel);
}

// The pane comes back without a parent, so the caller has to take it over. The title decides the
// head: with one it is a coloured strip, without one the tall picture. It also decides the label:
// "update" without a title stays "update", with one it becomes "top_update".
SongListViewController* SongListViewController::initWithListType(const QString& listType, const QString& titel,
                                                                 const QColor& headColor) {
  auto* pane = new SongListViewController(QString(), titel);
  pane->listType = listType;
  pane->catfilter.clear();
  pane->headColor = headColor;
  pane->isSmallBanner = !titel.isEmpty();
  pane->eventLabel = titel.isEmpty() ? listType : QStringLiteral("top_%1").arg(listType);
  return pane;
}

// The title strip stays on from the constructor, even for an empty title. topicId is sent only
// when listType is the topic list; see listRequestParameters().
SongListViewController* SongListViewController::initWithListTypeCateId(const QString& listType, const QString& cateId,
                                                                       const QString& titel) {
  auto* pane = new SongListViewController(QString(), titel);
  pane->listType = listType;
  pane->topicId = cateId;
  pane->catfilter.clear();
  pane->eventLabel = QStringLiteral("%1_%2").arg(listType, cateId);
  return pane;
}

// listType stays "update" from the constructor, so the sub-category is chosen by catfilter alone.
// needChangeAge makes the request carry the age as a range under "cate_age" instead of "age".
SongListViewController* SongListViewController::initWithCategory(const QVariantMap& record, const QColor& headColor) {
  const QString code = record.value(QStringLiteral("cat_code")).toString();
  auto* pane = new SongListViewController(QString(), record.value(QStringLiteral("cat_name")).toString());
  pane->catfilter = code;
  pane->headColor = headColor;
  pane->needChangeAge = true;
  pane->eventLabel = QStringLiteral("category_%1").arg(code);
  return pane;
}

// The observer blocks hold a plain pointer to this pane, so they must be gone before it is.
SongListViewController::~SongListViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (refreshHeader) refreshHeader->onTrigger = nullptr;
  if (refreshFooter) refreshFooter->onTrigger = nullptr;
  // The error page is taken out of the view tree whenever a request starts, and then no parent
  // view would delete it. If it has already gone, the guarded pointer is null and the delete does
  // nothing.
  delete errorPage.data();
}

// --- building -------------------------------------------------------------------------------

void SongListViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("songListPane"));
  v->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  // Only the top-left corner is rounded: the mask is 20 points larger than
  // the pane to the right and below.
  QPainterPath corner;
  corner.addRoundedRect(QRectF(0, 0, 820 + 20, 624 + 20), 20, 20);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  // Its background fills every pixel inside the mask: what lies under the
  // pane is not painted again while it slides or something fades over it.
  v->setAttribute(Qt::WA_OpaquePaintEvent);
  // The head and body are created as children of view(), so the view has to be set before they are
  // built.
  setView(v);
  requestPage = 1;
  filter = listType == kSameAge;
  // The order matters: the body takes the height that the head leaves, and the error page takes
  // its size and colour from the body and table.
  reloadHeadView();
  reloadListView();
  // Made before the first request leaves: a failure may come back at once.
  errorPage = new ErrorPageView(QRectF(0, 0, bodyView->width(), bodyView->height()), songListTable->backgroundColor());
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
  // Not every container tells its panes that they appear: the pane listens
  // from the start, and again each time it appears after having gone.
  observeChanges();
  sendGetSongListRequest();
}

// Can run again: the former head is deleted later, from the event loop, while headView already
// points to the new one.
void SongListViewController::reloadHeadView() {
  if (headView) headView->deleteLater();
  if (isSmallBanner) {
    headView = new View(QRectF(0, 0, 820, 50), view());
    headView->setBackgroundColor(headColor.isValid() ? headColor : UIColor::rgb255(115, 225, 230));
    auto* title = new Label(QRectF(0, 0, 820, 50), headView);
    title->setObjectName(QStringLiteral("headTitle"));
    title->setText(catName);
    title->setTextAlignment(Qt::AlignHCenter);
    title->setFont(UIFont::boldSystemFont(20));
    title->setTextColor(UIColor::white());
  } else {
    headView = new View(QRectF(0, 0, 820, 124), view());
    auto* picture = new ImageView(QRectF(0, 0, 820, 124), headView);
    picture->setObjectName(QStringLiteral("headImage"));
    // Only these two lists have a picture; another list type without a title gets an empty banner
    // of the same height.
    if (listType == kSameAge) picture->setImage(UIImage::named(QStringLiteral("moreStories_sameAgeHead_Img")));
    else if (listType == kLatest) picture->setImage(UIImage::named(QStringLiteral("moreStories_latesHead_Img")));
  }
  headView->setObjectName(QStringLiteral("headView"));
  headView->show();
}

// The body fills what the head leaves of 624 points: 574 under the 50-point strip, 500 under the
// 124-point picture. The stories are emptied along with it, so the new table starts without rows.
void SongListViewController::reloadListView() {
  const qreal banner = headView ? headView->height() : 0;
  songListArray.clear();
  bodyView = new View(QRectF(0, banner, 820, 624 - banner), view());
  bodyView->setObjectName(QStringLiteral("bodyView"));
  songListTable = new TableView(QRectF(0, 0, 820, 624 - banner), bodyView);
  songListTable->setObjectName(QStringLiteral("songListTable"));
  songListTable->setBackgroundColor(UIColor::rgbF(0.9647, 0.99608, 1.0));
  songListTable->setSeparatorStyle(TableView::SeparatorStyle::None);
  songListTable->setSeparatorInsetLeft(0);
  songListTable->setDataSource(this);
  songListTable->setTableDelegate(this);
  songListTable->setTableFooterView(new View(QRectF(0, 0, 820, 0)));

  // The pull callbacks hold a guarded pointer, so one that fires after the pane is gone does
  // nothing.
  QPointer<SongListViewController> self(this);
  StoryPaging::addPullViews(
      songListTable, refreshHeader, refreshFooter,
      [self] {
        if (self) self->refreshTableHeaderDidTriggerRefresh();
      },
      [self] {
        if (self) self->refreshTableFooterDidTriggerLoadMore();
      });
  bodyView->show();
}

void SongListViewController::observeChanges() {
  auto& center = NotificationCenter::defaultCenter();
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::ChangePlayViewDownloadButton,
                                Notifications::ChangePlayViewFavButton, Notifications::PlayListChanged,
                                Notifications::ReloadSceneSong}) {
    // Removing first keeps one registration for each name, although loadView() and
    // viewWillAppear() both come through here. Without it a single change would reload the table
    // several times.
    center.removeObserver(this, name);
    center.addObserver(this, name, [this](const Notification&) { reloadSongTableView(); });
  }
}

void SongListViewController::viewWillAppear(bool) {
  observeChanges();
  // What changed while another pane covered this one shows again.
  if (!songListArray.isEmpty()) reloadSongTableView();
}

// A pane that is out of sight no longer reloads for changes; viewWillAppear() registers again and
// catches up with one reload.
void SongListViewController::viewDidDisappear(bool) { NotificationCenter::defaultCenter().removeObserver(this); }

void SongListViewController::reloadSongTableView() {
  if (songListTable) songListTable->reloadData();
}

// --- the list request ---------------------------------------------------------------------------

QString SongListViewController::ageRangeFor(const QString& age) {
  if (age.isEmpty() || age == QStringLiteral("10") || age == QStringLiteral("all")) return QStringLiteral("-1_99");
  // The fraction is cut off: "3" gives "3_4" and "2.5" gives "2_3". Text that is not a number
  // converts to 0 and gives "0_1".
  const int n = int(age.toDouble());
  return QStringLiteral("%1_%2").arg(n).arg(n + 1);
}

QVariantMap SongListViewController::listRequestParameters() {
  // Written back to the field, not just to the request: after the first call catfilter reads "all"
  // where it was empty.
  if (catfilter.isEmpty()) catfilter = QStringLiteral("all");
  QVariantMap p;
  p.insert(QStringLiteral("listtype"), listType);
  // The topic test comes first, so a topic list asks for all ages whatever needChangeAge says. The
  // other lists send one age parameter, never both.
  if (listType == kByTopic) {
    p.insert(QStringLiteral("topic_id"), topicId);
    p.insert(QStringLiteral("age"), QStringLiteral("all"));
  } else if (needChangeAge) {
    p.insert(QStringLiteral("cate_age"), ageRangeFor(QivConfigUtil::getLocalCacheAge()));
  } else {
    p.insert(QStringLiteral("age"), QivConfigUtil::getBabyAge());
  }
  p.insert(QStringLiteral("catfilter"), catfilter);
  p.insert(QStringLiteral("price"), QStringLiteral("0.0"));
  p.insert(QStringLiteral("page"), QString::number(requestPage));
  p.insert(QStringLiteral("pagesize"), QString::number(kPageSize));
  return p;
}

// Asks for page requestPage. While a load runs the call is ignored, so table reloads may trigger
// it freely; a caller that wants to replace a running load has to drop it and clear isLoading
// first, as the pull-down does.
void SongListViewController::sendGetSongListRequest() {
  if (isLoading) return;
  // Set before the request leaves, because a failure may come back at once and must find the flag
  // set in order to clear it.
  isLoading = true;
  // Assumed until takeStories() counts the page that arrives.
  hasMore = true;
  // The overlay is for an empty pane only; a refresh or a later page leaves the rows in view.
  if (songListArray.isEmpty() && requestPage == 1) showLoadingOverlay();
  if (errorPage) View::removeFromSuperview(errorPage);

  ApiWenloGetAudioListHelper request(ApiBaseHelper::kRequestType);
  const QVariantMap params = listRequestParameters();
  for (auto it = params.begin(); it != params.end(); ++it) request.addParam(it.value(), it.key());
  if (!request.sendRequestWithXMLDelegate(call_.start(this, this))) {
    // No endpoint: nothing went out, so nothing will come back.
    call_.drop();
    endLoadWithFailure();
  }
}

// Placed over the body, so the head banner stays visible during the load.
void SongListViewController::showLoadingOverlay() {
  if (!bodyView) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(bodyView, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

void SongListViewController::hideLoadingOverlay() {
  if (bodyView) ProgressHUD::hideHUDForView(bodyView, true);
}

void SongListViewController::showTextOverlay(const QString& text) { StoryPaging::showTextOverlay(text, view()); }

// --- answers ------------------------------------------------------------------------------------------

void SongListViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() != ApiWenloGetAudioListHelper::methodName()) {
    isLoading = false;
    return;
  }
  // isLoading is still true during this reload, so a load-more row that it shows cannot send a
  // second request.
  finishRefresh();
  Dispatch::main([self = QPointer<SongListViewController>(this)] {
    if (self) self->finishLoadMore();
  });
  ApiWenloGetAudioListHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  // A fault, or a body that decodes to nothing, brings no list: it ends the
  // load like a failure, so the overlay never stays.
  if (response.isFault() || answer.checkHttpResponse() != 0 || answer.result().typeId() != QMetaType::QVariantMap) {
    endLoadWithFailure();
    return;
  }
  if (answer.retcode() != 0) {
    isLoading = false;
    hideLoadingOverlay();
    // The load-more row must not spin for an answer that has come.
    if (loadCell && loadCell->type() == 8) setLoadCellFailed();
    return;
  }
  const QVariantMap result = answer.resultMap();
  const QVariant audios = result.value(QStringLiteral("audios"));
  const QString domain = result.value(QStringLiteral("audio_domain")).toString();
  // Read here on the main thread, before the work moves away, so it names the call that this
  // answer belongs to. If a pull-down starts another call meanwhile, the comparison below fails
  // and the stories are not shown.
  const quint64 serial = call_.token();
  QPointer<SongListViewController> self(this);
  // The background block works on copies only; it carries the guarded pointer along but looks at
  // the pane only after returning to the main thread.
  Dispatch::global(
      [self, audios, domain, serial] {
        QList<SongPtr> kept;
        // A missing or null list counts as an empty page.
        for (const QVariant& record : audios.toList()) {
          SongPtr s = Song::initWithDictionary(record, domain);
          if (s && s->sid != -1) kept << s;
        }
        Dispatch::main([self, kept, serial] {
          // A pull-down since this answer left asked for a new page 1.
          if (!self || !self->call_.isCurrent(serial)) return;
          self->takeStories(kept);
        });
        // Stored while the rows show: the list does not wait for the store.
        if (!kept.isEmpty()) QivDBUtil::addSongsList(kept);
      },
      Dispatch::Priority::High);
}

// Runs on the main thread with the stories that passed the sid check. An empty list is a valid
// answer: on page 1 it brings the no-content page, on a later page it marks the load-more row and
// leaves requestPage where it was.
void SongListViewController::takeStories(const QList<SongPtr>& stories) {
  call_.finished();
  // Cleared before the table reloads: a reload that shows the load-more row
  // asks for the next page at once.
  isLoading = false;
  hideLoadingOverlay();
  if (errorPage) View::removeFromSuperview(errorPage);
  hasMore = stories.size() >= kPageSize;
  if (!stories.isEmpty()) {
    // Page 1 replaces the rows, which is how a refresh takes effect; the old ones stay up until
    // then. An open panel is closed because its position referred to the old rows.
    if (requestPage == 1) {
      songListArray = stories;
      closeOpenPanel(false);
    } else if (filter) {
      // The list grows while it is being checked, so a repeat within the same page is dropped too.
      // With 20 rows held and 3 known stories among 20 new ones, 37 remain.
      for (const SongPtr& s : stories)
        if (!Audio::contains(songListArray, s)) songListArray << s;
    } else {
      songListArray << stories;
    }
    // Must come before the reload, which may ask for the next page at once and would otherwise ask
    // for this one again. It moves only after a page with stories, so a failed page is retried
    // under its own number.
    ++requestPage;
    reloadSongTableView();
  } else if (requestPage == 1) {
    if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
  } else {
    setLoadCellFailed();
  }
}

void SongListViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest&) {
  // Marks the row as failed before the two calls below reload the table, as in
  // requestDidFailWithError().
  endLoadWithFailure();
  finishRefresh();
  finishLoadMore();
}

// Common end for a load without a list. The error page appears only when no stories are held, so
// rows already loaded are not covered.
void SongListViewController::endLoadWithFailure() {
  call_.finished();
  isLoading = false;
  hideLoadingOverlay();
  setLoadCellFailed();
  if (songListArray.isEmpty() && errorPage) errorPage->showErrorPageWithType(ErrorPageView::LoadError);
}

void SongListViewController::setLoadCellFailed() { StoryPaging::setLoadCellFailed(loadCell); }

void SongListViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  call_.finished();
  isLoading = false;
  hideLoadingOverlay();
  // The row fails first: the reloads that follow must not ask again.
  setLoadCellFailed();
  finishRefresh();
  Dispatch::main([self = QPointer<SongListViewController>(this)] {
    if (self) self->finishLoadMore();
  });

  // The choice depends on the error, on whether the list request failed and on whether the pane is
  // empty. It may name an error page, a text or both, and each is shown only if given.
  const StoryPaging::Failure shown = StoryPaging::failureFor(
      error, request.method() == ApiWenloGetAudioListHelper::methodName(), songListArray.isEmpty());
  if (shown.errorPage && errorPage) errorPage->showErrorPageWithType(*shown.errorPage);
  if (!shown.text.isEmpty()) showTextOverlay(shown.text);
}

// --- refresh and load-more ---------------------------------------------------------------------------

void SongListViewController::refreshTableHeaderDidTriggerRefresh() {
  // A load under way answers for the list as it was asked: it is dropped and
  // page 1 is asked for anew.
  if (isLoading) {
    call_.drop();
    // Without this the guard in sendGetSongListRequest() would turn the new request away.
    isLoading = false;
  }
  requestPage = 1;
  sendGetSongListRequest();
}

void SongListViewController::refreshTableFooterDidTriggerLoadMore() {
  // When the retry is taken, the footer is left loading and the end of that request closes it.
  // Otherwise nothing was sent, so the footer is closed from the main queue, after this callback
  // has returned.
  if (StoryPaging::retryOnPullUp(loadCell, hasMore, [this] { sendGetSongListRequest(); })) return;
  Dispatch::main([self = QPointer<SongListViewController>(this)] {
    if (self) self->finishLoadMore();
  });
}

// Reloads the table even when no pull-down was running, since the ends of a load also come through
// here.
void SongListViewController::finishRefresh() {
  if (refreshHeader && refreshHeader->isLoading()) refreshHeader->finishLoading();
  reloadSongTableView();
}

void SongListViewController::finishLoadMore() {
  if (refreshFooter && refreshFooter->isLoading()) refreshFooter->finishLoading();
  reloadSongTableView();
}

// --- error page --------------------------------------------------------------------------------------------

QWidget* SongListViewController::viewToShowErrorPage() { return bodyView; }

// requestPage is unchanged, so the page that failed is asked for again. Sending comes first: with
// isLoading set, the reload cannot start a second request.
void SongListViewController::resendRequest() {
  sendGetSongListRequest();
  reloadSongTableView();
}
