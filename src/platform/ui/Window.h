#pragma once
#include <QPointer>
#include <QWidget>
#include <functional>

class ViewController;

// The app's window: a 1024 x 768 point root area in which every screen is laid
// out by frames.
//
// A window made after the app's start chose a scale (applyScaleFactor) shows
// the root area on a stage that scales it as a whole to fit the window as the
// window is resized, keeping its aspect ratio: the root stays centred, the
// margins filled with the window colour. Presses, the wheel and keys reach the
// views in points; text and drawings are drawn at the window's pixels. Its
// first size is the start scale times 1024 x 768, smaller when the screen is.
// At exactly 1024 x 768 the window draws its first frame with the root area
// in place, unscaled, and puts it on the stage after that frame (or as soon
// as the window takes another size).
// Other windows (tests, tools) hold the root area as it is, centred.
class Window : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;

  explicit Window(QWidget* parent = nullptr);
  ~Window() override;

  // The 1024 x 768 area that holds the root controller's view and presented views.
  QWidget* rootView() const { return root_; }
  void setRootViewController(ViewController* vc);
  ViewController* rootViewController() const;
  // Shows the window and tells the root controller that its view appeared.
  void makeKeyAndVisible();
  // Runs task once the root area has been drawn for the first time (its first
  // frame is out), or after fallbackMs when it is not drawn by then (a window
  // that is never exposed). Runs at most once; not after the window is gone.
  void afterFirstFrame(std::function<void()> task, int fallbackMs = 500);
  // Paints vc's view once as it will be painted as the root controller's,
  // into a picture nobody sees: what its first frame would do the first time
  // (drawing its pictures, loading its fonts and glyphs) is done then, and
  // that frame only draws what is ready. Nothing for the root controller's.
  void prepareToShow(ViewController* vc);

  // The window most recently made (null when none).
  static Window* current();
  // Where a view presented over the whole window goes for a view in it: the
  // root area of its Window, or the top-level widget it lies in.
  static QWidget* hostFor(QWidget* anyView);

  // The app's start: the start scale of the whole layout from "--scale F" in
  // argv or the environment variable WENLO_SCALE (0.25 to 4, else 1). Windows
  // made afterwards scale their layout to fit.
  static void applyScaleFactor(int argc, char** argv);
  // The same with a scale; 0 makes windows made afterwards unscaled again.
  static void setStartScale(qreal scale);
  // Window pixels per point of the layout (1 for an unscaled window).
  qreal layoutScale() const { return scale_; }
  // Pixels per point at which a view of the layout is drawn on the screen.
  static qreal pixelScaleOf(const QWidget* view);
  // The same for a window made now, at its first size on the primary screen:
  // pictures of the first screen can be prepared at it before the window is.
  static qreal firstPixelScale();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The area every screen lives in, at the layout's size, in parent (the
  // window itself, or none for the stage).
  void makeRootArea(QWidget* parent);
  void makeStage();
  void fitStage();
  QWidget* root_ = nullptr;
  class QGraphicsView* stage_ = nullptr;
  bool stageLater_ = false;  // the stage is made after the first frame
  qreal scale_ = 1.0;
  QPointer<ViewController> rootVC_;
  QPointer<QWidget> preparing_;  // the view prepareToShow is painting
};
