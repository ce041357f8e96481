/*
 * Shows a grid of picture buttons under a head picture for one of three sources: the top lists,
 * the topics, or the entries of a category handed in by the caller. loadView() builds the pane;
 * the first two kinds then send a request, whose answer fills catListArray and rebuilds the grid,
 * while the third draws at once from the array it was given. A button's tag carries its index in
 * catListArray, so the array and the grid must change together. A tap turns the entry into a song
 * list pane and posts it as a notification.
 */
#include "catalog/CategoryController.h"

#include <QPainterPath>
#include <QRegion>
#include <memory>

#include "api/ApiQivGetAudioTopics.h"
#include "api/ApiWenloGetTopListHelper.h"
#include "catalog/CatalogFailure.h"
#include "catalog/SongListViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "views/StoshelIndicator.h"

namespace {
QString categoryText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }
const QString kHeadPlaceholder = QStringLiteral("moreStories_pssBanner_placeholderImage");
}  // namespace

CategoryController::CategoryController(const QString& listType, QObject* parent)
    : ViewController(parent), listType(listType) {
  setTitle(isTopList() ? QStringLiteral("排行榜") : QStringLiteral("专题"));
}

CategoryController::CategoryController(const QVariantMap& parentCategory, const QVariantList& catArray,
                                       QObject* parent)
    : ViewController(parent),
      catListArray(catArray),
      parentBannerURL(categoryText(parentCategory.value(QStringLiteral("cat_banner_url")))) {
  setTitle(categoryText(parentCategory.value(QStringLiteral("cat_name"))));
}

// Four columns 187 apart and rows 213 apart: entry 5 sits in column 1, row 1 (counted from 0), at
// x = 65 + 187 = 252 and y = 45 + 213 = 258.
QRectF CategoryController::frameForEntry(int i) {
  return QRectF(65 + 187 * (i % 4), 45 + 213 * (i / 4), 120, 120);
}

// Rounds up to full rows: 9 entries give (9 + 3) / 4 = 3 rows and 220 * 3 + 60 = 720, which clears
// the last name label, ending at 45 + 2 * 213 + 156 = 627. No entries leave 60.
qreal CategoryController::contentHeightFor(int entries) { return 220.0 * ((entries + 3) / 4) + 60; }

void CategoryController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("categoryPane"));
  // Only the top-left corner is rounded, the head picture included.
  v->setCornerRadius(30);
  v->setRoundedCorners(View::TopLeftCorner);
  // The rounded shape reaches 30 past the pane to the right and below, which puts its other three
  // corners outside. A widget's mask clips its children as well, and so cuts the head picture.
  QPainterPath corner;
  corner.addRoundedRect(QRectF(0, 0, 820 + 30, 624 + 30), 30, 30);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  v->setBackgroundColor(UIColor::rgbF(0.96, 1.0, 1.0));
  categoryView = new ScrollView(QRectF(0, 124, 820, 624 - 124), v);
  categoryView->setObjectName(QStringLiteral("categoryView"));
  categoryView->setBackgroundColor(UIColor::rgbF(0.96, 1.0, 1.0));
  categoryView->setShowsHorizontalScrollIndicator(false);
  categoryView->setAlwaysBounceVertical(true);
  setView(v);
  if (isTopList() || isTopicList()) {
    catListArray.clear();
    if (isTopList()) loadTopLists();
    else loadTopicLists();
    // A category pane makes no error page, as it sends no request; showErrorPage() returns early
    // there.
    errorPage = new ErrorPageView(QRectF(0, 0, categoryView->width(), 400), QColor());
    errorPage->setDelegate(this);
  } else {
    reloadCategoryView();
  }
  reloadHeadView();
}

void CategoryController::showProgress() {
  if (!categoryView) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(categoryView, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());
}

// The helper here just builds and sends the request. The answer comes to
// requestDidReceiveResponse(), which decodes it with a second helper of the response type.
void CategoryController::loadTopLists() {
  showProgress();
  ApiWenloGetTopListHelper call(ApiBaseHelper::kRequestType);
  call.sendRequestWithXMLDelegate(this);
}

void CategoryController::loadTopicLists() {
  showProgress();
  ApiQivGetAudioTopics call(ApiBaseHelper::kRequestType);
  // The value comes first, then the key. One page of 20 topics is asked for, and no later page.
  call.addParam(QStringLiteral("20"), QStringLiteral("pagesize"));
  call.addParam(QStringLiteral("audio"), QStringLiteral("type"));
  call.sendRequestWithXMLDelegate(this);
}

