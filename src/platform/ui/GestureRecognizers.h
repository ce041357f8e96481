#pragma once
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWidget;

// A press held still for minimumPressDuration seconds on a view runs the
// action once (state Began); the release after it ends the gesture.
class LongPressGestureRecognizer : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<void(LongPressGestureRecognizer*)>;
  explicit LongPressGestureRecognizer(Action action = {}, QObject* parent = nullptr);
  void setMinimumPressDuration(double seconds) { duration_ = seconds; }
  void attachTo(QWidget* view);
  QWidget* view() const { return view_; }
  QPointF locationInView() const { return pos_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Action action_;
  QPointer<QWidget> view_;
  QTimer timer_;
  QPointF pos_;
  double duration_ = 0.5;
  bool fired_ = false;
};

// A quick stroke in one direction on a view runs the action.
class SwipeGestureRecognizer : public QObject {
  Q_OBJECT
 public:
  enum class Direction { Right, Left, Up, Down };
  using Action = std::function<void(SwipeGestureRecognizer*)>;
  explicit SwipeGestureRecognizer(Direction direction, Action action = {}, QObject* parent = nullptr);
  void attachTo(QWidget* view);
  Direction direction() const { return direction_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Direction direction_;
  Action action_;
  QPointer<QWidget> view_;
  QPointF start_;
  qint64 startMs_ = 0;
  bool tracking_ = false;
};
