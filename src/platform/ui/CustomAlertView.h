#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "platform/ui/OverlayView.h"

class Button;

// A custom alert: a white box in the middle of the dimmed window holding a
// container view of the owner's making above a row of buttons. A tap on a
// button runs onButtonTouchUpInside with the alert and the button's index;
// a tap anywhere else (the dimmed background or the content) runs
// onTapOutside. The owner closes the alert with close().
class CustomAlertView : public OverlayView {
  Q_OBJECT
 public:
  explicit CustomAlertView(QWidget* parent = nullptr);

  // The alert takes ownership of the view.
  void setContainerView(QWidget* view);
  QWidget* containerView() const { return container_; }
  void setButtonTitles(const QStringList& titles);
  QStringList buttonTitles() const { return titles_; }
  Button* buttonAtIndex(int index) const { return buttons_.value(index); }
  // The box tilts a little with the device on the tablet; nothing moves here.
  void setUseMotionEffects(bool on) { motion_ = on; }
  bool useMotionEffects() const { return motion_; }

  // Over the current window, or over the given view only.
  void show(QWidget* over = nullptr);
  void close();

  std::function<void(CustomAlertView*, int buttonIndex)> onButtonTouchUpInside;
  std::function<void(CustomAlertView*)> onTapOutside;

  // The custom alerts on screen now (tests).
  static QList<CustomAlertView*> visibleAlerts();

 protected:
  void layoutBox() override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  View* box_ = nullptr;
  QPointer<QWidget> container_;
  QStringList titles_;
  QList<Button*> buttons_;
  bool motion_ = false;
  bool closed_ = false;
};