void CategoryController::reloadHeadView() {
  if (headView) headView->deleteLater();
  // The head is a child of view(), so loadView() must have called setView() before it gets here.
  headView = new View(QRectF(0, 0, 820, 124), view());
  headView->setObjectName(QStringLiteral("headView"));
  auto* picture = new ImageView(QRectF(0, 0, 820, 124), headView);
  picture->setObjectName(QStringLiteral("headImage"));
  picture->setImage(UIImage::named(kHeadPlaceholder));
  if (isTopList()) picture->setImage(UIImage::named(QStringLiteral("moreStories_topHead_Img")));
  else if (isTopicList()) picture->setImage(UIImage::named(QStringLiteral("moreStories_topicHead_Img")));
  else if (!parentBannerURL.isEmpty()) picture->setImageWithURL(parentBannerURL, UIImage::named(kHeadPlaceholder));
  headView->show();
}

Button* CategoryController::creatTopBtnWithImageURL(const QString& url, const QRectF& frame) {
  auto* b = new Button(frame);
  b->setCornerRadius(15);
  b->setImage(UIImage::named(QStringLiteral("placeholder_editSceneSong"), QSize(120, 120)));
  // An entry without a picture address keeps the placeholder.
  if (!url.isEmpty()) {
    b->loadImage(url, Qt::KeepAspectRatio);
  }
  return b;
}

Label* CategoryController::creatTopNameWithTitel(const QString& title, const QRectF& frame) {
  auto* l = new Label(frame);
  l->setText(title);
  l->setFont(UIFont::systemFont(15));
  l->setTextColor(UIColor::grey(0.45));
  l->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  l->setAdjustsFontSizeToFitWidth(true, 11);
  return l;
}

// Rebuilds the whole grid from catListArray; does nothing until loadView() has made the scroll
// view.
void CategoryController::reloadCategoryView() {
  if (!categoryView) return;
  QWidget* content = categoryView->contentView();
  for (QWidget* w : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Clears just the kinds of widget the grid may hold; any other direct child of the content
    // view stays.
    if (!qobject_cast<Button*>(w) && !qobject_cast<ImageView*>(w) && !qobject_cast<Label*>(w)) continue;
    w->hide();
    // deleteLater() takes effect once the event loop runs again. Taking the old widgets out of the
    // content view now keeps them from standing there beside the new ones under the same object
    // names, such as entry_0.
    w->setParent(nullptr);
    w->deleteLater();
  }
  categoryView->setContentSize(QSizeF(0, contentHeightFor(catListArray.size())));
  // The three kinds of entry carry their name and picture address under different keys; the rest
  // of the loop treats them alike.
  const char* nameKey = isTopList() ? "toplist_name" : isTopicList() ? "topic_name" : "cat_name";
  const char* iconKey = isTopList() ? "toplist_icon" : isTopicList() ? "icon_url" : "cat_icon_url";
  for (int i = 0; i < catListArray.size(); ++i) {
    const QVariantMap entry = catListArray[i].toMap();
    const QRectF frame = frameForEntry(i);
    Button* b = creatTopBtnWithImageURL(categoryText(entry.value(QLatin1String(iconKey))), frame);
    // The tag leads from a tapped button back to its entry: the push methods subtract
    // kEntryTagBase and use the rest as the index in catListArray.
    b->setTag(kEntryTagBase + i);
    b->setObjectName(QStringLiteral("entry_%1").arg(i));
    if (isTopList()) b->addTarget(this, [this](Button* s) { pushTopSongList(s); });
    else if (isTopicList()) b->addTarget(this, [this](Button* s) { pushTopicSongList(s); });
    else b->addTarget(this, [this](Button* s) { pushCatSongList(s); });
    Label* name = creatTopNameWithTitel(categoryText(entry.value(QLatin1String(nameKey))),
                                        QRectF(frame.x(), frame.y() + 120, 120, 36));
    name->setObjectName(QStringLiteral("entryName_%1").arg(i));
    categoryView->addSubview(b);
    categoryView->addSubview(name);
    b->show();
    name->show();
  }
}

