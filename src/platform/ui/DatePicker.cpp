/*
 * Turns three wheels of texts into one date and back. A drag, tap or scroll ends in settle(),
 * which starts the turn and calls onSelect; the picker then reads the rows, forms a date within
 * its limits, refills the wheels and reports a change. Rows count from the first entry a wheel
 * offers, so they mean something only together with date_ and min_. selectRow() never calls
 * onSelect, so dates set by the program are not reported.
 */
#include "platform/ui/DatePicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>

#include "platform/ui/UIFont.h"

PickerWheel::PickerWheel(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void PickerWheel::setItems(const QStringList& items) {
  items_ = items;
  pos_ = qBound<qreal>(0, pos_, qMax(0, int(items_.size()) - 1));
  update();
}

int PickerWheel::selectedRow() const {
  const int row = target_ >= 0 ? target_ : qRound(pos_);
  return qBound(0, row, qMax(0, int(items_.size()) - 1));
}

void PickerWheel::selectRow(int row, bool animated) {
  row = qBound(0, row, qMax(0, int(items_.size()) - 1));
  // Stopping midway emits no finished signal, so target_ is cleared by hand. The next turn starts
  // from the fractional pos_ reached.
  if (anim_) anim_->stop();
  target_ = -1;
  if (!animated) {
    pos_ = row;
    update();
    return;
  }
  target_ = row;
  anim_ = new QVariantAnimation(this);
  anim_->setStartValue(pos_);
  anim_->setEndValue(qreal(row));
  anim_->setDuration(250);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    pos_ = v.toReal();
    update();
  });
  connect(anim_, &QVariantAnimation::finished, this, [this] { target_ = -1; });
  anim_->start(QAbstractAnimation::DeleteWhenStopped);
}

void PickerWheel::settle(int row) {
  row = qBound(0, row, qMax(0, int(items_.size()) - 1));
  // First, so that selectedRow() already answers the new row when onSelect asks, though pos_ has
  // yet to get there.
  selectRow(row, true);
  if (onSelect) onSelect(this, row);
}

void PickerWheel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const qreal mid = height() / 2.0;
  // One row more at each end covers those partly in view. At height 216 and pos_ 10 this gives
  // rows 6 to 14, cut to the items there are.
  const int first = qFloor(pos_ - mid / kRowHeight) - 1;
  const int last = qCeil(pos_ + mid / kRowHeight) + 1;
  for (int r = qMax(0, first); r <= qMin(int(items_.size()) - 1, last); ++r) {
    const qreal dy = (r - pos_) * kRowHeight;
    // Three rows away at height 216 the opacity is 1 - 108/144 = 0.25; the floor of 0.15 also
    // keeps it from going negative further out.
    const qreal fade = qMax<qreal>(0.15, 1.0 - qAbs(dy) / (mid + kRowHeight));
    const bool centre = qAbs(dy) < kRowHeight / 2.0;
    p.setFont(centre ? UIFont::boldSystemFont(20) : UIFont::systemFont(18));
    QColor c = centre ? QColor(52, 181, 188) : QColor(100, 112, 124);
    c.setAlphaF(fade);
    p.setPen(c);
    p.drawText(QRectF(0, mid + dy - kRowHeight / 2.0, width(), kRowHeight), Qt::AlignCenter, items_[r]);
  }
}

void PickerWheel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (anim_) anim_->stop();
  target_ = -1;
  pressed_ = true;
  moved_ = false;
  pressY_ = e->position().y();
  pressPos_ = pos_;
}

void PickerWheel::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return;
  const qreal dy = e->position().y() - pressY_;
  if (qAbs(dy) > 4) moved_ = true;
  if (!moved_) return;
  // Less than half a row of overshoot at either end, so rounding on release still finds a real
  // row: with 12 items the limit is 11.4, which gives 11.
  pos_ = qBound<qreal>(-0.4, pressPos_ - dy / kRowHeight, items_.size() - 0.6);
  update();
}

void PickerWheel::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressed_) return;
  pressed_ = false;
  if (moved_) {
    settle(qRound(pos_));
  } else {
    // A tap on a row above or below turns the wheel to it.
    const qreal dy = e->position().y() - height() / 2.0;
    // At height 216 a tap at y 170 is 62 below the middle, or 1.72 rows: from row 5 the wheel goes
    // to 7.
    settle(qRound(pos_ + dy / kRowHeight));
  }
}

void PickerWheel::wheelEvent(QWheelEvent* e) {
  const int steps = e->angleDelta().y() / 120;
  // Counts from the target of a turn still running, so quick notches add up. Scrolling up goes to
  // earlier rows.
  if (steps != 0) settle(selectedRow() - steps);
}

