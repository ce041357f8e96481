/*
 * Runs the store front's main page: it obtains the category catalogue, filters it by the stored
 * age and lays the top-level categories out as two columns of tiles. The catalogue comes from the
 * app delegate when it holds one, otherwise from a request whose answer is shared back there.
 * Every refresh goes through reloadCategoryView, which narrows catListArray to sameAgeCatArray and
 * then to currentCatArray, in that order. Tile tags index currentCatArray, so the array and the
 * tiles must change together. Taps and notifications end in PSSViewController, which pushes a pane
 * onto the stack.
 */
#include "catalog/MoreStoriesViewController.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "api/ApiWenloGetCatListHelper.h"
#include "app/AppDelegate.h"
#include "catalog/CatalogFailure.h"
#include "catalog/CategoryController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "views/PaneStack.h"

namespace {

const QString kBigFirst = QStringLiteral("6708");  // second tile, two rows high
const QString kBigLast = QStringLiteral("6707");   // last tile, two rows high
const QString kSmallPlaceholder = QStringLiteral("moreStories_catBtn_placeholderImage_s");
const QString kBigPlaceholder = QStringLiteral("moreStories_catBtn_placeholderImage_b");
constexpr qreal kTileWidth = 396, kSmallHeight = 114, kBigHeight = 239;
constexpr qreal kRowStep = 125, kTopInset = 45, kRightColumnX = 407;
// Below the lowest tile the area keeps the margin its formula gives a small tile.
constexpr qreal kBottomMargin = 19;

QString textOf(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return QString();
  return v.toString();
}

// A value that is not a map, or a record without "cat_code", gives an empty string, which matches
// neither big tile.
QString codeOf(const QVariant& record) { return textOf(record.toMap().value(QStringLiteral("cat_code"))); }

bool isEmptyScope(const QString& s) {
  return s.isEmpty() || s == QLatin1String("null") || s == QLatin1String("NULL");
}

UserDefaults& defaults() { return UserDefaults::standard(); }

}  // namespace

MoreStoriesViewController::MoreStoriesViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("故事商店"));
}

MoreStoriesViewController::~MoreStoriesViewController() {
  // The notification callbacks capture this directly, so they have to be unregistered before the
  // object goes away.
  if (autoScrollADTimer) autoScrollADTimer->stop();
  NotificationCenter::defaultCenter().removeObserver(this);
}

// --- the pure parts: age scopes and the tile layout -----------------------------------

qint64 MoreStoriesViewController::integerValue(const QString& text) {
  // Reads only a leading number, so "3岁" gives 3 and "-1" gives -1. Text without one, or a number
  // too large for qint64, gives 0.
  static const QRegularExpression lead(QStringLiteral("^\\s*([+-]?\\d+)"));
  const auto m = lead.match(text);
  return m.hasMatch() ? m.captured(1).toLongLong() : 0;
}

bool MoreStoriesViewController::scopeSuitsAge(const QString& scope, const QString& age) {
  // These ages switch the filter off, so even a category without a scope passes. For any other age
  // a missing scope, including the literal text "null", rejects the category.
  if (age.isEmpty() || age == QLatin1String("all") || age == QLatin1String("10")) return true;
  const qint64 a = integerValue(age);
  if (isEmptyScope(scope)) return false;
  if (scope == QLatin1String("all")) return true;
  // An open range: "3+" accepts 3 and above.
  if (scope.endsWith(QLatin1Char('+'))) return a >= integerValue(scope.chopped(1));
  const QStringList pieces = scope.split(QLatin1Char('-'));
  qint64 low = 0, high = 0;
  if (pieces.size() == 2) {
    low = integerValue(pieces[0]);
    high = integerValue(pieces[1]);
  } else if (pieces.size() == 3) {
    // A negative lower bound adds a piece: "-1-3" splits into "", "1" and "3", which gives the
    // range -1 to 3. An unborn age of -1 then suits it.
    low = -integerValue(pieces[1]);
    high = integerValue(pieces[2]);
  } else {
    return false;  // a single number, or four and more pieces
  }
  // Both ends are included, so "0-3" accepts 0 and 3 but not 4.
  return low <= a && a <= high;
}

QVariantList MoreStoriesViewController::filterCategories(const QVariantList& cats, const QString& age) {
  QVariantList out;
  for (const QVariant& c : cats)
    if (scopeSuitsAge(textOf(c.toMap().value(QStringLiteral("cat_group_age_scope"))), age)) out << c;
  return out;
}

