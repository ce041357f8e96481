/*
 * Runs a search screen that pairs a results page with two keyword tables, one of hot words and one
 * of past searches. loadView() has to come first, because it creates storeVC, the panels and the
 * tables that most other methods use. A chosen keyword is written to the stored history, then
 * handed to storeVC, which searches and moves its bar to the top, and last the panels go to the
 * left column if they are not there yet. Notices carry word back from storeVC: one reloads the
 * history table, the other moves the panels.
 */
#include "catalog/StoreController.h"

#include <cmath>

#include "app/AppDelegate.h"
#include "catalog/StoreViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/PatternBackground.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {

// makePanel() puts these tags on the two tables. The data source and delegate methods tell the
// tables apart by them alone, and treat whatever is not kHotTag as the history.
constexpr int kHotTag = 1;
constexpr int kHistoryTag = 2;
constexpr int kPerPage = 6;
const QRectF kHotInMiddle(200, 300, 270, 300);
const QRectF kHistoryInMiddle(550, 300, 270, 300);
// The x of 0 doubles as the mark that the panels have moved: panelsInLeftColumn() tests for it,
// while the middle frame starts at x 200. With another x here the move would be repeated at each
// search.
const QRectF kHotInColumn(0, 0, 204, 300);
const QRectF kHistoryInColumn(0, 300, 204, 320);

QColor titleColor() { return UIColor::rgbF(0.33, 0.86, 0.87); }

}  // namespace

StoreController::StoreController(QObject* parent) : ViewController(parent) {}

// The observers registered in loadView() capture this, so they must be gone before the object is.
StoreController::~StoreController() { NotificationCenter::defaultCenter().removeObserver(this); }

// --- keywords --------------------------------------------------------------------------------------------

QString StoreController::ageKeyFor(const QString& ageText) {
  // Only the part before the first dot counts, and a minus sign in it turns it into "-1": "-0.3"
  // is first cut to "-0", then replaced. A text with no dot is used whole.
  const QString first = ageText.section(QLatin1Char('.'), 0, 0);
  return first.contains(QLatin1Char('-')) ? QStringLiteral("-1") : first;
}

QStringList StoreController::hotKeywordsForChild() {
  // The archive is a map from age key to a list of words. A missing archive gives no words, and so
  // does an age without an entry, since an absent value converts to an empty list.
  const std::optional<QVariant> archive = QivFileUtil::unarchiveTempObjectWithType(QStringLiteral("hotKeywords"));
  if (!archive) return {};
  const QString key = ageKeyFor(QivConfigUtil::getBabyAgeFromBirthDay(QivConfigUtil::getBabyBirthday()));
  QStringList words;
  for (const QVariant& w : archive->toMap().value(key).toList()) words << w.toString();
  return words;
}

QStringList StoreController::keywordsPage(const QStringList& all, qint64 pageNo) {
  // Rounds up, so a short last page counts: 14 words give (14 + 5) / 6 = 3 pages, and page 3 is
  // mid(12, 6), the last 2 words. An empty list has 0 pages, which rejects every pageNo.
  const qint64 pages = (all.size() + kPerPage - 1) / kPerPage;
  if (pageNo < 1 || pageNo > pages) return {};
  return all.mid((pageNo - 1) * kPerPage, kPerPage);
}

void StoreController::showKeywordsPage(const QStringList& all) {
  const qint64 pages = (all.size() + kPerPage - 1) / kPerPage;
  // This is the wrap: with 14 words, page 4 becomes page 1. It also catches a list that has become
  // shorter since the page was last shown.
  if (page < 1 || page > pages) page = 1;
  topSearchListArray = keywordsPage(all, page);
  pageLen = quint64(topSearchListArray.size());
  if (topSearchTable) topSearchTable->reloadData();
}

void StoreController::refreshHotTable() {
  // The child's age may have changed: its keywords again. The change button
  // goes on from the page it showed last.
  topSearchListArray = hotKeywordsForChild();
  // The table and storeVC do not exist until loadView() has run; a call before that only fills the
  // word list.
  if (topSearchTable) topSearchTable->reloadData();
  // The page listens again whenever the tab shows.
  if (storeVC) storeVC->observeNotifications();
}

