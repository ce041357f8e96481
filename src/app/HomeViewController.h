#pragma once
#include <QPointer>
#include <QString>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"


// The root screen: the head bar (0, 0, 1024, 59), the body (0, 59, 1024,
// 624) with the mine tab's stacked panes and the other tabs' panes, and the
// foot (0, 683, 1024, 85) with the bottom play panel. Other screens present
// their modal screens from it.
class HomeViewController : public ViewController {
  Q_OBJECT
 public:
  explicit HomeViewController(QObject* parent = nullptr);

  QPointer<View> headView;
  QPointer<View> bodyView;
  QPointer<View> footView;

  // Shows the store page of an app: there is no in-app store page on this
  // platform, so the address opens in the external browser.
  void presentAppStoreForID(qint64 appId, QWidget* inView, QObject* delegate, const QString& url);

  int supportedInterfaceOrientations() const override { return LandscapeLeft | LandscapeRight; }
  bool shouldAutorotate() const override { return false; }
  bool prefersStatusBarHidden() const { return true; }

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void reloadHeadView();
  void reloadBodyView();
  void reloadFootView();
  void addMinePane();
};