// Hands a new pane over by notification. Whoever takes it must give it a parent while the
// notification is being delivered, as the check right after the post deletes a pane without one.
void CategoryController::postPane(ViewController* pane) {
  NotificationCenter::defaultCenter().post(Notifications::PSSViewController, this,
                                           {{QStringLiteral("pane"), QVariant::fromValue<QObject*>(pane)}});
  // Nobody took it (no store front): it goes.
  if (pane && !pane->parent()) pane->deleteLater();
}

void CategoryController::pushTopSongList(Button* sender) {
  // A missing sender gives -1, which the range check below turns away, as it does a tag past the
  // end of the list.
  const int i = sender ? sender->tag() - kEntryTagBase : -1;
  if (i < 0 || i >= catListArray.size()) return;
  const QVariantMap e = catListArray[i].toMap();
  postPane(SongListViewController::initWithListType(categoryText(e.value(QStringLiteral("toplist_id"))),
                                                    categoryText(e.value(QStringLiteral("toplist_name")))));
}

// Finds the entry as pushTopSongList() does, but a topic's songs are asked for by a fixed list
// type together with the topic's id.
void CategoryController::pushTopicSongList(Button* sender) {
  const int i = sender ? sender->tag() - kEntryTagBase : -1;
  if (i < 0 || i >= catListArray.size()) return;
  const QVariantMap e = catListArray[i].toMap();
  postPane(SongListViewController::initWithListTypeCateId(QStringLiteral("audiolist-bytopic"),
                                                          categoryText(e.value(QStringLiteral("topic_id"))),
                                                          categoryText(e.value(QStringLiteral("topic_name")))));
}

// The whole entry goes to the song list here, not just its id and name as for the other two kinds.
void CategoryController::pushCatSongList(Button* sender) {
  const int i = sender ? sender->tag() - kEntryTagBase : -1;
  if (i < 0 || i >= catListArray.size()) return;
  postPane(SongListViewController::initWithCategory(catListArray[i].toMap()));
}

// Error pages go inside the scrolling content, which is null until loadView() has made the scroll
// view.
QWidget* CategoryController::viewToShowErrorPage() { return categoryView ? categoryView->contentView() : nullptr; }

// A category pane has nothing to send again: its entries came with the constructor.
void CategoryController::resendRequest() {
  if (isTopList()) loadTopLists();
  else if (isTopicList()) loadTopicLists();
}

void CategoryController::showErrorPage(qint64 kind) {
  if (!errorPage) return;
  errorPage->showErrorPageWithType(kind);
  // Puts the page behind its sibling widgets.
  errorPage->lower();
}

void CategoryController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // Hidden ahead of the returns below, so that a fault or an unknown method does not leave the
  // indicator turning.
  if (categoryView) ProgressHUD::hideHUDForView(categoryView, true);
  if (response.isFault()) return;
  const QString method = request.method();
  QString listKey;
  std::unique_ptr<ApiBaseHelper> answer;
  // The request's method name tells which list came back, and with it the helper that decodes the
  // answer and the key its entries stand under.
  if (method == ApiWenloGetTopListHelper::methodName()) {
    answer = std::make_unique<ApiWenloGetTopListHelper>(ApiBaseHelper::kResponseType);
    listKey = QStringLiteral("toplist_list");
  } else if (method == ApiQivGetAudioTopics::methodName()) {
    answer = std::make_unique<ApiQivGetAudioTopics>(ApiBaseHelper::kResponseType);
    listKey = QStringLiteral("topics");
  } else {
    return;
  }
  // The answer to a resent request takes the earlier error page away before the new result is
  // looked at; an empty list then brings up the page for no content.
  if (errorPage) View::removeFromSuperview(errorPage);
  answer->setResponse(response);
  if (answer->checkHttpResponse() != 0) return;
  const QVariant list = answer->resultMap().value(listKey);
  if (list.typeId() != QMetaType::QVariantList) return;  // missing or null: an empty grid, no page
  if (list.toList().isEmpty()) {
    showErrorPage(ErrorPageView::NoContent);
    return;
  }
  // Entries that are not maps are left out, as they would give buttons without a name or an id.
  for (const QVariant& e : list.toList())
    if (e.typeId() == QMetaType::QVariantMap) catListArray << e;
  reloadCategoryView();
}

void CategoryController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  if (categoryView) ProgressHUD::hideHUDForView(categoryView, true);
  // An empty catListArray counts as nothing shown, which lets CatalogFailure pick a page for
  // failures it passes over while the grid has entries.
  if (const auto page = CatalogFailure::report(error, catListArray.isEmpty())) showErrorPage(*page);
}