// Orders the top-level records and gives each a frame in one of two columns. The first 6708 record
// goes second, the first 6707 record goes last, and the rest keep their order. The returned order
// and frames are parallel, and an empty input returns the layout unchanged from its defaults.
MoreStoriesViewController::TileLayout MoreStoriesViewController::layoutTiles(const QVariantList& parents) {
  TileLayout layout;
  QVariantList order;
  QVariant first, last;
  for (const QVariant& r : parents) {
    const QString code = codeOf(r);
    // Only the first record with each code is pulled out. A repeat stays among the ordinary
    // records but is still drawn big, because the height below goes by the code.
    if (code == kBigFirst && !first.isValid()) first = r;
    else if (code == kBigLast && !last.isValid()) last = r;
    else order << r;
  }
  if (first.isValid()) order.insert(order.isEmpty() ? 0 : 1, first);
  if (last.isValid()) order << last;
  const int n = order.size();
  if (n == 0) return layout;
  const int k7 = last.isValid() ? 1 : 0, k8 = first.isValid() ? 1 : 0;
  // m counts rows, with each big tile taking two, and the left column gets the larger half. With
  // seven tiles including both big ones m is 9, so the left has 5 rows; one tile there is big,
  // which leaves leftCount at 4.
  const int m = n + k7 + k8;
  const int leftCount = (m + 1) / 2 - k8;
  // Each column stacks its tiles; a big tile takes two rows, so what follows
  // it in its column moves down a row.
  int rows[2] = {0, 0};
  qreal lowest = 0;
  for (int i = 0; i < n; ++i) {
    const int column = i < leftCount ? 0 : 1;
    const bool big = codeOf(order[i]) == kBigFirst || codeOf(order[i]) == kBigLast;
    // In that example the left tiles start at 45, 170, 420 and 545: the big one at 170 uses two
    // rows of 125.
    const QRectF frame(column == 0 ? 0 : kRightColumnX, kTopInset + kRowStep * rows[column], kTileWidth,
                       big ? kBigHeight : kSmallHeight);
    rows[column] += big ? 2 : 1;
    layout.frames << frame;
    lowest = std::max(lowest, frame.bottom());
  }
  layout.order = order;
  // The row count alone can fall short. One small tile followed by 6707 puts both on the left, and
  // the big one ends at 409; the first term gives 303, the second 428.
  layout.areaHeight = std::max(kRowStep * (leftCount + k8) + 53, lowest + kBottomMargin);
  return layout;
}

// --- building the view ----------------------------------------------------------------------

