#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// Watches whether a shown view is entirely covered by opaque views of its own
// window (a pane pushed or presented over it) and tells when that changes:
// covered once nothing of it can be seen, uncovered as soon as any part of it
// shows again (a covering pane moves, shrinks, fades or goes).
//
// It looks at the views above the watched view and above each view around it:
// their showing, hiding, moving, resizing, raising and repainting (a fade), and
// views added to or taken from those around it.
class CoverWatch : public QObject {
 public:
  CoverWatch(QWidget* view, std::function<void(bool covered)> changed);
  ~CoverWatch() override;

  // While the view is shown; stopping forgets any cover.
  void start();
  void stop();
  bool isCovered() const { return covered_; }

  // Whether opaque views of the window lie over every pixel of view (a view
  // clipped away entirely by those around it counts as covered too).
  static bool isCoveredByOpaqueViews(const QWidget* view);
  // A view that paints every pixel of its rectangle itself (its background
  // fully opaque, not faded, no rounded corners).
  static bool isOpaque(const QWidget* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void checkSoon();
  void check();
  void watchAround();
  void unwatch();
  QWidget* view_;
  std::function<void(bool)> changed_;
  QList<QPointer<QWidget>> watched_;
  bool running_ = false;
  bool pending_ = false;
  bool covered_ = false;
};