void StoreController::refreshAction() {
  if (topSearchListArray.isEmpty()) return;
  // The button pages the general list, not the child's few words. Until that
  // list has come, there is nothing to page: the words shown stay.
  const QStringList general = AppDelegate::hotKeywordsArrayWords();
  if (general.isEmpty()) return;
  // `page` counts pages of the general list and is 1 after loading, so the first tap shows words 7
  // to 12, or the first words again if the list has six or fewer.
  ++page;
  showKeywordsPage(general);
  // Scrolling to row 0 needs a row to be there.
  if (!topSearchListArray.isEmpty())
    topSearchTable->scrollToRowAtIndexPath(IndexPath::forRow(0), TableView::ScrollPosition::Top, true);
}

// --- history --------------------------------------------------------------------------------------------

void StoreController::reloadHistory() {
  recSearchListArray = StoreViewController::storedHistory();
  if (recSearchTable) recSearchTable->reloadData();
}

void StoreController::recordKeyword(const QString& keyword) {
  // Reads the stored list, puts the keyword first and writes it back before reloadHistory() reads
  // it again. The store is the master copy; recSearchListArray only mirrors it for the table.
  StoreViewController::storeHistory(StoreViewController::historyWithKeyword(StoreViewController::storedHistory(), keyword));
  reloadHistory();
}

void StoreController::recordHistoryRow(qint64 row) {
  QStringList list = StoreViewController::storedHistory();
  // Moves the tapped entry to the front by its index: in [a, b, c], row 2 gives [c, a, b]. Row 0
  // is already first, and a row outside the stored list leaves the order as it is.
  if (row > 0 && row < list.size()) {
    const QString keyword = list.takeAt(row);
    list.prepend(keyword);
  }
  StoreViewController::storeHistory(list);
  reloadHistory();
}

void StoreController::clearAction() {
  // The stored list has to go as well as the copy on screen; otherwise the next reloadHistory()
  // would bring the words back.
  UserDefaults::standard().removeObjectForKey(QStringLiteral("rec_search"));
  UserDefaults::standard().synchronize();
  recSearchListArray.clear();
  if (recSearchTable) recSearchTable->reloadData();
}

// --- searching ----------------------------------------------------------------------------------------------

void StoreController::searchStr(const QString& text) {
  // Called for its side effect of loading the view: storeVC is created in loadView() and is used
  // without a check just below.
  view();
  // Recorded ahead of the search, so SuggestionsListNowSearch() finds the keyword already first,
  // leaves the history alone and posts no refreshRecList.
  recordKeyword(text);
  if (storeVC->errorPage) View::removeFromSuperview(storeVC->errorPage);
  if (storeVC->searchDisplayController) storeVC->searchDisplayController->setActive(false, true);
  storeVC->SuggestionsListNowSearch(text);
  // Unlike a tap on a table row, this path moves the bar and the panels without animation.
  storeVC->SearchBarMoveWithStr(text, false);
  if (!panelsInLeftColumn()) movePanelsToLeftColumn(false);
}

bool StoreController::panelsInLeftColumn() const { return topSearchPanel && topSearchPanel->x() == 0; }

