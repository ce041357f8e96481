/*
 * Draws one table row and turns mouse events into a highlight and a tap. A left press sets
 * pressed_, leaving the row clears it, and a release inside hands the cell to its table, which
 * decides about selection. The table sets table_ when it first shows the cell; until then there is
 * no separator and taps go nowhere.
 */
#include "platform/ui/TableViewCell.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/TableView.h"

TableViewCell::TableViewCell(Style, const QString& reuseIdentifier, QWidget* parent)
    : View(parent), reuseIdentifier_(reuseIdentifier) {
  setBackgroundColor(QColor(255, 255, 255));
  contentView_ = new View(this);
  contentView_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TableViewCell::resizeEvent(QResizeEvent* e) {
  contentView_->setGeometry(rect());
  View::resizeEvent(e);
}

void TableViewCell::setSelected(bool selected, bool) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

void TableViewCell::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  if (table_ && table_->separatorStyle() == TableView::SeparatorStyle::SingleLine) {
    QPainter p(this);
    p.fillRect(QRectF(table_->separatorInsetLeft(), height() - 1, width(), 1), table_->separatorColor());
  }
  // Painted after the separator, so an opaque highlight covers it.
  if ((selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None) {
    QPainter p(this);
    QColor c = selectedColor_;
    // Without a colour of its own the cell uses its style's; Blue and Default share one.
    if (!c.isValid())
      c = selectionStyle_ == SelectionStyle::Gray ? QColor(217, 217, 217) : QColor(176, 227, 237);
    p.fillRect(rect(), c);
  }
}

void TableViewCell::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  View::noteTouchBegan(this);
  pressPos_ = e->position();
  setHighlighted(true);
}

// Coming back into the row does not revive the press.
void TableViewCell::mouseMoveEvent(QMouseEvent* e) {
  if (pressed_ && !rect().contains(e->position().toPoint())) {
    pressed_ = false;
    setHighlighted(false);
  }
}

void TableViewCell::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_ || e->button() != Qt::LeftButton) return;
  pressed_ = false;
  View::noteTouchEnded(this);
  setHighlighted(false);
  if (rect().contains(e->position().toPoint()) && table_) table_->cellWasTapped(this);
}

// With pressed_ cleared, a release that still arrives is ignored and no tap is reported.
void TableViewCell::touchesCancelled() {
  pressed_ = false;
  View::noteTouchEnded(this);
  setHighlighted(false);
}
