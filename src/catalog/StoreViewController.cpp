// The store search page: building, the two layouts, the search bar with its
// suggestions, and starting a search with its history.
#include "catalog/StoreViewController.h"

#include <QEvent>
#include <QTimer>

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/PatternBackground.h"
#include "views/LoadCell.h"

namespace {

// StoreController::clearAction() removes the history under this same key, written there as a
// literal, so the two have to change together.
const QString kRecSearch = QStringLiteral("rec_search");
const QRectF kLogoInMiddle(168, 75, 280, 50);
// With y -75 and height 50 the logo ends at -25, wholly above the page. Its x is unchanged, so it
// slides straight up.
const QRectF kLogoAbove(168, -75, 280, 50);
const QRectF kTextInMiddle(0, 170, 624, 50);
const QRectF kTextOnBar(10, 8, 944, 28);

QColor pageTint() { return UIColor::rgbF(0.96, 1, 1); }

}  // namespace

StoreViewController::StoreViewController(QObject* parent) : ViewController(parent) {
  orderBy = 50;
  page = 1;
  hasMore = true;
}

StoreViewController::~StoreViewController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  // The footer's callback is cleared in case the footer is still alive after this object.
  if (refreshFooter) refreshFooter->onTrigger = nullptr;
  // loadView() creates the error page without a parent, so it is deleted here. If something else
  // has already destroyed it, the QPointer is null and the delete does nothing.
  delete errorPage.data();
}

// --- building ----------------------------------------------------------------------------------------

void StoreViewController::loadView() {
  auto* v = new View(QRectF(204, 0, 820, 624));
  v->setObjectName(QStringLiteral("storeSearchPage"));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
  resultListArray.clear();
  // Holds the logo and the large field, and is attached to the page only after they are built. The
  // search bar is a child of the page itself, so it is not affected when this panel is lowered.
  searchPanel = new View(QRectF(0, 0, 820, 624));
  searchPanel->setObjectName(QStringLiteral("searchPanel"));
  buildResultsList();

  logoView = new View(kLogoInMiddle, searchPanel);
  logoView->setObjectName(QStringLiteral("logoView"));
  setPatternBackground(logoView, UIImage::named(QStringLiteral("storeView_logo"), QSize(280, 50)));
  logoView->show();

  buildSearchBar();
  buildSearchText();
  View::addSubviewTo(v, searchPanel);
  // On top for as long as the middle layout lasts; moveToTopBar() lowers it again.
  searchPanel->raise();
  searchPanel->show();

  // Must come before the search display is set up, which takes suggestionsListVC as its source of
  // rows. Without a keyword list the pointer stays null and the display gets no source.
  viewWithKeywords();
  searchDisplayController = new SearchDisplayController(searchBar, this);
  searchDisplayController->setOverlayFrame(QRectF(0, 44, 820, 580));
  if (suggestionsListVC) {
    searchDisplayController->setSearchResultsDataSource(suggestionsListVC);
    searchDisplayController->setSearchResultsDelegate(suggestionsListVC);
  }
  QPointer<StoreViewController> self(this);
  searchDisplayController->onDidBeginSearch = [self] {
    if (self && self->suggestionsListVC)
      self->searchDisplayController->setSearchResultsDelegate(self->suggestionsListVC);
  };
  // Every change of the text reloads the suggestion table.
  searchDisplayController->shouldReloadTableForSearchString = [](const QString&) { return true; };
  searchDisplayController->onDidShowSearchResultsTableView = [self](TableView* table) {
    if (!self) return;
    table->setTableFooterView(new View(QRectF(0, 0, 730, 0)));
    // Starts right under the 44-point bar and reaches the bottom of the page: 44 + 580 = 624.
    View::setFrameOf(table, QRectF(22, 44, 730, 580));
    table->setBackgroundColor(pageTint());
    table->setSeparatorInsetLeft(0);
    // Row 0 exists only when something matched, so an empty result is not scrolled.
    if (self->suggestionsListVC && !self->suggestionsListVC->matchedStrings.isEmpty())
      table->scrollToRowAtIndexPath(IndexPath::forRow(0), TableView::ScrollPosition::Top, false);
  };

  errorPage = new ErrorPageView(QRectF(0, 44, 820, 580), QColor());
  errorPage->setObjectName(QStringLiteral("errorPage"));
  errorPage->setDelegate(this);
  observeNotifications();
}

void StoreViewController::buildSearchBar() {
  searchBar = new SearchBar(QRectF(0, 0, 820, 44), view());
  searchBar->setObjectName(QStringLiteral("searchBar"));
  searchBar->setBackgroundColor(pageTint());
  searchBar->setBorder(1, UIColor::rgbF(0.96, 1, 1));
  searchBar->setPlaceholder(QStringLiteral("搜索"));
  searchBar->textField()->setObjectName(QStringLiteral("searchBarField"));
  searchBar->textField()->setFocusPolicy(Qt::ClickFocus);
  QPointer<StoreViewController> self(this);
  searchBar->onBeginEditing = [self](SearchBar*) {
    if (self) self->searchBarShouldBeginEditing();
  };
  searchBar->onTextChanged = [self](SearchBar*, const QString& text) {
    if (self) self->searchBarTextDidChange(text);
  };
  searchBar->onSearchButtonClicked = [self](SearchBar*) {
    if (self) self->searchBarSearchButtonClicked();
  };
  searchBar->onCancelButtonClicked = [self](SearchBar*) {
    if (self) self->searchBarCancelButtonClicked();
  };
  searchBar->raise();
  // Stays hidden until the page goes to the top-bar layout, which swaps it in for the large field.
  searchBar->hide();
}

