/*
 * Lays out rows in sections inside a scroll view and holds visible cells just for the rows in
 * sight. rebuildGeometry() asks the data source and delegate for counts, heights and views and
 * stores the positions in sections_; tile() compares these with the scroll offset, moves cells
 * between visible_ and pool_, and asks the data source for the missing ones. Scrolling needs
 * tile() alone, but changed counts or heights need reloadData(), since tile() trusts the stored
 * positions. Taps come back from the cells through cellWasTapped(), which updates selected_ and
 * tells the delegate.
 */
#include "platform/ui/TableView.h"

#include <QPainter>
#include <QSet>
#include <algorithm>

TableView::TableView(QWidget* parent) : ScrollView(parent) {
  setBackgroundColor(QColor(255, 255, 255));
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
}

TableView::TableView(const QRectF& frame, QWidget* parent) : TableView(parent) { setFrame(frame); }

TableView::~TableView() = default;

// One object serves twice: delegate_ answers the table's questions, and the base class gets the
// same pointer as its scroll delegate.
void TableView::setTableDelegate(TableViewDelegate* d) {
  delegate_ = d;
  setDelegate(d);
}

void TableView::setSeparatorStyle(SeparatorStyle s) {
  separator_ = s;
  update();
}

void TableView::setTableHeaderView(QWidget* v) {
  // Setting the same view again must not delete it; this lets a caller resize the header and set
  // it once more to refresh the layout.
  if (header_ && header_ != v) header_->deleteLater();
  header_ = v;
  if (v) View::addSubviewTo(contentView(), v);
  rebuildGeometry();
  tile();
}

void TableView::setTableFooterView(QWidget* v) {
  if (footer_ && footer_ != v) footer_->deleteLater();
  footer_ = v;
  if (v) View::addSubviewTo(contentView(), v);
  rebuildGeometry();
  tile();
}

qint64 TableView::numberOfRowsInSection(qint64 section) const {
  if (section < 0 || section >= qint64(sections_.size())) return 0;
  return qint64(sections_[section].rowHeights.size());
}

// Stacks everything downwards in y. With a 50-point table header, a 20-point section header and
// three rows of 44, the section's top is 50, its rowTops are 0, 44 and 88, and the next section
// starts at 202.
void TableView::rebuildGeometry() {
  // Header and footer views are asked for again; those the delegate does not
  // give again (it made new ones) are deleted, those it keeps stay.
  QSet<QWidget*> previous;
  for (Section& s : sections_) {
    if (s.headerView) previous.insert(s.headerView);
    if (s.footerView) previous.insert(s.footerView);
  }
  sections_.clear();
  qreal y = header_ ? header_->height() : 0;
  rowsTop_ = y;
  const qint64 nSections = dataSource_ ? qMax<qint64>(0, dataSource_->numberOfSectionsInTableView(this)) : 0;
  sections_.resize(size_t(nSections));
  for (qint64 s = 0; s < nSections; ++s) {
    Section& sec = sections_[size_t(s)];
    sec.top = y;
    QWidget* hv = delegate_ ? delegate_->viewForHeaderInSection(this, s) : nullptr;
    qreal hh = delegate_ ? delegate_->heightForHeaderInSection(this, s) : -1;
    // Here a negative height means the view's own height, or 0 without a view, not rowHeight_.
    if (hh < 0) hh = hv ? hv->height() : 0;
    sec.headerHeight = hh;
    if (hv) {
      sec.headerView = hv;
      View::addSubviewTo(contentView(), hv);
    }
    // dataSource_ needs no check: without one nSections is 0 and the loop does not run.
    const qint64 rows = qMax<qint64>(0, dataSource_->numberOfRowsInSection(this, s));
    sec.rowTops.resize(size_t(rows));
    sec.rowHeights.resize(size_t(rows));
    qreal ry = 0;
    for (qint64 r = 0; r < rows; ++r) {
      qreal h = delegate_ ? delegate_->heightForRowAtIndexPath(this, IndexPath{s, r}) : -1;
      if (h < 0) h = rowHeight_;
      sec.rowTops[size_t(r)] = ry;
      sec.rowHeights[size_t(r)] = h;
      ry += h;
    }
    sec.rowsHeight = ry;
    QWidget* fv = delegate_ ? delegate_->viewForFooterInSection(this, s) : nullptr;
    qreal fh = delegate_ ? delegate_->heightForFooterInSection(this, s) : -1;
    if (fh < 0) fh = fv ? fv->height() : 0;
    sec.footerHeight = fh;
    if (fv) {
      sec.footerView = fv;
      View::addSubviewTo(contentView(), fv);
    }
    y += hh + ry + fh;
  }
  if (footer_) y += footer_->height();
  // What is still in use leaves the set, so the loop after this deletes just the views that no
  // section holds any more.
  for (const Section& sec : sections_) {
    previous.remove(sec.headerView);
    previous.remove(sec.footerView);
  }
  for (QWidget* w : std::as_const(previous)) w->deleteLater();
  setContentSize(QSizeF(width(), y));
  placeSupplementary();
}

