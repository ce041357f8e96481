#pragma once
#include <QLineEdit>
#include <functional>

// A one-line text input in the app's look: rounded border or none, a
// placeholder, secure entry, and an action when Return is pressed.
class TextField : public QLineEdit {
  Q_OBJECT
 public:
  enum class BorderStyle { None, Line, RoundedRect };
  explicit TextField(QWidget* parent = nullptr);
  explicit TextField(const QRectF& frame, QWidget* parent = nullptr);

  void setBorderStyle(BorderStyle s);
  void setSecureTextEntry(bool on) { setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }
  void setTextColor(const QColor& c);
  void setFontSize(qreal size);
  void setBackgroundColor(const QColor& c);
  void setShouldReturn(std::function<bool(TextField*)> fn) { shouldReturn_ = std::move(fn); }
  // Gives up the keyboard: the field stops editing (its cursor stops
  // blinking), also on the window's stage.
  void resignFirstResponder();
  void becomeFirstResponder() { setFocus(Qt::OtherFocusReason); }

 protected:
  bool event(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  // A field that goes out of sight gives up the keyboard.
  void hideEvent(QHideEvent* e) override;

 private:
  // The field was told that it has the keyboard, and not yet that it lost
  // it.
  bool editing_ = false;
  // The keyboard went elsewhere without telling the field: it is told here.
  void endEditingIfLeft();
  void restyle();
  BorderStyle border_ = BorderStyle::RoundedRect;
  QColor text_ = QColor(74, 90, 106);
  QColor bg_ = QColor(255, 255, 255);
  std::function<bool(TextField*)> shouldReturn_;
};
