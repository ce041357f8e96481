/*
 * Shows a title, a message, an optional field and buttons in a centred box and reports one button
 * index. The titles are collected first; show() turns them into buttons, enters the alert in a
 * shared list and sets the Escape and Enter actions. A button's place in the box may differ from
 * its index, which is its position in titles_. Taps and keys all end in
 * dismissWithClickedButtonIndex, which lets only the first answer through.
 */
#include "platform/ui/AlertView.h"

#include <QPointer>

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
// Weak pointers: an entry turns null when its alert is deleted, and show() sweeps such entries
// out. A dismissed alert that still exists stays listed, so visibleAlerts() also asks isShown().
QList<QPointer<AlertView>>& alerts() {
  static QList<QPointer<AlertView>> l;
  return l;
}
constexpr int kBoxWidth = 320;
constexpr int kButtonHeight = 48;
// Room kept free above and below the box: the box never leaves the screen.
constexpr int kScreenMargin = 24;

// Compares whole titles, so rewording such a button takes the Escape key away from an alert
// without a cancel title.
bool closesLikeCancel(const QString& title) {
  return title == QStringLiteral("取消") || title == QStringLiteral("关闭") || title == QStringLiteral("稍后再说");
}
}  // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles, QWidget* parent)
    : OverlayView(parent), title_(title), message_(message) {
  setBackgroundColor(QColor(0, 0, 0, 102));
  if (!cancelButtonTitle.isEmpty()) {
    titles_ << cancelButtonTitle;
    // Index 0 now belongs to the cancel button; build(), layoutBox() and the key indices rely on
    // this flag for it.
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
  // A long message scrolls inside the box, so that the box and its buttons
  // stay on the screen.
  messageScroll_ = new ScrollView(box_);
  messageScroll_->setObjectName(QStringLiteral("alertMessageScroll"));
  messageScroll_->setBounces(false);
  messageLabel_ = new Label(messageScroll_->contentView());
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
    // Going back to Default drops the field with its text; changing between plain and secure keeps
    // it.
    delete field_;
    field_ = nullptr;
    return;
  }
  if (!field_) field_ = new TextField(box_);
  field_->setSecureTextEntry(s == Style::SecureTextInput);
}

TextField* AlertView::textFieldAtIndex(int index) const { return index == 0 ? field_ : nullptr; }

int AlertView::addButtonWithTitle(const QString& title) {
  // Call it before show(): buttons are made from titles_ there, and a title added later gets none.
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
    // The button keeps its index in titles_, so layoutBox() may place it anywhere without changing
    // the answer.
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
    // A title of a few lines at most: the message is what scrolls.
    const int h = qMin(titleLabel_->sizeThatFits(QSize(textW, 0)).height(), 4 * 24);
    titleLabel_->setGeometry(20, y, textW, h);
    y += h + 8;
  }
  // What the box needs below the message: the field and the buttons.
  const int buttonsHeight =
      12 + (buttons_.size() == 2 ? kButtonHeight + 1 : int(buttons_.size()) * (kButtonHeight + 1));
  // The field takes 48: 4 above, 36 high, 8 below. Two buttons share one row, 12 + 49 = 61; three
  // need 12 + 147 = 159.
  const int below = buttonsHeight + (field_ ? 48 : 0);
  messageScroll_->setHidden(message_.isEmpty());
  if (!message_.isEmpty()) {
    const QSize s = messageLabel_->sizeThatFits(QSize(textW, 0));
    // In a window 600 high with y at 54, no field and two buttons, 600 - 48 - 54 - 8 - 61 = 429 is
    // left for the message. A message of 900 shows 429 of it, and the box comes to 552, the height
    // less both margins. In a very low window the message still gets 48.
    const int room = qMax(kButtonHeight, height() - 2 * kScreenMargin - y - 8 - below);
    const int shown = qMin(s.height(), room);
    messageScroll_->setGeometry(20, y, textW, shown);
    // The label keeps its full height inside the scroll view; only the visible part is cut to the
    // room.
    messageLabel_->setGeometry(0, 0, textW, s.height());
    messageScroll_->setContentSize(QSizeF(textW, s.height()));
    messageScroll_->setContentOffset(QPointF(0, 0));
    y += shown + 8;
  }
  if (field_) {
    field_->setGeometry(20, y + 4, textW, 36);
    y += 48;
  }
  y += 12;
  // Two buttons side by side, otherwise one under the other; lines between.
  const bool sideBySide = buttons_.size() == 2;
  // The lines are made anew at each layout; their object name tells them from the box's other
  // children, which are kept.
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
    // Titles 0, 1, 2 with a cancel button are stacked as 1, 2, 0.
    if (hasCancel_) order << 0;
    for (int i : order) {
      line(0, y, w, 1);
      buttons_[i]->setGeometry(0, y + 1, w, kButtonHeight);
      y += kButtonHeight + 1;
    }
  }
  // Centred, and 60 higher with a field, but never above the margin: a box 200 high in 600 starts
  // at 200, or at 140 with a field.
  const int top = qMax(kScreenMargin, (height() - y) / 2 - (field_ ? 60 : 0));
  box_->setGeometry((width() - w) / 2, top, w, y);
}

int AlertView::escapeButtonIndex() const {
  if (hasCancel_) return 0;
  if (titles_.size() == 1) return 0;
  // Reached only with several titles and no cancel button, or with no titles at all.
  for (int i = 0; i < titles_.size(); ++i)
    if (closesLikeCancel(titles_.at(i))) return i;
  return -1;
}

int AlertView::defaultButtonIndex() const {
  if (titles_.size() == 1) return 0;
  const int escape = escapeButtonIndex();
  if (escape < 0) return -1;
  // With a cancel button and two others this gives 1. Where Escape has no button, Enter has none
  // either, unless there is just one title.
  for (int i = 0; i < titles_.size(); ++i)
    if (i != escape) return i;
  return -1;
}

void AlertView::show(QWidget* over) {
  // An alert that has been answered cannot be shown again; a new one has to be made.
  if (isShown() || answered_) return;
  // Comes before showOver() because layoutBox() sizes and places the box by buttons_.
  build();
  alerts().removeAll(QPointer<AlertView>());  // alerts closed meanwhile
  alerts().append(this);
  showOver(over, true);
  // Escape answers the cancel button (or the only one, or the one that
  // closes like it); Enter the default one. Otherwise the alert stays.
  EscapeKey::setAction(this, [this] {
    // Worked out at the key press, so it goes by the titles as they are then.
    const int index = escapeButtonIndex();
    if (index >= 0 && isShown()) dismissWithClickedButtonIndex(index, true);
  });
  EscapeKey::setDefaultAction(this, [this] {
    const int index = defaultButtonIndex();
    if (index < 0 || !isShown()) return;
    // A button switched off (a name still empty) stays off for Enter too.
    if (Button* b = buttons_.value(index); b && b->isEnabled()) dismissWithClickedButtonIndex(index, true);
  });
  if (field_) field_->setFocus();
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
  if (answered_) return;
  answered_ = true;
  QPointer<AlertView> self(this);
  // Moved into a local, so the handler outlives its own call even if it deletes the alert, and
  // what it captured is let go when this method returns.
  ClickHandler h = std::move(onClicked_);
  onClicked_ = nullptr;
  if (h) h(this, index);
  // Checked because the handler may have deleted the alert.
  if (self) dismissOverlay(animated);
}
