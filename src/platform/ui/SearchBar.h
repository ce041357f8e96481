#pragma once
#include <functional>

#include "platform/ui/View.h"

class Button;
class TextField;

// A search field in a rounded bar: magnifier, placeholder, clear button and
// an optional cancel button. Tells its owner when the text changes, when
// Search is pressed, and when editing begins or is cancelled.
class SearchBar : public View {
  Q_OBJECT
 public:
  explicit SearchBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  QString text() const;
  void setText(const QString& t);
  void setPlaceholder(const QString& t);
  void setShowsCancelButton(bool on);
  // Escape taps the cancel button only while when() says there is a search
  // to end (a bar whose cancel button always shows); by default whenever it
  // shows.
  void setCancelAnswersEscapeWhile(std::function<bool()> when);
  TextField* textField() const { return field_; }
  void resignFirstResponder();
  void becomeFirstResponder();

  std::function<void(SearchBar*, const QString&)> onTextChanged;
  std::function<void(SearchBar*)> onSearchButtonClicked;
  std::function<void(SearchBar*)> onCancelButtonClicked;
  std::function<void(SearchBar*)> onBeginEditing;

 protected:
  void layoutSubviews() override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TextField* field_ = nullptr;
  Button* cancel_ = nullptr;
  bool showsCancel_ = false;
};