void StoreViewController::buildSearchText() {
  searchText = new TextField(kTextInMiddle, searchPanel);
  searchText->setObjectName(QStringLiteral("searchText"));
  searchText->setPlaceholderText(QStringLiteral("搜索"));
  // A radius of 25 is half the field's height of 50, which makes its ends fully round.
  styleSearchText(25, 20, Qt::AlignCenter);
  // Focus only by a tap: showing the tab must not start editing.
  searchText->setFocusPolicy(Qt::ClickFocus);
  // Lets eventFilter() see the field gain focus, which is what starts the move to the top bar.
  searchText->installEventFilter(this);
  searchText->show();
}

void StoreViewController::styleSearchText(qreal radius, qreal fontSize, Qt::Alignment alignment) {
  if (!searchText) return;
  searchText->setAlignment(alignment | Qt::AlignVCenter);
  searchText->setFont(UIFont::systemFont(fontSize));
  // The style sheet takes whole pixels, so a fractional radius is cut, not rounded.
  searchText->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D9EEEF; border-radius: %1px; padding: 0 16px;"
                                           " background: white; color: #4A5A6A; }")
                                .arg(int(radius)));
}

void StoreViewController::viewWithKeywords() {
  const std::optional<QStringList> words = SuggestionsListController::keywordList();
  // With no keyword list, suggestionsListVC stays null. Typing then brings no suggestions, and the
  // search key does nothing, because searchBarSearchButtonClicked() sends the word through that
  // object.
  if (!words) return;
  suggestionsListVC = new SuggestionsListController(*words, 0, this);
  suggestionsListVC->setDelegate(this);
}

void StoreViewController::observeNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::ChangePlayViewDownloadButton,
                                Notifications::PlayListChanged, Notifications::ReloadSceneSong}) {
    // This method runs again whenever the page or its tab shows. Removing the old observer first
    // keeps one per name; otherwise each notice would redraw the rows several times.
    center.removeObserver(this, name);
    center.addObserver(this, name, [this](const Notification&) { reloadTableView(); });
  }
  if (suggestionsListVC) {
    center.removeObserver(this, Notifications::ChangeSearchDisplayControllerActive);
    center.addObserver(this, Notifications::ChangeSearchDisplayControllerActive,
                       [this](const Notification&) { ChangeActive(); });
  }
}

void StoreViewController::viewWillAppear(bool) {
  // Every notice comes back when the page shows again.
  observeNotifications();
  // Rows may have gone stale while the notices were off. An empty list has nothing to redraw.
  if (!resultListArray.isEmpty()) reloadTableView();
}

// Drops all observers at once, whatever their name; viewWillAppear() puts them back.
void StoreViewController::viewWillDisappear(bool) { NotificationCenter::defaultCenter().removeObserver(this); }

bool StoreViewController::eventFilter(QObject* watched, QEvent* event) {
  // Only focus gained in the middle layout starts the move. Once topBarLayout_ is set, the field
  // can take focus without starting it again.
  if (watched == searchText && event->type() == QEvent::FocusIn && !topBarLayout_) {
    // Handled after the focus change: the bar takes the keyboard.
    QTimer::singleShot(0, this, [this] { textFieldDidBeginEditing(); });
  }
  // The event is passed on, so the field still handles its own focus change.
  return ViewController::eventFilter(watched, event);
}

// --- layouts -------------------------------------------------------------------------------------------

void StoreViewController::moveToTopBar(const std::function<void()>& extra, bool animated) {
  view();
  // Set before the animation and not after it, so that a focus event during the half second cannot
  // start a second move.
  topBarLayout_ = true;
  searchPanel->lower();
  searchText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPointer<StoreViewController> self(this);
  auto changes = [self, extra] {
    if (!self) return;
    Animator::setAlpha(self->logoView, 0);
    Animator::setFrame(self->logoView, kLogoAbove);
    Animator::setFrame(self->searchText, kTextOnBar);
    self->styleSearchText(2, 15, Qt::AlignLeft);
    Animator::setBackgroundColor(self->view(), pageTint());
    // The caller's part runs in the same block as the layout changes and before `done`, so in the
    // animated case it does not wait for the movement to end.
    if (extra) extra();
  };
  auto done = [self](bool) {
    if (!self) return;
    // The large field has slid to the top by now, and the real search bar takes its place.
    View::setAlphaOf(self->searchText, 0);
    self->searchText->hide();
    self->searchBar->show();
    self->searchBar->raise();
  };
  if (animated) {
    Animator::animate(0.5, changes, done);
  } else {
    changes();
    done(true);
  }
}

