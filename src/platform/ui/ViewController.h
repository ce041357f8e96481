#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class NavigationController;

// The title bar items a controller shows when it sits in a navigation controller.
struct NavigationItem {
  QString title;
  QPointer<QWidget> titleView;
  QPointer<QWidget> leftBarButtonItem;
  QPointer<QWidget> rightBarButtonItem;
  bool hidesBackButton = false;
};

// A screen's controller. Its view is made on first use (loadView(), then
// viewDidLoad()); containers tell it when the view will and did appear and
// disappear, and it passes these on to its child controllers. It presents other
// controllers modally over the whole window.
//
// A controller owns its view. Containers take ownership of controllers that
// have no QObject parent when they are pushed or added.
class ViewController : public QObject {
  Q_OBJECT
 public:
  enum class TransitionStyle { CoverVertical, CrossDissolve, None };
  enum class PresentationStyle { FullScreen, OverFullScreen };
  // Orientation masks of the tablet: landscape left and right = 24.
  enum Orientation { Portrait = 2, PortraitUpsideDown = 4, LandscapeLeft = 16, LandscapeRight = 8 };

  explicit ViewController(QObject* parent = nullptr);
  ~ViewController() override;

  QWidget* view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(QWidget* view);

  QString title() const { return navigationItem_.title; }
  void setTitle(const QString& t);
  NavigationItem& navigationItem() { return navigationItem_; }

  // --- containment ---------------------------------------------------------
  ViewController* parentViewController() const { return parent_; }
  QList<ViewController*> childViewControllers() const;
  void addChildViewController(ViewController* child);
  void removeFromParentViewController();
  NavigationController* navigationController() const;

  // --- modal presentation over the whole window ------------------------------
  void setModalTransitionStyle(TransitionStyle s) { transition_ = s; }
  TransitionStyle modalTransitionStyle() const { return transition_; }
  void setModalPresentationStyle(PresentationStyle s) { presentation_ = s; }
  PresentationStyle modalPresentationStyle() const { return presentation_; }
  void presentViewController(ViewController* vc, bool animated, std::function<void()> completion = {});
  // Dismisses what this controller presents, or this controller when it is presented.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const { return presented_; }
  ViewController* presentingViewController() const { return presenting_; }

  // --- orientation answers (landscape only) ------------------------------------
  virtual bool shouldAutorotate() const { return true; }
  virtual int supportedInterfaceOrientations() const { return LandscapeLeft | LandscapeRight; }
  virtual bool shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == LandscapeLeft || orientation == LandscapeRight;
  }

  // --- appearance, driven by containers ------------------------------------------
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  bool isAppearing() const { return appearState_ == AppearState::Appearing || appearState_ == AppearState::Appeared; }
  bool isVisible() const { return appearState_ == AppearState::Appeared; }

 protected:
  // Makes the view (default: a plain white 1024 x 768 view).
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated) {}
  virtual void viewDidAppear(bool animated) {}
  virtual void viewWillDisappear(bool animated) {}
  virtual void viewDidDisappear(bool animated) {}
  virtual void willMoveToParentViewController(ViewController* parent) {}
  virtual void didMoveToParentViewController(ViewController* parent) {}

 private:
  enum class AppearState { Disappeared, Appearing, Appeared, Disappearing };
  friend class NavigationController;
  QPointer<QWidget> view_;
  bool loading_ = false;
  NavigationItem navigationItem_;
  QPointer<ViewController> parent_;
  QList<QPointer<ViewController>> children_;
  QPointer<ViewController> presented_;
  QPointer<ViewController> presenting_;
  TransitionStyle transition_ = TransitionStyle::CoverVertical;
  PresentationStyle presentation_ = PresentationStyle::FullScreen;
  AppearState appearState_ = AppearState::Disappeared;
};