void StoreController::movePanelsToLeftColumn(bool animated) {
  if (!topSearchPanel || !recSearchPanel) return;  // the view is gone
  // The blocks may run after the half-second animation, when the controller could be gone, so they
  // hold a weak pointer and check it first.
  QPointer<StoreController> self(this);
  auto changes = [self] {
    if (!self) return;
    Animator::setFrame(self->topSearchPanel, kHotInColumn);
    Animator::setBackgroundColor(self->topSearchPanel, UIColor::white());
    Animator::setFrame(self->recSearchPanel, kHistoryInColumn);
    Animator::setBackgroundColor(self->recSearchPanel, UIColor::white());
    // The tables fill what is left under the 50-point title area: 300 - 50 = 250 and 320 - 50 =
    // 270. The buttons must shift too, since their old x of 225 lies outside a panel 204 wide.
    View::setFrameOf(self->topSearchTable, QRectF(0, 50, 204, 250));
    View::setFrameOf(self->recSearchTable, QRectF(0, 50, 204, 270));
    View::setFrameOf(self->refreshBtn, QRectF(160, 0, 46, 46));
    View::setFrameOf(self->clearBtn, QRectF(160, 0, 46, 46));
    // The title lines are 250 wide, more than the column holds. line1 and line2 do the dividing
    // once the move is over.
    self->topSearchlLine->hide();
    self->recSearchlLine->hide();
  };
  auto done = [self](bool) {
    if (!self) return;
    self->line1->show();
    self->line2->show();
    // line1 lies on the top edge of the white history panel and line2 on the left edge of the
    // storeVC page, so both have to be above them to be seen.
    self->line1->raise();
    self->line2->raise();
  };
  if (animated) {
    Animator::animate(0.5, changes, done);
  } else {
    // The same two blocks run one after the other, so both ways end in the same layout.
    changes();
    done(true);
  }
}

qint64 StoreController::numberOfRowsInSection(TableView* table, qint64) {
  return table->tag() == kHotTag ? topSearchListArray.size() : recSearchListArray.size();
}

TableViewCell* StoreController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  auto* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("TopSearchCell"));
  Label* label = nullptr;
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Default, QStringLiteral("TopSearchCell"));
    cell->setBackgroundColor(UIColor::clear());
    label = new Label(QRectF(15, 0, 240, 40), cell->contentView());
    // The name is how a reused cell finds its label again in the branch below; the two strings
    // must stay the same.
    label->setObjectName(QStringLiteral("textLabel"));
    label->setFont(UIFont::systemFont(16));
    label->setTextColor(UIColor::rgbF(0.5, 0.5, 0.5));
    label->show();
  } else {
    label = cell->findChild<Label*>(QStringLiteral("textLabel"));
  }
  const QStringList& list = table->tag() == kHotTag ? topSearchListArray : recSearchListArray;
  // The bound check keeps a row that is past the end of the list from indexing it.
  if (label && path.row < list.size()) {
    // The width follows the table, 245 in the middle and 179 in the column, so a cell made before
    // the move fits when it is reused after it.
    label->setFrame(QRectF(15, 0, table->width() - 25, 40));
    label->setText(list.at(path.row));
  }
  return cell;
}

void StoreController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  const bool hot = table->tag() == kHotTag;
  const QStringList& list = hot ? topSearchListArray : recSearchListArray;
  if (path.row < 0 || path.row >= list.size()) return;
  // Has to be a copy: recording the keyword replaces recSearchListArray, which `list` refers to
  // for the history table.
  const QString keyword = list.at(path.row);
  if (storeVC->errorPage) View::removeFromSuperview(storeVC->errorPage);
  if (storeVC->searchDisplayController) storeVC->searchDisplayController->setActive(false, true);
  if (hot) {
    // A hot word is recorded by its text, which also removes an older copy of it from the history;
    // a history row is moved by its index.
    recordKeyword(keyword);
    topSearchTable->reloadData();
    Analytics::event(QStringLiteral("search"), QStringLiteral("search_hotKeyword"));
  } else {
    recordHistoryRow(path.row);
    Analytics::event(QStringLiteral("search"), QStringLiteral("search_history"));
  }
  storeVC->SuggestionsListNowSearch(keyword);
  storeVC->SearchBarMoveWithStr(keyword, true);
  if (!panelsInLeftColumn()) movePanelsToLeftColumn(true);
}

// --- building --------------------------------------------------------------------------------------------

