#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QWidget;

// Moves a recogniser (an event filter parented to its view) from the view it
// watches now to view (null: to none). Shared by every recogniser.
void attachGestureRecognizer(QObject* recognizer, QPointer<QWidget>& current, QWidget* view);

// A tap recogniser attached to a view: a press and a release close together
// (and, with numberOfTapsRequired > 1, repeated quickly) runs the action with
// the recogniser. A drag cancels the tap. The recogniser belongs to the view it
// is attached to.
class TapGestureRecognizer : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<void(TapGestureRecognizer*)>;
  explicit TapGestureRecognizer(Action action = {}, QObject* parent = nullptr);

  void setAction(Action a) { action_ = std::move(a); }
  void setNumberOfTapsRequired(int n) { tapsRequired_ = qMax(1, n); }
  int numberOfTapsRequired() const { return tapsRequired_; }
  // Asked before each touch; answering false lets the touch pass unrecognised.
  void setShouldReceiveTouch(std::function<bool(TapGestureRecognizer*)> fn) { shouldReceive_ = std::move(fn); }
  void setEnabled(bool on) { enabled_ = on; }

  // Attaches to the view (a recogniser serves one view at a time).
  void attachTo(QWidget* view);
  QWidget* view() const { return view_; }
  QPointF locationInView() const { return location_; }

  // Runs the action as a recognised tap would (tests, accessibility).
  void fire();

 signals:
  void recognized();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Action action_;
  std::function<bool(TapGestureRecognizer*)> shouldReceive_;
  QPointer<QWidget> view_;
  QPointF pressPos_;
  QPointF location_;
  bool tracking_ = false;
  bool enabled_ = true;
  int tapsRequired_ = 1;
  int tapCount_ = 0;
  qint64 lastTapMs_ = 0;
};

// Attaches a recogniser to a view (the view takes it over).
void addGestureRecognizer(QWidget* view, TapGestureRecognizer* recognizer);