DatePicker::DatePicker(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setBackgroundColor(QColor(255, 255, 255));
  years_ = new PickerWheel(QRectF(), this);
  months_ = new PickerWheel(QRectF(), this);
  days_ = new PickerWheel(QRectF(), this);
  for (PickerWheel* w : {years_, months_, days_})
    w->onSelect = [this](PickerWheel*, int) { wheelsChanged(); };
  rebuild(false);
  layoutSubviews();
}

void DatePicker::layoutSubviews() {
  const int w = width();
  years_->setGeometry(0, 0, int(w * 0.4), height());
  months_->setGeometry(int(w * 0.4), 0, int(w * 0.3), height());
  // Takes the rest of the width, so rounding leaves no gap at the right edge.
  days_->setGeometry(int(w * 0.7), 0, w - int(w * 0.7), height());
}

void DatePicker::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal h = PickerWheel::kRowHeight;
  // Painted before the child wheels, so their texts lie on top of the band.
  const QRectF band(6, height() / 2.0 - h / 2, width() - 12, h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(234, 249, 251));
  p.drawRoundedRect(band, 10, 10);
}

QDate DatePicker::clamp(const QDate& d) const {
  if (!d.isValid()) return min_;
  if (d < min_) return min_;
  if (d > max_) return max_;
  return d;
}

void DatePicker::setDate(const QDate& d, bool animated) {
  date_ = clamp(d);
  rebuild(animated);
}

void DatePicker::setMinimumDate(const QDate& d) {
  if (!d.isValid()) return;
  min_ = d;
  // The other limit moves along, keeping min_ <= max_ as clamp() and rebuild() need.
  if (max_ < min_) max_ = min_;
  date_ = clamp(date_);
  rebuild(false);
}

void DatePicker::setMaximumDate(const QDate& d) {
  if (!d.isValid()) return;
  max_ = d;
  if (min_ > max_) min_ = max_;
  date_ = clamp(date_);
  rebuild(false);
}

// Needs date_ within the limits. With a minimum of 2020-03-15, the date 2020-03-20 offers months
// from 3 and days from 15, so the month row is 0 and the day row 5. Items are set before rows, as
// selectRow() bounds the row by the items held.
void DatePicker::rebuild(bool animated) {
  updating_ = true;
  QStringList ys, ms, ds;
  for (int y = min_.year(); y <= max_.year(); ++y) ys << QStringLiteral("%1年").arg(y);
  const int mFrom = date_.year() == min_.year() ? min_.month() : 1;
  const int mTo = date_.year() == max_.year() ? max_.month() : 12;
  for (int m = mFrom; m <= mTo; ++m) ms << QStringLiteral("%1月").arg(m);
  const bool atMinMonth = date_.year() == min_.year() && date_.month() == min_.month();
  const bool atMaxMonth = date_.year() == max_.year() && date_.month() == max_.month();
  const int dFrom = atMinMonth ? min_.day() : 1;
  const int dTo = atMaxMonth ? max_.day() : date_.daysInMonth();
  for (int d = dFrom; d <= dTo; ++d) ds << QStringLiteral("%1日").arg(d);
  years_->setItems(ys);
  months_->setItems(ms);
  days_->setItems(ds);
  years_->selectRow(date_.year() - min_.year(), animated);
  months_->selectRow(date_.month() - mFrom, animated);
  days_->selectRow(date_.day() - dFrom, animated);
  updating_ = false;
}

// The month and day wheels still show the rows of the old date_, so they are read against its
// first month and day. With a minimum of 2020-03-15, turning 2021-02-10 to 2020 reads month 2,
// raised to 3, and day 10; clamp() then makes it 2020-03-15.
void DatePicker::wheelsChanged() {
  if (updating_) return;
  const int year = min_.year() + years_->selectedRow();
  const int mFrom = year == min_.year() ? min_.month() : 1;
  // The month row counts from the first month the wheel offered before the change.
  const int oldFrom = date_.year() == min_.year() ? min_.month() : 1;
  int month = oldFrom + months_->selectedRow();
  month = qBound(mFrom, month, 12);
  const bool oldAtMin = date_.year() == min_.year() && date_.month() == min_.month();
  const int oldDayFrom = oldAtMin ? min_.day() : 1;
  int day = oldDayFrom + days_->selectedRow();
  // Going from 31 January to February 2023 gives day 28. An invalid date would make clamp() fall
  // back to min_.
  day = qBound(1, day, QDate(year, month, 1).daysInMonth());
  const QDate next = clamp(QDate(year, month, day));
  if (next == date_) {
    rebuild(true);
    return;
  }
  // Stored before rebuild(), which reads it; the callback comes last and finds date and wheels in
  // agreement.
  date_ = next;
  rebuild(true);
  if (onDateChanged) onDateChanged(this);
}