void TableView::placeSupplementary() {
  const int w = width();
  if (header_) header_->setGeometry(0, 0, w, header_->height());
  const qreal top = contentOffset().y();
  for (const Section& s : sections_) {
    if (s.headerView) {
      // Plain tables keep a section's header at the top while its rows pass under it.
      qreal y = s.top;
      if (stickyHeaders_) {
        // The header follows the offset but stops where its section ends. With top 100, header 20
        // and rows 132, an offset of 150 puts it at 150, while at 240 it stays at 232 and is
        // pushed out by the next section.
        const qreal sectionEnd = s.top + s.headerHeight + s.rowsHeight;
        y = qMax(s.top, qMin(top, sectionEnd - s.headerHeight));
      }
      s.headerView->setGeometry(0, int(y), w, int(s.headerHeight));
      // Cells are siblings in the content view and newly added ones lie on top, so the header has
      // to be raised over them again.
      s.headerView->raise();
    }
    if (s.footerView)
      s.footerView->setGeometry(0, int(s.top + s.headerHeight + s.rowsHeight), w, int(s.footerHeight));
  }
  if (footer_) {
    qreal y = sections_.empty() ? rowsTop_
                                : sections_.back().top + sections_.back().headerHeight +
                                      sections_.back().rowsHeight + sections_.back().footerHeight;
    footer_->setGeometry(0, int(y), w, footer_->height());
  }
}

QRectF TableView::rectForRowAtIndexPath(const IndexPath& p) const {
  if (p.section < 0 || p.section >= qint64(sections_.size())) return QRectF();
  const Section& s = sections_[size_t(p.section)];
  // The null rectangle is how scrollToRowAtIndexPath() learns that there is no such row.
  if (p.row < 0 || p.row >= qint64(s.rowHeights.size())) return QRectF();
  return QRectF(0, s.top + s.headerHeight + s.rowTops[size_t(p.row)], width(), s.rowHeights[size_t(p.row)]);
}

QRectF TableView::rectForSection(qint64 section) const {
  if (section < 0 || section >= qint64(sections_.size())) return QRectF();
  const Section& s = sections_[size_t(section)];
  return QRectF(0, s.top, width(), s.headerHeight + s.rowsHeight + s.footerHeight);
}

IndexPath TableView::indexPathForRowAtPoint(const QPointF& pt) const {
  for (qint64 si = 0; si < qint64(sections_.size()); ++si) {
    const Section& s = sections_[size_t(si)];
    const qreal y = pt.y() - s.top - s.headerHeight;
    // Points on a section's header or footer belong to no row, so they fall through to (-1,-1).
    if (y < 0 || y >= s.rowsHeight) continue;
    // Finds the first row starting below y and steps back one. With tops 0, 44 and 88, y = 50
    // finds index 2 and answers row 1. Among rows with equal tops the last one wins, which passes
    // over rows of zero height.
    auto it = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), y);
    return IndexPath{si, qint64(it - s.rowTops.begin()) - 1};
  }
  return IndexPath{-1, -1};
}

// The cell leaves the pool here, so the data source should return it from cellForRowAtIndexPath();
// otherwise the table tracks it nowhere. Null means that the pool has none and a new cell must be
// made.
TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->isEmpty()) return nullptr;
  TableViewCell* cell = it->takeLast();
  cell->prepareForReuse();
  return cell;
}