void MoreStoriesViewController::loadView() {
  const QRectF frame(0, 0, 1024, 624);
  auto* v = new View(frame);
  v->setObjectName(QStringLiteral("moreStoriesView"));
  auto* pattern = new ImageView(frame, v);
  pattern->setObjectName(QStringLiteral("moreStoriesBackground"));
  pattern->setContentMode(ImageView::ContentMode::Tile);
  pattern->setImageNamed(QStringLiteral("moreStories_BG"));

  myScrollView = new ScrollView(frame);
  myScrollView->setObjectName(QStringLiteral("myScrollView"));
  myScrollView->setContentSize(QSizeF(0, 1100));
  myScrollView->setBackgroundColor(UIColor::clear());
  myScrollView->setShowsVerticalScrollIndicator(false);
  myScrollView->setShowsHorizontalScrollIndicator(false);
  myScrollView->setAlwaysBounceVertical(true);

  buildCarousel();
  // Creates entryStrip, which must exist before it is added to the scroll view below.
  buildEntryStrip();

  const qreal width = frame.width();
  // The top is 465: the strip starts at 327 and is 109 high, with a gap of 29 after it. The height
  // of 700 is provisional, as reloadCategoryView sets it from the tiles.
  categoryView = new View(QRectF(111.5, 297 + 30 + 109 + 29, width - 223, 700));
  categoryView->setObjectName(QStringLiteral("categoryView"));
  categoryView->setBackgroundColor(UIColor::clear());

  changeAgeBtn = new Button(QRectF(categoryView->width() - 127.5, 0, 127, 33));
  changeAgeBtn->setObjectName(QStringLiteral("changeAgeBtn"));
  changeAgeBtn->setTag(kAgeButtonTag);
  changeAgeBtn->setBackgroundImageNamed(QStringLiteral("moreStories_changeAgeBtn_Img"));
  changeAgeBtn->setBackgroundImageNamed(QStringLiteral("moreStories_changeAgeBtn_HighlightedImg"), Button::Highlighted);
  changeAgeBtn->addTarget(this, [this](Button* b) { changeAge(b); });

  // The age the chooser wrote; on the first opening the age the app already
  // holds (from the child's birthday) stays, and only without one is it 3.
  const QString ageKey = QString::fromLatin1(ChangeAgeViewController::kCategoryViewAgeKey);
  if (!defaults().contains(ageKey) || defaults().stringForKey(ageKey).isEmpty()) {
    // The button's title and the filter age are stored separately and have to agree. A held age of
    // "5" yields the title "5~6岁"; with none, 3 and "3~4岁" are written as a pair.
    const bool hasAge = !defaults().stringForKey(QString::fromLatin1(QivConfigUtil::kAppNewAge)).isEmpty();
    if (!hasAge) QivConfigUtil::updateLocalCacheAge(3);
    const QString title = hasAge ? ChangeAgeViewController::titleForFilterAge(QivConfigUtil::getLocalCacheAge())
                                 : QStringLiteral("3~4岁");
    defaults().setString(title, ageKey);
    defaults().synchronize();
  }

  errorPage = new ErrorPageView(QRectF(0, 0, categoryView->width(), 400), QColor());
  errorPage->setDelegate(this);

  catListArray.clear();
  currentCatArray.clear();
  sameAgeCatArray.clear();

  changeAgeBtn->setTitle(defaults().stringForKey(ageKey));
  changeAgeBtn->setTitleColor(UIColor::rgbF(0, 0.84, 0.85));
  changeAgeBtn->setTitleFont(UIFont::systemFont(18));
  changeAgeBtn->setTitleEdgeInsets(QMargins(15, 0, 30, 0));

  categoryView->addSubview(changeAgeBtn);
  myScrollView->addSubview(categoryView);
  myScrollView->addSubview(entryStrip);
  myScrollView->addSubview(adShowView);
  View::addSubviewTo(v, myScrollView);

  // The pane stack lies behind the content until a pane is pushed.
  psstackedVC = PaneStack::install(this, this, v, frame, &pssListVC);
  // Puts the pattern beneath all its siblings in v, the pane stack included.
  pattern->lower();
  setView(v);

  // With a catalogue already held by the app the tiles appear at once and no request is sent;
  // otherwise the page stays without tiles until the answer arrives.
  const QVariantList held = AppDelegate::shared()->catListArray;
  if (!held.isEmpty()) {
    catListArray = held;
    reloadCategoryView();
  } else {
    loadCategoryList();
  }
}

void MoreStoriesViewController::viewDidLoad() {
  auto& center = NotificationCenter::defaultCenter();
  center.addObserver(this, Notifications::changeCategoryViewAge,
                     [this](const Notification& n) {
                       changeCategoryViewAge(n.userInfo.value(QStringLiteral("age")).toString());
                     });
  center.addObserver(this, Notifications::PSSViewController, [this](const Notification& n) {
    // The cast yields null when "pane" is absent or is not a ViewController, and PSSViewController
    // ignores null.
    PSSViewController(qobject_cast<ViewController*>(n.userInfo.value(QStringLiteral("pane")).value<QObject*>()));
  });
  center.addObserver(this, Notifications::RefreshAd, [this](const Notification&) { refreshAd(); });
}

void MoreStoriesViewController::buildEntryStrip() {
  entryStrip = new ScrollView(QRectF(0, 297 + 30, 1024, 109));
  entryStrip->setObjectName(QStringLiteral("entryStrip"));
  entryStrip->setContentSize(QSizeF(0, 0));
  entryStrip->setBackgroundColor(UIColor::clear());
  entryStrip->setShowsHorizontalScrollIndicator(false);
  entryStrip->setShowsVerticalScrollIndicator(false);
  entryStrip->setBounces(false);
  struct Entry {
    qreal x;
    const char* picture;
    const char* name;
    void (MoreStoriesViewController::*action)(Button*);
  };
  const Entry entries[] = {
      {111.5, "moreStories_latesBtn_Img", "latestBtn", &MoreStoriesViewController::showNewSongList},
      {314.5, "moreStories_topBtn_Img", "topBtn", &MoreStoriesViewController::showTopSongList},
      {517.5, "moreStories_sameAgeBtn_Img", "sameAgeBtn", &MoreStoriesViewController::showSameAgeSongList},
      {720.5, "moreStories_topicBtn_Img", "topicBtn", &MoreStoriesViewController::showTopicSongList},
  };
  for (const Entry& e : entries) {
    Button* b = creatButttonWithImage(QPixmap(), QRectF(e.x, 0, 192, 109));
    // Drawn when the strip is painted.
    b->setImageNamed(QString::fromLatin1(e.picture));
    b->setObjectName(QString::fromLatin1(e.name));
    // Copied out of the entry because the entries array is local and is gone by the time a button
    // is tapped.
    const auto action = e.action;
    b->addTarget(this, [this, action](Button* sender) { (this->*action)(sender); });
    entryStrip->addSubview(b);
  }
}

