#pragma once
#include <QPixmap>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class Label;

// The title bar of a navigation controller: background picture (or colour),
// the top controller's title or title view, and its left and right items.
class NavigationBar : public View {
  Q_OBJECT
 public:
  static constexpr int kHeight = 44;
  explicit NavigationBar(QWidget* parent = nullptr);
  void setBackgroundImage(const QPixmap& pm);
  // The picture every new bar starts with (the look-and-feel sets it once).
  static void setDefaultBackgroundImage(const QPixmap& pm);
  void showItem(const NavigationItem& item, bool canGoBack);
  Label* titleLabel() const { return title_; }

 signals:
  void backTapped();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPixmap bg_;
  Label* title_ = nullptr;
  QPointer<QWidget> left_, right_, titleView_;
  class Button* back_ = nullptr;
};

// A stack of controllers, the top one's view filling the area below the
// (optionally hidden) bar; push slides in from the right, pop slides out.
class NavigationController : public ViewController {
  Q_OBJECT
 public:
  explicit NavigationController(ViewController* root = nullptr, QObject* parent = nullptr);

  void pushViewController(ViewController* vc, bool animated);
  ViewController* popViewControllerAnimated(bool animated);  // the popped one (deleted later when owned)
  void popToRootViewControllerAnimated(bool animated);
  void popToViewController(ViewController* vc, bool animated);
  void setViewControllers(const QList<ViewController*>& vcs, bool animated = false);
  QList<ViewController*> viewControllers() const;
  ViewController* topViewController() const;
  ViewController* visibleViewController() const;

  void setNavigationBarHidden(bool hidden, bool animated = false);
  bool isNavigationBarHidden() const { return barHidden_; }
  NavigationBar* navigationBar();

 protected:
  void loadView() override;

 private:
  QRect contentRect() const;
  void transition(ViewController* from, ViewController* to, bool push, bool animated,
                  QList<ViewController*> removed);
  QList<QPointer<ViewController>> stack_;
  NavigationBar* bar_ = nullptr;
  bool barHidden_ = false;
};
