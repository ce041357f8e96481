#include "platform/ui/TextField.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHideEvent>
#include <QTimer>

#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
  setFont(UIFont::systemFont(16));
  setAttribute(Qt::WA_MacShowFocusRect, false);
  restyle();
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (!shouldReturn_ || shouldReturn_(this)) resignFirstResponder();
  });
}

TextField::TextField(const QRectF& frame, QWidget* parent) : TextField(parent) {
  View::setFrameOf(this, frame);
  if (parent) setVisible(true);
}

// On the window's stage (a graphics scene) the views live in a window of
// their own, and the toolkit's clearFocus() there takes the keyboard from a
// field without the focus-out event: the field would go on editing, its
// cursor blinking for good, out of sight. Hiding its page does not move the
// keyboard either.
void TextField::resignFirstResponder() {
  clearFocus();
  endEditingIfLeft();
}

void TextField::endEditingIfLeft() {
  if (!editing_ || (hasFocus() && isVisible())) return;
  QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
  QCoreApplication::sendEvent(this, &out);
}

bool TextField::event(QEvent* e) {
  // A clearFocus() called on the field by anyone: once it is done, the
  // field knows.
  if (e->type() == QEvent::FocusAboutToChange && editing_)
    QTimer::singleShot(0, this, [this] { endEditingIfLeft(); });
  return QLineEdit::event(e);
}

void TextField::focusInEvent(QFocusEvent* e) {
  editing_ = true;
  QLineEdit::focusInEvent(e);
}

void TextField::focusOutEvent(QFocusEvent* e) {
  editing_ = false;
  QLineEdit::focusOutEvent(e);
}

void TextField::hideEvent(QHideEvent* e) {
  QLineEdit::hideEvent(e);
  // (Not when the whole window is minimised.)
  if (editing_ && !e->spontaneous()) resignFirstResponder();
}

void TextField::setBorderStyle(BorderStyle s) {
  border_ = s;
  restyle();
}

void TextField::setTextColor(const QColor& c) {
  text_ = c;
  restyle();
}

void TextField::setBackgroundColor(const QColor& c) {
  bg_ = c;
  restyle();
}

void TextField::setFontSize(qreal size) { setFont(UIFont::systemFont(size)); }

void TextField::restyle() {
  QString border;
  switch (border_) {
    case BorderStyle::None: border = "border: none; padding: 0 4px;"; break;
    case BorderStyle::Line: border = "border: 1px solid #B7C3CC; border-radius: 0; padding: 0 6px;"; break;
    case BorderStyle::RoundedRect:
      border = "border: 1.5px solid #D9EEEF; border-radius: 8px; padding: 0 8px;";
      break;
  }
  setStyleSheet(QStringLiteral("QLineEdit { %1 color: %2; background: %3; selection-background-color: #73E1E6; }"
                               "QLineEdit:focus { border-color: %4; }")
                    .arg(border, text_.name(QColor::HexArgb), bg_.name(QColor::HexArgb),
                         border_ == BorderStyle::None ? "transparent" : "#5ED8DB"));
}
