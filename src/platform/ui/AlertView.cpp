#include "platform/ui/AlertView.h"

#include <QPointer>

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
QList<QPointer<AlertView>>& alerts() {
  static QList<QPointer<AlertView>> l;
  return l;
}
constexpr int kBoxWidth = 320;
constexpr int kButtonHeight = 48;
}  // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles, QWidget* parent)
    : OverlayView(parent), title_(title), message_(message) {
  setBackgroundColor(QColor(0, 0, 0, 102));
  if (!cancelButtonTitle.isEmpty()) {
    titles_ << cancelButtonTitle;
    hasCancel_ = true;
  }
  for (const QString& t : otherButtonTitles)
    if (!t.isNull()) titles_ << t;
  box_ = new View(this);
  box_->setBackgroundColor(QColor(255, 255, 255));
  box_->setCornerRadius(16);
  setBox(box_);
  titleLabel_ = new Label(box_);
  titleLabel_->setFont(UIFont::boldSystemFont(18));
  titleLabel_->setTextColor(UIColor::rgb255(74, 90, 106));
  titleLabel_->setTextAlignment(Qt::AlignHCenter);
  titleLabel_->setNumberOfLines(0);
  messageLabel_ = new Label(box_);
  messageLabel_->setFont(UIFont::systemFont(15));
  messageLabel_->setTextColor(UIColor::rgb255(100, 112, 124));
  messageLabel_->setTextAlignment(Qt::AlignHCenter);
  messageLabel_->setNumberOfLines(0);
}

QList<AlertView*> AlertView::visibleAlerts() {
  QList<AlertView*> out;
  for (const auto& a : alerts())
    if (a && a->isShown()) out << a;
  return out;
}

void AlertView::setAlertViewStyle(Style s) {
  style_ = s;
  if (s == Style::Default) {
    delete field_;
    field_ = nullptr;
    return;
  }
  if (!field_) field_ = new TextField(box_);
  field_->setSecureTextEntry(s == Style::SecureTextInput);
}

TextField* AlertView::textFieldAtIndex(int index) const { return index == 0 ? field_ : nullptr; }

int AlertView::addButtonWithTitle(const QString& title) {
  titles_ << title;
  return titles_.size() - 1;
}

void AlertView::build() {
  qDeleteAll(buttons_);
  buttons_.clear();
  for (int i = 0; i < titles_.size(); ++i) {
    auto* b = new Button(box_);
    b->setTitle(titles_[i]);
    const bool primary = !(hasCancel_ && i == 0);
    b->setTitleFont(primary ? UIFont::boldSystemFont(17) : UIFont::systemFont(17));
    b->setTitleColor(primary ? UIColor::rgb255(52, 181, 188) : UIColor::rgb255(138, 153, 166));
    b->setTitleColor(UIColor::rgb255(255, 173, 31), Button::Highlighted);
    b->addTarget(this, [this, i](Button*) { dismissWithClickedButtonIndex(i, true); });
    buttons_ << b;
  }
}

void AlertView::layoutBox() {
  const int w = kBoxWidth;
  titleLabel_->setText(title_);
  messageLabel_->setText(message_);
  int y = 22;
  const int textW = w - 40;
  if (!title_.isEmpty()) {
    const QSize s = titleLabel_->sizeThatFits(QSize(textW, 0));
    titleLabel_->setGeometry(20, y, textW, s.height());
    y += s.height() + 8;
  }
  if (!message_.isEmpty()) {
    const QSize s = messageLabel_->sizeThatFits(QSize(textW, 0));
    messageLabel_->setGeometry(20, y, textW, s.height());
    y += s.height() + 8;
  }
  if (field_) {
    field_->setGeometry(20, y + 4, textW, 36);
    y += 48;
  }
  y += 12;
  // Two buttons side by side, otherwise one under the other; lines between.
  const bool sideBySide = buttons_.size() == 2;
  for (QWidget* old : box_->findChildren<View*>("line", Qt::FindDirectChildrenOnly)) delete old;
  auto line = [&](int x, int yy, int lw, int lh) {
    auto* l = new View(box_);
    l->setObjectName("line");
    l->setBackgroundColor(UIColor::rgb255(230, 238, 240));
    l->setGeometry(x, yy, lw, lh);
    l->show();
  };
  if (sideBySide) {
    line(0, y, w, 1);
    buttons_[0]->setGeometry(0, y + 1, w / 2, kButtonHeight);
    buttons_[1]->setGeometry(w / 2, y + 1, w - w / 2, kButtonHeight);
    line(w / 2, y + 1, 1, kButtonHeight);
    y += kButtonHeight + 1;
  } else {
    // The cancel button goes last, as the tablet shows it.
    QList<int> order;
    for (int i = 0; i < buttons_.size(); ++i)
      if (!(hasCancel_ && i == 0)) order << i;
    if (hasCancel_) order << 0;
    for (int i : order) {
      line(0, y, w, 1);
      buttons_[i]->setGeometry(0, y + 1, w, kButtonHeight);
      y += kButtonHeight + 1;
    }
  }
  box_->setGeometry((width() - w) / 2, (height() - y) / 2 - (field_ ? 60 : 0), w, y);
}

void AlertView::show() {
  if (isShown() || answered_) return;
  build();
  alerts().removeAll(QPointer<AlertView>());  // alerts closed meanwhile
  alerts().append(this);
  showOver(nullptr, true);
  // Escape answers the cancel button, when there is one; else it stays.
  EscapeKey::setAction(this, [this] {
    if (hasCancel_ && isShown()) dismissWithClickedButtonIndex(0, true);
  });
  if (field_) field_->setFocus();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
  if (answered_) return;
  answered_ = true;
  QPointer<AlertView> self(this);
  ClickHandler h = std::move(onClicked_);
  onClicked_ = nullptr;
  if (h) h(this, index);
  if (self) dismissOverlay(animated);
}
