#include "platform/ui/TextField.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"

TextField::TextField(QWidget* parent) : QLineEdit(parent) {
  setFont(UIFont::systemFont(16));
  setAttribute(Qt::WA_MacShowFocusRect, false);
  restyle();
  connect(this, &QLineEdit::returnPressed, this, [this] {
    if (!shouldReturn_ || shouldReturn_(this)) clearFocus();
  });
}

TextField::TextField(const QRectF& frame, QWidget* parent) : TextField(parent) {
  View::setFrameOf(this, frame);
  if (parent) setVisible(true);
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