Button* MoreStoriesViewController::creatButttonWithImage(const QPixmap& image, const QRectF& frame) {
  auto* b = new Button(frame);
  b->setImage(image);
  b->setTitleColor(UIColor::white());
  b->setCornerRadius(15);
  return b;
}

Button* MoreStoriesViewController::creatCatButttonWithPlaceholderImage(const QString& placeholder,
                                                                       const QString& imageUrl,
                                                                       const QRectF& frame) {
  auto* b = new Button(frame);
  // The placeholder shows until the icon arrives. showCatSongList later recognises a tile without
  // its icon by this same picture.
  b->setImage(UIImage::named(placeholder));
  b->setCornerRadius(14);
  b->addTarget(this, [this](Button* sender) { showCatSongList(sender); });
  if (!imageUrl.isEmpty()) {
    b->loadImage(imageUrl, Qt::KeepAspectRatio);
  }
  return b;
}

// --- categories ------------------------------------------------------------------------------

void MoreStoriesViewController::loadCategoryList() {
  ApiWenloGetCatListHelper call(ApiBaseHelper::kRequestType);
  // The answer comes back through requestDidReceiveResponse or requestDidFailWithError, not
  // through this local helper.
  call.sendRequestWithXMLDelegate(this);
}

void MoreStoriesViewController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                         const XmlRpcResponse& response) {
  if (response.isFault() || request.method() != ApiWenloGetCatListHelper::methodName()) return;
  // The error page goes away on any non-fault answer to this method, even if the checks below then
  // reject its content.
  if (errorPage) View::removeFromSuperview(errorPage);
  ApiWenloGetCatListHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  const QVariant cats = answer.resultMap().value(QStringLiteral("cats"));
  // A missing, malformed or empty list returns here, so the catalogue and tiles already shown
  // stay.
  if (cats.typeId() != QMetaType::QVariantList || cats.toList().isEmpty()) return;
  QVariantList records;
  for (const QVariant& c : cats.toList())
    if (c.typeId() == QMetaType::QVariantMap) records << c;
  if (records.isEmpty()) return;
  catListArray = records;
  AppDelegate* app = AppDelegate::shared();
  // The shared copy lets the next loadView of this page skip the request.
  app->catListArray = records;
  reloadCategoryView();
  app->saveCatListToFile();
}

void MoreStoriesViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  // The second argument tells the report whether there is nothing to show yet. A page appears only
  // when the report returns one.
  const auto page = CatalogFailure::report(error, catListArray.isEmpty());
  if (page && errorPage && categoryView) {
    errorPage->showErrorPageWithType(*page);
    // Keeps the error page beneath its sibling widgets.
    errorPage->lower();
  }
}

QWidget* MoreStoriesViewController::viewToShowErrorPage() { return categoryView; }

void MoreStoriesViewController::resendRequest() {
  loadCategoryList();
  // Redraws from the catalogue already held without waiting for the new answer, which triggers its
  // own reload if it is usable.
  reloadCategoryView();
}

void MoreStoriesViewController::filterSameAgeCatList() {
  if (!catListArray.isEmpty()) sameAgeCatArray = filterCategories(catListArray, QivConfigUtil::getLocalCacheAge());
  // Must follow the filtering, since the top-level list is taken from sameAgeCatArray.
  getParentCatList();
}

