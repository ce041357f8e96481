/*
 * Lays out equal tiles in rows and keeps cells just for the rows in view. reloadData() asks for
 * the item count, sets the content size and calls tile(), which also runs whenever the content
 * offset changes. tile() moves cells that left the view to a pool by identifier, then asks the
 * data source for the missing ones, which it can take from that pool. A tap travels from the cell
 * to the grid, which looks up its index for the delegate.
 */
#include "platform/ui/GridView.h"

#include <QMouseEvent>
#include <QSet>
#include <algorithm>

GridViewCell::GridViewCell(const QString& reuseIdentifier, QWidget* parent)
    : View(parent), reuseIdentifier_(reuseIdentifier) {}

void GridViewCell::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    pressed_ = true;
    View::noteTouchBegan(this);
  }
}

void GridViewCell::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return;
  pressed_ = false;
  View::noteTouchEnded(this);
  if (rect().contains(e->position().toPoint()) && grid_) grid_->cellWasTapped(this);
}

GridView::GridView(QWidget* parent) : ScrollView(parent) {
  setAlwaysBounceVertical(true);
  setShowsHorizontalScrollIndicator(false);
}

GridView::GridView(const QRectF& frame, QWidget* parent) : GridView(parent) { setFrame(frame); }

void GridView::setGridDelegate(GridViewDelegate* d) {
  delegate_ = d;
  setDelegate(d);
}

void GridView::setSpacing(int h, int v) {
  hSpacing_ = h;
  vSpacing_ = v;
}

void GridView::setHeaderView(QWidget* v) {
  // The replaced header is deleted; setting the same one again keeps it.
  if (header_ && header_ != v) header_->deleteLater();
  header_ = v;
  if (v) View::addSubviewTo(contentView(), v);
}

int GridView::numberOfColumns() const {
  const int avail = width() - insets_.left() - insets_.right();
  // The extra spacing stands for the gap that the last column does not need: 560 available with
  // tiles of 180 and gaps of 10 gives 570 / 190 = 3 columns. A view too narrow for one tile still
  // gets one column, so callers can divide by the result.
  return qMax(1, (avail + hSpacing_) / qMax(1, itemSize_.width() + hSpacing_));
}

QRect GridView::rectForItemAtIndex(qint64 index) const {
  const int cols = numberOfColumns();
  const int top = (header_ ? header_->height() : 0) + insets_.top();
  const qint64 row = index / cols;
  const int col = int(index % cols);
  return QRect(insets_.left() + col * (itemSize_.width() + hSpacing_),
               int(top + row * (itemSize_.height() + vSpacing_)), itemSize_.width(), itemSize_.height());
}

void GridView::reloadData() {
  for (GridViewCell* c : std::as_const(visible_)) {
    c->hide();
    c->setSelected(false);
    if (c->reuseIdentifier().isEmpty()) c->deleteLater();
    else pool_[c->reuseIdentifier()].append(c);
  }
  visible_.clear();
  count_ = dataSource_ ? qMax<qint64>(0, dataSource_->numberOfItemsInGridView(this)) : 0;
  const int cols = numberOfColumns();
  // Rounds up, so a partly filled last row counts: 7 items in 3 columns make (7 + 2) / 3 = 3 rows.
  const qint64 rows = (count_ + cols - 1) / cols;
  const int top = (header_ ? header_->height() : 0) + insets_.top();
  const qreal h = top + rows * itemSize_.height() + qMax<qint64>(0, rows - 1) * vSpacing_ + insets_.bottom();
  if (header_) header_->setGeometry(0, 0, width(), header_->height());
  setContentSize(QSizeF(width(), h));
  tile();
}

GridViewCell* GridView::dequeueReusableCellWithIdentifier(const QString& identifier) {
  auto it = pool_.find(identifier);
  if (it == pool_.end() || it->isEmpty()) return nullptr;
  // The cell leaves the pool here, so it cannot be handed out twice; it stays hidden until tile()
  // places it.
  GridViewCell* c = it->takeLast();
  c->prepareForReuse();
  return c;
}

QList<qint64> GridView::indexesForVisibleItems() const {
  QList<qint64> out = visible_.keys();
  std::sort(out.begin(), out.end());
  return out;
}

void GridView::scrollToItemAtIndex(qint64 index, bool animated) {
  scrollRectToVisible(rectForItemAtIndex(index), animated);
}

void GridView::cellWasTapped(GridViewCell* cell) {
  if (isDragging() || isDecelerating() || !delegate_) return;
  for (auto it = visible_.cbegin(); it != visible_.cend(); ++it)
    if (it.value() == cell) {
      // Returns right after the call, as the delegate may reload the grid and so change the table
      // being walked.
      delegate_->didSelectItemAtIndex(this, it.key());
      return;
    }
}

void GridView::contentOffsetChanged() { tile(); }

void GridView::tile() {
  if (tiling_ || !dataSource_ || count_ == 0) return;
  // Keeps a change of offset during the pass from starting another one, which would alter visible_
  // while it is being walked.
  tiling_ = true;
  const int cols = numberOfColumns();
  const int top = (header_ ? header_->height() : 0) + insets_.top();
  const qreal rowH = itemSize_.height() + vSpacing_;
  const qreal y0 = contentOffset().y() - top;
  const qint64 firstRow = qMax<qint64>(0, qint64(std::floor(y0 / rowH)));
  const qint64 lastRow = qMax<qint64>(0, qint64(std::floor((y0 + height()) / rowH)));
  const qint64 first = firstRow * cols;
  // With rows 190 apart, 3 columns, y0 at 390 and a height of 600, rows 2 to 5 are in view: items
  // 6 to 17, cut off at the last item.
  const qint64 last = qMin(count_ - 1, (lastRow + 1) * cols - 1);
  // Cells that left go first, so the data source can reuse them for the items asked for below.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (it.key() < first || it.key() > last) {
      GridViewCell* c = it.value();
      c->hide();
      c->setSelected(false);
      if (c->reuseIdentifier().isEmpty()) c->deleteLater();
      else pool_[c->reuseIdentifier()].append(c);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (qint64 i = first; i <= last; ++i) {
    if (visible_.contains(i)) {
      visible_[i]->setGeometry(rectForItemAtIndex(i));
      continue;
    }
    GridViewCell* c = dataSource_->cellForItemAtIndex(this, i);
    if (!c) continue;
    // A reused cell already has its grid, so each cell is counted once, at its first placement.
    if (!c->grid_) ++created_;
    c->grid_ = this;
    if (c->parentWidget() != contentView()) c->setParent(contentView());
    c->setGeometry(rectForItemAtIndex(i));
    c->show();
    visible_.insert(i, c);
  }
  tiling_ = false;
}
