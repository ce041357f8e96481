/*
 * Sizes a box to the owner's container, centres it with a row of buttons below, and hands taps to
 * the owner through callbacks; a tap closes nothing by itself. Showing enters the alert in a
 * shared list of weak pointers, which visibleAlerts() filters. Once close() has set closed_,
 * buttons, outside taps, Escape and show() do nothing more.
 */
#include "platform/ui/CustomAlertView.h"

#include <QMouseEvent>

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
QList<QPointer<CustomAlertView>>& customAlerts() {
  static QList<QPointer<CustomAlertView>> l;
  return l;
}
constexpr int kCustomButtonHeight = 50;
}  // namespace

CustomAlertView::CustomAlertView(QWidget* parent) : OverlayView(parent) {
  setBackgroundColor(QColor(0, 0, 0, 102));
  box_ = new View(this);
  box_->setBackgroundColor(QColor(255, 255, 255));
  box_->setCornerRadius(14);
  setBox(box_);
}

QList<CustomAlertView*> CustomAlertView::visibleAlerts() {
  QList<CustomAlertView*> out;
  for (const auto& a : customAlerts())
    if (a && a->isShown()) out << a;
  return out;
}

void CustomAlertView::setContainerView(QWidget* view) {
  if (container_) container_->deleteLater();
  container_ = view;
  if (view) {
    view->setParent(box_);
    // setParent() hides a widget, so it is shown again here.
    view->show();
  }
}

void CustomAlertView::setButtonTitles(const QStringList& titles) {
  titles_ = titles;
  qDeleteAll(buttons_);
  buttons_.clear();
  for (int i = 0; i < titles_.size(); ++i) {
    auto* b = new Button(box_);
    b->setObjectName(QStringLiteral("alertButton%1").arg(i));
    b->setTitle(titles_[i]);
    b->setTitleFont(UIFont::boldSystemFont(18));
    b->setTitleColor(UIColor::rgb255(52, 181, 188));
    b->setTitleColor(UIColor::rgb255(255, 173, 31), Button::Highlighted);
    b->addTarget(this, [this, i](Button*) {
      if (closed_) return;
      if (onButtonTouchUpInside) onButtonTouchUpInside(this, i);
    });
    buttons_ << b;
  }
}

void CustomAlertView::layoutBox() {
  // A 280 by 120 container with three buttons gives a box of 280 by 171 (50 for the buttons, 1 for
  // the line) and buttons 93, 93 and 94 wide: the last takes the remainder.
  const QSize content = container_ ? container_->size() : QSize(300, 0);
  const int w = content.width();
  const int h = content.height() + (buttons_.isEmpty() ? 0 : kCustomButtonHeight + 1);
  box_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
  if (container_) container_->move(0, 0);
  // Direct children only, so a view of that name deeper in the container stays.
  for (QWidget* old : box_->findChildren<View*>(QStringLiteral("line"), Qt::FindDirectChildrenOnly)) delete old;
  if (buttons_.isEmpty()) return;
  auto* line = new View(box_);
  line->setObjectName(QStringLiteral("line"));
  line->setBackgroundColor(UIColor::rgb255(230, 238, 240));
  line->setGeometry(0, content.height(), w, 1);
  line->show();
  const int bw = w / int(buttons_.size());
  for (int i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setGeometry(i * bw, content.height() + 1, i + 1 == buttons_.size() ? w - i * bw : bw, kCustomButtonHeight);
}

void CustomAlertView::show(QWidget* over) {
  if (isShown() || closed_) return;
  // Destroyed alerts leave null pointers behind, which go here.
  customAlerts().removeAll(QPointer<CustomAlertView>());
  customAlerts().append(this);
  showOver(over, true);
  // Escape is a tap outside, which the owner answers.
  EscapeKey::setAction(this, [this] {
    if (!closed_ && isShown() && onTapOutside) onTapOutside(this);
  });
}

void CustomAlertView::close() {
  if (closed_) return;
  closed_ = true;
  dismissOverlay(true);
}

void CustomAlertView::mousePressEvent(QMouseEvent* e) {
  // Accepted even when no callback runs, so the press does not go on to the parent widget.
  e->accept();
  if (closed_ || !isShown()) return;
  if (onTapOutside) onTapOutside(this);
}
