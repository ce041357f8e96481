/*
 * Switches a search overlay on and off over the contents controller's view. Activation shows a
 * dimming view, puts the still hidden results table into the same host and brings up the bar's
 * cancel button. From then on searchTextChanged shows the table for a non-empty text and hides it
 * for an empty one, until deactivation hides both views and empties the bar. The views are held by
 * QPointer because their Qt parent may destroy them before this object goes.
 */
#include "platform/ui/SearchDisplayController.h"

#include "platform/ui/Animator.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// As a QObject child of contents, this object is deleted along with it, if not earlier.
SearchDisplayController::SearchDisplayController(SearchBar* bar, ViewController* contents)
    : QObject(contents), bar_(bar), contents_(contents) {}

SearchDisplayController::~SearchDisplayController() {
  // A view already destroyed by its parent reads as null here, and deleting null does nothing.
  delete dim_.data();
  delete table_.data();
}

SearchBar* SearchDisplayController::searchBar() const { return bar_; }

TableView* SearchDisplayController::searchResultsTableView() {
  // Built on first use and without a parent, so the owner may set it up before any search;
  // setActive moves it into the host view. The stored data source, delegate and frame are applied
  // here, so they can be set before the table exists.
  if (!table_) {
    table_ = new TableView(frame_);
    table_->setObjectName(QStringLiteral("searchResultsTableView"));
    table_->setDataSource(dataSource_);
    table_->setTableDelegate(delegate_);
    table_->setBackgroundColor(QColor(255, 255, 255));
    table_->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
    table_->hide();
  }
  return table_;
}

void SearchDisplayController::setSearchResultsDataSource(TableViewDataSource* ds) {
  dataSource_ = ds;
  if (table_) table_->setDataSource(ds);
}

void SearchDisplayController::setSearchResultsDelegate(TableViewDelegate* d) {
  delegate_ = d;
  if (table_) table_->setTableDelegate(d);
}

void SearchDisplayController::setOverlayFrame(const QRectF& frame) {
  frame_ = frame;
  if (dim_) dim_->setFrame(frame);
  if (table_) View::setFrameOf(table_, frame);
}

void SearchDisplayController::setActive(bool active, bool animated) {
  if (active == active_) return;
  // Set before the hooks run and before searchTextChanged is called below, which ignores text
  // while inactive.
  active_ = active;
  QWidget* host = contents_ ? contents_->view() : nullptr;
  if (active) {
    if (!host) return;
    if (!dim_) {
      dim_ = new View(frame_, host);
      dim_->setObjectName(QStringLiteral("searchDisplayDimming"));
      dim_->setBackgroundColor(QColor(0, 0, 0, 90));
      // A tap on the dimming ends the display, as the cancel button does.
      QPointer<SearchDisplayController> self(this);
      auto* tap = new TapGestureRecognizer([self](TapGestureRecognizer*) {
        if (!self) return;
        // With a cancel callback set, ending the display is left to it; otherwise the tap
        // deactivates directly.
        if (self->bar_ && self->bar_->onCancelButtonClicked) self->bar_->onCancelButtonClicked(self->bar_);
        else self->setActive(false, true);
      });
      tap->attachTo(dim_);
    }
    dim_->setFrame(frame_);
    dim_->show();
    // Stacking follows the order of the raise calls: the dimming now, then the bar; showTable
    // later lifts the table and, after it, the bar again.
    dim_->raise();
    TableView* table = searchResultsTableView();
    if (table->parentWidget() != host) View::addSubviewTo(host, table);
    table->hide();
    if (bar_) {
      bar_->setShowsCancelButton(true);
      bar_->raise();
    }
    if (animated) Animator::fadeIn(dim_, 0.2);
    if (onDidBeginSearch) onDidBeginSearch();
    // Text already in the bar sends no change signal, so it is fed in by hand.
    if (bar_ && !bar_->text().isEmpty()) searchTextChanged(bar_->text());
    return;
  }
  showTable(false);
  if (dim_) {
    if (animated) {
      QPointer<View> dim = dim_;
      // Hidden only once the fade is over; the QPointer copy covers a dimming destroyed in the
      // meantime.
      Animator::fadeOut(dim_, 0.2, [dim](bool) {
        if (dim) dim->hide();
      });
    } else {
      dim_->hide();
    }
  }
  if (bar_) {
    bar_->setShowsCancelButton(false);
    bar_->resignFirstResponder();
    // If the owner forwards this edit, searchTextChanged drops it, since active_ is already false.
    bar_->setText(QString());
  }
}

void SearchDisplayController::searchTextChanged(const QString& text) {
  if (!active_) return;
  // The hook is asked for an empty text too, so it also hears of a cleared bar, though its answer
  // then has no effect. Without a hook the table reloads; on false the table is shown with the
  // rows it has.
  const bool reload = !shouldReloadTableForSearchString || shouldReloadTableForSearchString(text);
  if (text.isEmpty()) {
    showTable(false);
    return;
  }
  if (reload && table_) table_->reloadData();
  showTable(true);
}

void SearchDisplayController::showTable(bool show) {
  if (!table_) return;
  if (!show) {
    table_->hide();
    return;
  }
  // The hook runs once per appearance: typing "a" and then "ab" runs it for "a" only, and again
  // after the bar was emptied and refilled.
  const bool wasHidden = table_->isHidden();
  table_->show();
  table_->raise();
  if (bar_) bar_->raise();
  if (wasHidden && onDidShowSearchResultsTableView) onDidShowSearchResultsTableView(table_);
}
