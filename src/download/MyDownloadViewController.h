#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class Button;
class DownloadedListController;
class DownloadingListController;
class ImageView;
class View;

// My downloads: a head with the tabs "已下载(n)" and "下载中(n)" (a red dot
// beside the latter while any task is registered) over a body that holds the
// downloaded pane and, from the first switch to its tab, the downloading
// list. A new pane is pushed on the mine stack for every tap on the shortcut.
class MyDownloadViewController : public ViewController {
  Q_OBJECT
 public:
  explicit MyDownloadViewController(QObject* parent = nullptr);
  ~MyDownloadViewController() override;

  QPointer<View> downloadBodyView;
  QPointer<DownloadedListController> downloadedVC;
  QPointer<DownloadingListController> downloadingVC;
  QPointer<Button> downloaded;
  QPointer<Button> downloading;
  QPointer<ImageView> downloadingRedPoint;

  void toDownloadedView();
  void toDownloadingView();
  void updateDownloadButtons();
  void updateDownloadedButton();
  void updateDownloadingButton();
  void reloadDownloadView();
  void initDownloadView();
  void removeObservers();
  void unloadViews();

  // The tab titles for a count.
  static QString downloadedTitle(qint64 count);
  static QString downloadingTitle(qint64 count);

 protected:
  void loadView() override;

 private:
  void embed(ViewController* pane);
};
