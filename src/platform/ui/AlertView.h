#pragma once
#include <QStringList>
#include <functional>

#include "platform/ui/OverlayView.h"

class Button;
class Label;
class ScrollView;
class TextField;

// A modal alert in the middle of the window: title, message, optional text
// field, and buttons. With a cancel title the cancel button has index 0 and
// the other titles follow from 1 in the order given; without one they count
// from 0. A tap on a button closes the alert and runs onClicked once with the
// button's index. The box stays within the screen: a long message scrolls.
class AlertView : public OverlayView {
  Q_OBJECT
 public:
  enum class Style { Default, PlainTextInput, SecureTextInput };
  using ClickHandler = std::function<void(AlertView*, int buttonIndex)>;

  AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
            const QStringList& otherButtonTitles, QWidget* parent = nullptr);

  void setAlertViewStyle(Style s);
  Style alertViewStyle() const { return style_; }
  TextField* textFieldAtIndex(int index) const;
  int addButtonWithTitle(const QString& title);
  int numberOfButtons() const { return titles_.size(); }
  QString buttonTitleAtIndex(int index) const { return titles_.value(index); }
  int cancelButtonIndex() const { return hasCancel_ ? 0 : -1; }
  // The button Escape answers: the cancel button, else the only button, else
  // one titled as closing ("取消", "关闭"); -1 when none.
  int escapeButtonIndex() const;
  // The button Enter and Return answer: the only button, else the first one
  // besides the Escape button; -1 when none stands out.
  int defaultButtonIndex() const;
  QString title() const { return title_; }
  QString message() const { return message_; }

  void setOnClicked(ClickHandler h) { onClicked_ = std::move(h); }
  // Over the current window, or over the given view only (which then keeps
  // what it raises above the alert within reach).
  void show(QWidget* over = nullptr);
  bool isVisible() const { return isShown(); }
  // Closes as a tap on the button would, running the handler once.
  void dismissWithClickedButtonIndex(int index, bool animated);

  // The alerts on screen now, oldest first (tests).
  static QList<AlertView*> visibleAlerts();

 protected:
  void layoutBox() override;

 private:
  void build();
  QString title_, message_;
  QStringList titles_;
  bool hasCancel_ = false;
  Style style_ = Style::Default;
  ClickHandler onClicked_;
  bool answered_ = false;
  View* box_ = nullptr;
  Label* titleLabel_ = nullptr;
  ScrollView* messageScroll_ = nullptr;
  Label* messageLabel_ = nullptr;
  TextField* field_ = nullptr;
  QList<Button*> buttons_;
};