View* StoreController::makePanel(const QRectF& frame, const QString& title, QPointer<View>& line,
                                 QPointer<TableView>& table, int tag, QPointer<Button>& button,
                                 const QString& picture) {
  // The panel's parent is view(), so loadView() must call setView() before it builds a panel.
  // line, table and button are handed back through the reference parameters, which are the
  // QPointer members.
  auto* panel = new View(frame, view());
  panel->setBackgroundColor(UIColor::clear());
  auto* label = new Label(QRectF(15, 0, 270, 48), panel);
  label->setObjectName(QStringLiteral("titleLabel"));
  label->setText(title);
  label->setFont(UIFont::boldSystemFont(19));
  label->setTextColor(titleColor());
  label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  line = new View(QRectF(10, 48, 250, 1), panel);
  line->setBackgroundColor(titleColor());
  table = new TableView(QRectF(0, 50, 270, 250), panel);
  // The tag must be on before the table asks for rows, because numberOfRowsInSection() chooses the
  // list by it.
  table->setTag(tag);
  table->setBackgroundColor(UIColor::clear());
  table->setSeparatorStyle(TableView::SeparatorStyle::None);
  table->setDataSource(this);
  table->setTableDelegate(this);
  button = new Button(QRectF(225, 0, 46, 46), panel);
  button->setImage(UIImage::named(picture, QSize(46, 46)));
  panel->show();
  label->show();
  line->show();
  table->show();
  button->show();
  // The storeVC page starts at x 204 and lies under both middle positions, so the panel is raised
  // above it.
  panel->raise();
  return panel;
}

void StoreController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 624));
  v->setObjectName(QStringLiteral("storeController"));
  setPatternBackground(v, UIImage::named(QStringLiteral("homeVC_BG")));
  setView(v);

  storeVC = new StoreViewController(this);
  // Asking for the page's view here builds it early, so its search bar and panel exist before any
  // keyword can be tapped.
  View::addSubviewTo(v, storeVC->view());
  storeVC->view()->show();
  recSearchListArray = StoreViewController::storedHistory();

  topSearchPanel = makePanel(kHotInMiddle, QStringLiteral("热门搜索"), topSearchlLine, topSearchTable, kHotTag,
                             refreshBtn, QStringLiteral("storeView_change_btn"));
  topSearchPanel->setObjectName(QStringLiteral("topSearchPanel"));
  topSearchTable->setObjectName(QStringLiteral("topSearchTable"));
  refreshBtn->setObjectName(QStringLiteral("refreshBtn"));
  refreshBtn->addTarget(this, [this](Button*) { refreshAction(); });
  // The table opens with the child's own words; `page` is the position in the general list that
  // the change button will step through.
  page = 1;
  topSearchListArray = hotKeywordsForChild();
  recSearchPanel = makePanel(kHistoryInMiddle, QStringLiteral("搜索历史"), recSearchlLine, recSearchTable, kHistoryTag,
                             clearBtn, QStringLiteral("storeView_clear_btn"));
  recSearchPanel->setObjectName(QStringLiteral("recSearchPanel"));
  recSearchTable->setObjectName(QStringLiteral("recSearchTable"));
  clearBtn->setObjectName(QStringLiteral("clearBtn"));
  clearBtn->addTarget(this, [this](Button*) { clearAction(); });
  topSearchTable->reloadData();
  recSearchTable->reloadData();
  auto& center = NotificationCenter::defaultCenter();
  // Posted by storeVC when a search changed the stored history, as one typed in its own bar can.
  center.addObserver(this, Notifications::refreshRecList, [this](const Notification&) { reloadHistory(); });

  line1 = new View(QRectF(0, 300, 204, 1), v);
  line1->setObjectName(QStringLiteral("line1"));
  line1->setBackgroundColor(UIColor::rgbF(0.86, 0.94, 0.96));
  line1->hide();
  line2 = new View(QRectF(204, 0, 1, 624), v);
  line2->setObjectName(QStringLiteral("line2"));
  line2->setBackgroundColor(UIColor::rgbF(0.86, 0.94, 0.96));
  line2->hide();
  // Posted when editing starts in storeVC's large field. Once the panels have moved, further posts
  // have no effect.
  center.addObserver(this, Notifications::moveRecAndTopSearchPanel, [this](const Notification&) {
    if (!panelsInLeftColumn()) movePanelsToLeftColumn(false);
  });
}
