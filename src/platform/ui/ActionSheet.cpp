/*
 * Builds a list of titles in a fixed order, lays one button per title into a box and reports the
 * index of the chosen one. showFromRect and showInView set fromBottom_, which layoutBox and
 * paintEvent then follow: a box beside the anchor with an arrow, or a box at the bottom edge. A
 * button and a touch outside both go through answered_, so the handler runs once at most.
 */
#include "platform/ui/ActionSheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/Window.h"

namespace {
constexpr int kRow = 50;
constexpr int kWidth = 280;
constexpr int kArrow = 12;
}  // namespace

ActionSheet::ActionSheet(const QString& title, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles,
                         QWidget* parent)
    : OverlayView(parent), title_(title) {
  if (!destructiveButtonTitle.isEmpty()) {
    // Must stay first: layoutBox colours index 0 as destructive, and destructiveButtonIndex()
    // answers 0.
    titles_ << destructiveButtonTitle;
    destructive_ = true;
  }
  titles_ << otherButtonTitles;
  if (!cancelButtonTitle.isEmpty()) {
    // Taken before the title is appended, so it is the last index: a destructive title and two
    // others give 3.
    cancelIndex_ = titles_.size();
    titles_ << cancelButtonTitle;
  }
  box_ = new View(this);
  box_->setBackgroundColor(QColor(255, 255, 255));
  box_->setCornerRadius(14);
  setBox(box_);
  setClosesOnOutsideTouch(true);
  onOutsideTouch = [this] {
    if (answered_) return;
    answered_ = true;
    if (onClicked_) onClicked_(this, cancelIndex_);
  };
}

void ActionSheet::showFromRect(const QRect& rect, QWidget* inView, bool animated) {
  QWidget* host = Window::hostFor(inView);
  fromBottom_ = false;
  // The rectangle comes in the view's coordinates; layoutBox compares it with the overlay's size,
  // so it is mapped to the host first.
  const QPoint tl = inView && host ? inView->mapTo(host, rect.topLeft()) : rect.topLeft();
  anchor_ = QRect(tl, rect.size());
  showOver(host, animated);
}

void ActionSheet::showInView(QWidget* view) {
  fromBottom_ = true;
  setBackgroundColor(QColor(0, 0, 0, 90));
  showOver(Window::hostFor(view), true);
}

void ActionSheet::layoutBox() {
  // The buttons go first and their list is emptied; the sweep below then finds only the title and
  // the lines. The other way round, buttons_ would point at deleted buttons.
  qDeleteAll(buttons_);
  buttons_.clear();
  for (View* c : box_->findChildren<View*>(QString(), Qt::FindDirectChildrenOnly)) delete c;
  int y = 0;
  if (!title_.isEmpty()) {
    auto* t = new Label(QRectF(16, 8, kWidth - 32, 40), box_);
    t->setText(title_);
    t->setFont(UIFont::systemFont(14));
    t->setTextColor(UIColor::rgb255(138, 153, 166));
    t->setTextAlignment(Qt::AlignHCenter);
    t->show();
    y = 52;
  }
  for (int i = 0; i < titles_.size(); ++i) {
    if (i == cancelIndex_ && !fromBottom_) continue;  // a popover sheet has no cancel button
    // A line goes above each row except a first row without a title over it: two rows alone make
    // 50 + 1 + 50 = 101.
    if (y > 0) {
      auto* line = new View(QRectF(0, y, kWidth, 1), box_);
      line->setBackgroundColor(UIColor::rgb255(230, 238, 240));
      line->show();
      y += 1;
    }
    auto* b = new Button(QRectF(0, y, kWidth, kRow), box_);
    b->setTitle(titles_[i]);
    b->setTitleFont(i == cancelIndex_ ? UIFont::boldSystemFont(17) : UIFont::systemFont(17));
    b->setTitleColor(destructive_ && i == 0 ? UIColor::rgb255(232, 90, 128) : UIColor::rgb255(52, 181, 188));
    b->setTitleColor(UIColor::rgb255(255, 173, 31), Button::Highlighted);
    // Captures the index in titles_, not the row, so skipping the cancel button does not shift the
    // answers.
    b->addTarget(this, [this, i](Button*) { dismissWithClickedButtonIndex(i, true); });
    b->show();
    buttons_ << b;
    y += kRow;
  }
  if (fromBottom_) {
    box_->setGeometry((width() - kWidth) / 2, height() - y - 16, kWidth, y);
  } else {
    // Below the anchor when there is room, else above it; arrow towards it.
    int x = qBound(8, anchor_.center().x() - kWidth / 2, width() - kWidth - 8);
    int top = anchor_.bottom() + kArrow;
    // With height 660, an anchor from 460 to 500 and a box 152 high, top is 512 and the end 664
    // passes 652, so the box moves up to 460 - 12 - 152 = 296.
    if (top + y > height() - 8) top = anchor_.top() - kArrow - y;
    box_->setGeometry(x, top, kWidth, y);
  }
  update();
}

void ActionSheet::paintEvent(QPaintEvent* e) {
  OverlayView::paintEvent(e);
  if (fromBottom_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Soft shadow, then the arrow.
  p.setBrush(QColor(0, 0, 0, 28));
  p.drawRoundedRect(QRectF(box_->geometry()).adjusted(-3, -2, 3, 5), 16, 16);
  p.setBrush(Qt::white);
  // The tip follows the anchor's centre but stays 20 inside the box's sides, also where layoutBox
  // had to shift the box at the window's edge.
  const qreal cx = qBound<qreal>(box_->geometry().left() + 20, anchor_.center().x(), box_->geometry().right() - 20);
  QPainterPath arrow;
  // Reads back from the positions which side layoutBox chose.
  if (box_->geometry().top() > anchor_.bottom()) {
    // The arrow's base lies one pixel inside the box, which is painted over it as a child, so no
    // gap shows.
    const qreal y = box_->geometry().top() + 1;
    arrow.moveTo(cx - kArrow, y);
    arrow.lineTo(cx, y - kArrow);
    arrow.lineTo(cx + kArrow, y);
  } else {
    const qreal y = box_->geometry().bottom();
    arrow.moveTo(cx - kArrow, y);
    arrow.lineTo(cx, y + kArrow);
    arrow.lineTo(cx + kArrow, y);
  }
  p.drawPath(arrow);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) {
  if (answered_) return;
  // Set before the handler runs, so a handler that dismisses the sheet again returns at once.
  answered_ = true;
  QPointer<ActionSheet> self(this);
  if (onClicked_) onClicked_(this, index);
  // The handler may have deleted the sheet; the overlay is dismissed only if it still exists.
  if (self) dismissOverlay(animated);
}
