#pragma once
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

// The circle of the parental gate: a filled ellipse over its whole bounds.
class DrawRoundView : public View {
  Q_OBJECT
 public:
  explicit DrawRoundView(const QRectF& frame, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The parental gate: a small white box on a dimmed screen with a circle that
// must be held until its ring fills the box. Then the gate closes and runs
// its action once; a touch outside the box closes it without the action.
class SureParentsViewController : public ViewController {
  Q_OBJECT
 public:
  // The tick on which the gate is passed.
  static constexpr qint64 kPassRate = 41;
  static constexpr int kTickMs = 10;

  explicit SureParentsViewController(std::function<void()> callback, QObject* parent = nullptr);
  ~SureParentsViewController() override;

  // Runs once, after the gate has gone, when the parent passed it.
  std::function<void()> callback;
  qint64 rate = 0;
  bool isBiger = true;
  QPointer<QTimer> timer;
  QPointer<View> showView;
  QPointer<DrawRoundView> touchView;

  // The gate's touch handling; positions are in the gate's view.
  void touchesBegan(const QPointF& position);
  void touchesEnded();
  // One tick of the ring, and the decision after it.
  void roundAnimation();
  void check();
  // Whether the gate has been passed or closed (it is used once).
  bool isPassed() const { return passed_; }
  bool isClosed() const { return closed_; }

  int supportedInterfaceOrientations() const override { return LandscapeLeft | LandscapeRight; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void stopTimer();
  void leave(bool runCallback);
  bool passed_ = false;
  bool closed_ = false;
};
