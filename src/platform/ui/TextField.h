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
  void resignFirstResponder() { clearFocus(); }
  void becomeFirstResponder() { setFocus(Qt::OtherFocusReason); }

 private:
  void restyle();
  BorderStyle border_ = BorderStyle::RoundedRect;
  QColor text_ = QColor(74, 90, 106);
  QColor bg_ = QColor(255, 255, 255);
  std::function<bool(TextField*)> shouldReturn_;
};