void StoreViewController::SearchBarMoveWithStr(const QString& text, bool animated) {
  QPointer<StoreViewController> self(this);
  moveToTopBar(
      [self, text] {
        // The text goes into the bar, not the large field, because the bar is what remains visible
        // after the move.
        if (self) self->searchBar->setText(text);
      },
      animated);
}

void StoreViewController::textFieldDidBeginEditing() {
  QPointer<StoreViewController> self(this);
  moveToTopBar(
      [self] {
        if (!self) return;
        // The bar is shown here already, without waiting for the end of the animation, because a
        // hidden widget cannot take the keyboard.
        self->searchBar->show();
        self->searchBar->becomeFirstResponder();
        // Tells the surrounding search tab to clear the middle by moving its keyword panels to the
        // left column.
        NotificationCenter::defaultCenter().post(Notifications::moveRecAndTopSearchPanel);
      },
      true);
}

// --- the search bar ------------------------------------------------------------------------------------------

bool StoreViewController::searchBarShouldBeginEditing() {
  // While the display is open, the text is left alone. Only the start of a new round of typing
  // empties the bar and takes away the old results and error page.
  if (searchDisplayController && searchDisplayController->isActive()) return true;
  searchBar->setText(QString());
  if (searchDisplayController) searchDisplayController->setActive(true, true);
  if (searchSongsTableView) searchSongsTableView->hide();
  if (errorPage) View::removeFromSuperview(errorPage);
  return true;
}

void StoreViewController::searchBarTextDidChange(const QString& text) {
  if (!suggestionsListVC) return;
  // The matches are worked out first, since the display's table takes its rows from
  // suggestionsListVC and would otherwise reload with those of the previous text.
  suggestionsListVC->showSuggestionsForSearchBarforIOS7(searchBar, text);
  if (searchDisplayController) searchDisplayController->searchTextChanged(text);
}

void StoreViewController::searchBarSearchButtonClicked() {
  if (!suggestionsListVC || !suggestionsListVC->delegate()) return;
  // Kept aside and put back after the display closes, so the bar shows the searched word whatever
  // closing does to its text.
  const QString typed = searchBar->text();
  if (typed.isEmpty()) return;  // the search key is off while the bar is empty
  searchBar->resignFirstResponder();
  if (searchDisplayController) searchDisplayController->setActive(false, true);
  searchBar->setText(typed);
  // The delegate is this object, set in viewWithKeywords(), so a typed word takes the same way as
  // one picked from the suggestions.
  suggestionsListVC->delegate()->SuggestionsListNowSearch(searchBar->text());
  Analytics::event(QStringLiteral("search"), QStringLiteral("search_userInput"));
}

void StoreViewController::searchBarCancelButtonClicked() {
  searchBar->resignFirstResponder();
  if (searchDisplayController) searchDisplayController->setActive(false, true);
}

void StoreViewController::ChangeActive() {
  if (searchDisplayController) searchDisplayController->setActive(false, true);
}

// --- starting a search ------------------------------------------------------------------------------------------

QStringList StoreViewController::storedHistory() {
  QStringList list;
  // Read from the store at each call; no copy is kept, so callers get what was last written.
  for (const QVariant& v : UserDefaults::standard().arrayForKey(kRecSearch)) list << v.toString();
  return list;
}

QStringList StoreViewController::historyWithKeyword(const QStringList& history, const QString& keyword) {
  // Handing back an equal list is the signal that nothing changed; SuggestionsListNowSearch()
  // compares the two to decide whether to write.
  if (!history.isEmpty() && history.first() == keyword) return history;
  QStringList list = history;
  // Removing old copies first keeps each keyword once: [a, b, c] with c gives [c, a, b]. A new
  // word on a list of 50 makes 51, and the cut drops the oldest.
  list.removeAll(keyword);
  list.prepend(keyword);
  return list.mid(0, kHistoryLimit);
}

void StoreViewController::storeHistory(const QStringList& history) {
  // Cut here as well, because StoreController::recordHistoryRow() stores a list that has not gone
  // through historyWithKeyword().
  UserDefaults::standard().setObject(QVariant(history.mid(0, kHistoryLimit)), kRecSearch);
  UserDefaults::standard().synchronize();
}

void StoreViewController::SuggestionsListNowSearch(const QString& word) {
  // The search can be asked for before the page was ever shown, so the view is loaded first.
  view();
  // A new search: the outstanding request and the last search's end row go.
  dropPendingRequest();
  keyword = word;
  // The keyword and page 1 have to be in place before loadAudios() sends the request for them.
  page = 1;
  if (loadCell) loadCell->setType(0);
  loadCell = nullptr;
  // Closed at once, without animation, because the rows it belongs to are about to be replaced.
  closeOpenPanel(false);
  loadAudios();

  const QStringList history = storedHistory();
  const QStringList updated = historyWithKeyword(history, word);
  // The word was already first, as when StoreController recorded it beforehand: no write and no
  // notice are needed.
  if (updated == history) return;
  storeHistory(updated);
  // Sent after the store is written, because StoreController answers by reading the history from
  // there.
  NotificationCenter::defaultCenter().post(Notifications::refreshRecList);
}
