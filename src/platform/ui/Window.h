#pragma once
#include <QPointer>
#include <QWidget>

class ViewController;

// The app's window: a 1024 x 768 point root area in which every screen is laid
// out by frames. The whole layout scales by one factor chosen at start
// (applyScaleFactor: "--scale F" or WENLO_SCALE, else 1); when the window is
// larger than the scaled root it stays centred with its aspect ratio, the
// margins filled with the window colour.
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

  // The window most recently made (null when none).
  static Window* current();
  // Where a view presented over the whole window goes for a view in it: the
  // root area of its Window, or the top-level widget it lies in.
  static QWidget* hostFor(QWidget* anyView);

  // Call before the QApplication is made: sets the scale of the whole layout
  // from "--scale F" in argv or the environment variable WENLO_SCALE (1 to 4).
  static void applyScaleFactor(int argc, char** argv);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QWidget* root_ = nullptr;
  QPointer<ViewController> rootVC_;
};