void MoreStoriesViewController::getParentCatList() {
  // No category suits the age: no tiles (the empty state shows), never the
  // tiles of the age chosen before.
  currentCatArray.clear();
  // "0" marks a top-level category. Such a record needs a suitable age scope of its own: a child
  // that suits the age does not bring in its parent.
  for (const QVariant& r : sameAgeCatArray)
    if (textOf(r.toMap().value(QStringLiteral("cat_parent"))) == QLatin1String("0")) currentCatArray << r;
}

// Searches the list already filtered by age, so children that do not suit the current age are left
// out. Ids are compared as decimal text, 6708 matching "6708", whether the record holds a number
// or a string.
QVariantList MoreStoriesViewController::getSonCatListWithCatId(qint64 catId) const {
  QVariantList out;
  const QString parent = QString::number(catId);
  for (const QVariant& r : sameAgeCatArray)
    if (textOf(r.toMap().value(QStringLiteral("cat_parent"))) == parent) out << r;
  return out;
}

void MoreStoriesViewController::reloadCategoryView() {
  if (!categoryView) return;
  for (Button* b : categoryView->findChildren<Button*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Only plain Buttons are removed: instances of subclasses stay, and so does the age button,
    // known by its tag.
    if (b->metaObject() != &Button::staticMetaObject || b->tag() == kAgeButtonTag) continue;
    b->hide();
    // Deletion waits for the event loop, while clearing the parent takes the old tile out of
    // categoryView at once, so another reload does not find it again.
    b->deleteLater();
    b->setParent(nullptr);
  }
  filterSameAgeCatList();
  // The empty state means that a catalogue exists but nothing in it suits the age. With no
  // catalogue at all it stays hidden.
  showEmptyAge(currentCatArray.isEmpty() && !catListArray.isEmpty());
  if (currentCatArray.isEmpty()) return;
  const TileLayout layout = layoutTiles(currentCatArray);
  // showCatSongList looks records up by tile position, so the array has to take the layout's
  // order. Without this a tap could open another category, since the big tiles were moved.
  currentCatArray = layout.order;
  for (int i = 0; i < layout.order.size(); ++i) {
    const QRectF& frame = layout.frames[i];
    // An exact comparison works here because the frame's height was set from this same constant.
    const bool big = frame.height() == kBigHeight;
    Button* tile = creatCatButttonWithPlaceholderImage(
        big ? kBigPlaceholder : kSmallPlaceholder,
        textOf(layout.order[i].toMap().value(QStringLiteral("cat_icon_url"))), frame);
    tile->setTag(kTileTagBase + i);
    tile->setObjectName(QStringLiteral("catTile_%1").arg(codeOf(layout.order[i])));
    categoryView->addSubview(tile);
    tile->show();
  }
  QRectF area = QRectF(categoryView->geometry());
  area.setHeight(layout.areaHeight);
  categoryView->setFrame(area);
  // The scrollable height ends where the tile area does: a top of 465 and an area of 678 give
  // 1143.
  myScrollView->setContentSize(QSizeF(0, area.top() + area.height()));
}

void MoreStoriesViewController::showEmptyAge(bool show) {
  if (!show) {
    if (emptyAgeView) emptyAgeView->hide();
    return;
  }
  // Built on first use and then only shown or hidden. It is not a Button, so the cleanup in
  // reloadCategoryView leaves it alone.
  if (!emptyAgeView) {
    emptyAgeView = new View(QRectF(0, 45, categoryView->width(), 200), categoryView);
    emptyAgeView->setObjectName(QStringLiteral("emptyAgeView"));
    auto* picture = new ImageView(QRectF((categoryView->width() - 300) / 2, 0, 300, 150), emptyAgeView);
    picture->setImage(UIImage::named(QStringLiteral("moreStories_noCategoryForAge")));
    auto* text = new Label(QRectF(0, 156, categoryView->width(), 26), emptyAgeView);
    text->setObjectName(QStringLiteral("emptyAgeText"));
    text->setText(QStringLiteral("这个年龄还没有分类，换个年龄看看吧"));
    text->setFont(UIFont::systemFont(17));
    text->setTextColor(UIImage::paletteColor(QStringLiteral("greyDark")));
    text->setTextAlignment(Qt::AlignHCenter);
  }
  emptyAgeView->show();
  QRectF area = QRectF(categoryView->geometry());
  // Replaces the height left by earlier tiles, so the page does not scroll over blank space. The
  // area becomes 298 high, and the next reload with tiles sets it again.
  area.setHeight(45 + 200 + 53);
  categoryView->setFrame(area);
  myScrollView->setContentSize(QSizeF(0, area.top() + area.height()));
}