int TableView::pooledCellCount() const {
  int n = 0;
  for (const auto& l : pool_) n += l.size();
  return n;
}

// Callers take the cell out of visible_ themselves. Clearing the cell's selection leaves selected_
// alone, so tile() can mark the row again when it comes back.
void TableView::enqueue(TableViewCell* cell) {
  cell->hide();
  cell->setSelected(false);
  cell->setHighlighted(false);
  if (cell->reuseIdentifier().isEmpty()) {
    cell->deleteLater();
    return;
  }
  pool_[cell->reuseIdentifier()].append(cell);
}

void TableView::reloadData() {
  // Cells go back to the pool before the geometry changes, because the keys in visible_ name rows
  // of the old data.
  for (TableViewCell* c : std::as_const(visible_)) enqueue(c);
  visible_.clear();
  rebuildGeometry();
  // The offset may lie beyond the new end.
  const QRectF range = maxRange();
  QPointF o = contentOffset();
  // During a drag or deceleration the offset is left to that movement.
  if (!isDragging() && !isDecelerating() && (o.y() > range.bottom() || o.y() < range.top())) {
    o.setY(qBound(range.top(), o.y(), range.bottom()));
    setContentOffset(o);
  }
  tile();
}

// Sends the cells to the pool so that tile() asks the data source for these rows afresh. Rows off
// screen are skipped, and heights are not asked for again; a changed height needs reloadData().
void TableView::reloadRowsAtIndexPaths(const QList<IndexPath>& paths) {
  for (const IndexPath& p : paths) {
    auto it = visible_.find(flatKey(p));
    if (it == visible_.end()) continue;
    TableViewCell* old = it.value();
    visible_.erase(it);
    enqueue(old);
  }
  tile();
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& p) const { return visible_.value(flatKey(p)); }

IndexPath TableView::indexPathForCell(const TableViewCell* cell) const {
  // Undoes flatKey(): the section is in the upper 32 bits and the row in the lower. Section 2, row
  // 5 has the key 8589934597.
  for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
    if (it.value() == cell) return IndexPath{it.key() >> 32, it.key() & 0xffffffff};
  return IndexPath{-1, -1};
}

QList<TableViewCell*> TableView::visibleCells() const {
  QList<IndexPath> paths = indexPathsForVisibleRows();
  QList<TableViewCell*> out;
  for (const IndexPath& p : paths) out << visible_.value(flatKey(p));
  return out;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const {
  QList<IndexPath> out;
  for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) out << IndexPath{it.key() >> 32, it.key() & 0xffffffff};
  // A QHash has no useful order; sorting gives the rows from top to bottom, which visibleCells()
  // relies on too.
  std::sort(out.begin(), out.end());
  return out;
}

void TableView::scrollToRowAtIndexPath(const IndexPath& p, ScrollPosition pos, bool animated) {
  const QRectF r = rectForRowAtIndexPath(p);
  if (r.isNull()) return;
  if (pos == ScrollPosition::None) {
    scrollRectToVisible(r, animated);
    return;
  }
  // Top is the starting case. For a row from 440 to 484 in a table 400 high, Top gives 440, Middle
  // 262 and Bottom 84, before the limits of the scroll range apply.
  qreal y = r.top();
  if (pos == ScrollPosition::Middle) y = r.center().y() - height() / 2.0;
  if (pos == ScrollPosition::Bottom) y = r.bottom() - height();
  const QRectF range = maxRange();
  setContentOffset(QPointF(contentOffset().x(), qBound(range.top(), y, range.bottom())), animated);
}

