#pragma once
#include <QStringList>
#include <functional>

#include "platform/ui/OverlayView.h"

class Button;

// A list of choices: from a rectangle in a view it shows as a small box with
// an arrow pointing at the rectangle, otherwise it rises from the bottom of the
// window. Indices: the destructive button first (when given), then the other
// titles, then the cancel button (shown only at the bottom). A touch outside
// answers the cancel index (or -1 without a cancel button).
class ActionSheet : public OverlayView {
  Q_OBJECT
 public:
  using ClickHandler = std::function<void(ActionSheet*, int buttonIndex)>;
  ActionSheet(const QString& title, const QString& cancelButtonTitle, const QString& destructiveButtonTitle,
              const QStringList& otherButtonTitles, QWidget* parent = nullptr);

  void setOnClicked(ClickHandler h) { onClicked_ = std::move(h); }
  int numberOfButtons() const { return titles_.size(); }
  QString buttonTitleAtIndex(int i) const { return titles_.value(i); }
  int cancelButtonIndex() const { return cancelIndex_; }
  int destructiveButtonIndex() const { return destructive_ ? 0 : -1; }

  void showFromRect(const QRect& rect, QWidget* inView, bool animated);
  void showInView(QWidget* view);
  void dismissWithClickedButtonIndex(int index, bool animated);

 protected:
  void layoutBox() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  QString title_;
  QStringList titles_;
  int cancelIndex_ = -1;
  bool destructive_ = false;
  ClickHandler onClicked_;
  bool answered_ = false;
  View* box_ = nullptr;
  QList<Button*> buttons_;
  QRect anchor_;  // in overlay coordinates; empty = from the bottom
  bool fromBottom_ = true;
};