// --- taps ---------------------------------------------------------------------------------------

void MoreStoriesViewController::showCatSongList(Button* sender) {
  if (!sender) return;
  // Undoes the tag given in reloadCategoryView; the range check rejects senders whose tag does not
  // belong to a current tile.
  const int index = sender->tag() - kTileTagBase;
  if (index < 0 || index >= currentCatArray.size()) return;
  const QVariantMap record = currentCatArray[index].toMap();
  const QString placeholder = sender->height() == int(kBigHeight) ? kBigPlaceholder : kSmallPlaceholder;
  // Equal cache keys mean the tile still shows its placeholder, so the icon is requested once
  // more. The pane opens below without waiting for it.
  if (sender->imageForState(Button::Normal).cacheKey() == UIImage::named(placeholder).cacheKey()) {
    // A reload can destroy the tile before the picture arrives; the weak pointer then turns the
    // callback into a no-op.
    QPointer<Button> tile(sender);
    ImageLoader::shared()->load(textOf(record.value(QStringLiteral("cat_icon_url"))), sender,
                                [tile](const QPixmap& image, const QString& error) {
                                  if (tile && error.isEmpty() && !image.isNull()) tile->setImage(image);
                                },
                                ImageFit::of(sender, Qt::KeepAspectRatio));
  }
  // The children are handed over already filtered by age, so the pane needs no request for them.
  const QVariantList children = getSonCatListWithCatId(integerValue(codeOf(record)));
  PSSViewController(new CategoryController(record, children));
}

void MoreStoriesViewController::showNewSongList(Button*) {
  PSSViewController(SongListViewController::initWithListType(QStringLiteral("update")));
}

void MoreStoriesViewController::showTopSongList(Button*) {
  PSSViewController(new CategoryController(QStringLiteral("topList")));
}

void MoreStoriesViewController::showSameAgeSongList(Button*) {
  PSSViewController(SongListViewController::initWithListType(QStringLiteral("sameage-play")));
}

void MoreStoriesViewController::showTopicSongList(Button*) {
  PSSViewController(new CategoryController(QStringLiteral("topicList")));
}

void MoreStoriesViewController::presentModally(ViewController* vc) {
  vc->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  vc->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  presentViewController(vc, true);
}

void MoreStoriesViewController::changeAge(Button* sender) {
  // The button's current title preselects the matching choice. Without a sender the title is empty
  // and nothing is preselected.
  auto* chooser = new ChangeAgeViewController(sender ? sender->titleForState(Button::Normal) : QString());
  presentModally(chooser);
  if (auto* v = qobject_cast<View*>(chooser->view())) v->setBackgroundColor(QColor(0, 0, 0, 128));
}

void MoreStoriesViewController::changeCategoryViewAge(const QString& title) {
  if (changeAgeBtn) changeAgeBtn->setTitle(title);
  // The title only labels the button. The filter reads the cached age, which the chooser has
  // already updated by the time it posts.
  reloadCategoryView();
}

// --- the pane stack ---------------------------------------------------------------------------

void MoreStoriesViewController::PSSViewController(ViewController* pane) {
  if (!pane || !psstackedVC) return;
  psstackedVC->pushViewController(pane, nullptr, true);
}

void MoreStoriesViewController::stackedViewWillInsertViewController(StackedViewController* stack, ViewController*) {
  PaneStack::willInsert(stack, kShadowTagBase, this);
}

void MoreStoriesViewController::stackedViewWillRemoveViewController(StackedViewController* stack, ViewController*) {
  PaneStack::willRemove(stack, kShadowTagBase);
}

void MoreStoriesViewController::stackedViewDidRemoveViewController(StackedViewController* stack, ViewController*) {
  // The name is the object name loadView gives the background pattern, so the two have to be
  // changed together.
  PaneStack::didRemove(stack, view(), QStringLiteral("moreStoriesBackground"));
}

TapGestureRecognizer* MoreStoriesViewController::getRecognizer() {
  // Held weakly, so a tap that arrives after this controller is destroyed does nothing.
  QPointer<MoreStoriesViewController> self(this);
  return new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->handleSingleTapFrom(r);
  });
}

void MoreStoriesViewController::handleSingleTapFrom(TapGestureRecognizer*) {
  if (psstackedVC) psstackedVC->popViewControllerAnimated(true);
}