// Selecting from code does not call the delegate, unlike a tap. The row may be off screen:
// selected_ remembers it and tile() marks its cell when it appears.
void TableView::selectRowAtIndexPath(const IndexPath& p, bool animated, ScrollPosition pos) {
  if (selected_.isValid()) {
    if (TableViewCell* c = cellForRowAtIndexPath(selected_)) c->setSelected(false, animated);
  }
  selected_ = p;
  if (TableViewCell* c = cellForRowAtIndexPath(p)) c->setSelected(true, animated);
  if (pos != ScrollPosition::None) scrollToRowAtIndexPath(p, pos, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& p, bool animated) {
  if (TableViewCell* c = cellForRowAtIndexPath(p)) c->setSelected(false, animated);
  if (selected_ == p) selected_ = IndexPath{-1, -1};
}

void TableView::cellWasTapped(TableViewCell* cell) {
  if (!allowsSelection_ || isDragging() || isDecelerating()) return;
  const IndexPath p = indexPathForCell(cell);
  if (!p.isValid()) return;
  // The old row is cleared and reported before the new one is set. Tapping the selected row again
  // skips this part but still calls didSelectRowAtIndexPath().
  if (selected_.isValid() && selected_ != p) {
    const IndexPath old = selected_;
    deselectRowAtIndexPath(old, false);
    if (delegate_) delegate_->didDeselectRowAtIndexPath(this, old);
  }
  selected_ = p;
  cell->setSelected(true);
  if (delegate_) delegate_->didSelectRowAtIndexPath(this, p);
}

void TableView::contentOffsetChanged() { tile(); }

void TableView::tile() {
  // The data source and delegate run inside this method and may cause another call, for example by
  // scrolling. The flag makes the nested call return at once, so visible_ and the row list are not
  // changed halfway through.
  if (tiling_ || !dataSource_) return;
  tiling_ = true;
  const qreal top = contentOffset().y();
  const qreal bottom = top + height();
  const int w = width();
  // Which rows intersect [top, bottom)?
  QList<IndexPath> wanted;
  for (qint64 si = 0; si < qint64(sections_.size()); ++si) {
    const Section& s = sections_[size_t(si)];
    const qreal rowsStart = s.top + s.headerHeight;
    // Sections are stored from top to bottom, so nothing after this one can be in sight.
    if (rowsStart >= bottom) break;
    if (rowsStart + s.rowsHeight <= top || s.rowTops.empty()) continue;
    // Negative when the section's rows start below the top edge; the search then gives -1, which
    // is raised to row 0. With tops 0, 44 and 88, a value of 50 starts at row 1.
    const qreal from = top - rowsStart;
    auto first = std::upper_bound(s.rowTops.begin(), s.rowTops.end(), from);
    qint64 r = qMax<qint64>(0, qint64(first - s.rowTops.begin()) - 1);
    for (; r < qint64(s.rowTops.size()) && rowsStart + s.rowTops[size_t(r)] < bottom; ++r) {
      // A row of no height gets no cell, so the data source is not asked for it.
      if (s.rowHeights[size_t(r)] <= 0) continue;
      wanted << IndexPath{si, r};
    }
  }
  // Rows that left the screen go to the pool first, so they can be reused now.
  QSet<qint64> keep;
  for (const IndexPath& p : wanted) keep.insert(flatKey(p));
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!keep.contains(it.key())) {
      enqueue(it.value());
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (const IndexPath& p : wanted) {
    const QRectF r = rectForRowAtIndexPath(p);
    TableViewCell* cell = visible_.value(flatKey(p));
    if (!cell) {
      cell = dataSource_->cellForRowAtIndexPath(this, p);
      // The row stays blank, and the next tile() asks for it again.
      if (!cell) continue;
      // table_ is unset just in cells that were never shown by a table, so reused ones are not
      // counted.
      if (!cell->table_) ++created_;
      cell->table_ = this;
      if (cell->parentWidget() != contentView()) cell->setParent(contentView());
      visible_.insert(flatKey(p), cell);
      // Place and selection are set before willDisplayCell(), so the delegate can override them,
      // and show() comes last.
      cell->setGeometry(0, qRound(r.y()), w, qRound(r.height()));
      cell->setSelected(selected_ == p);
      if (delegate_) delegate_->willDisplayCell(this, cell, p);
      cell->show();
    } else if (cell->geometry() != QRect(0, qRound(r.y()), w, qRound(r.height()))) {
      cell->setGeometry(0, qRound(r.y()), w, qRound(r.height()));
    }
  }
  // Runs after the new cells are in place, so that section headers end up above them.
  placeSupplementary();
  tiling_ = false;
}

