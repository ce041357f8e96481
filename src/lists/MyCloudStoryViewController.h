#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class Button;
class CloudStoryListController;
class View;

// The bought-stories page of the mine stack: a head picture with the sync
// button over the embedded list of bought stories.
class MyCloudStoryViewController : public ViewController {
  Q_OBJECT
 public:
  // initWithType: the list type (-11 from the mine tab's shortcut).
  explicit MyCloudStoryViewController(qint64 type, QObject* parent = nullptr);
  ~MyCloudStoryViewController() override;

  // The sync button: posts "SceneSynButtonClick".
  void synSceneView(Button* sender);

  qint64 alisttype = 0;
  QPointer<View> myCloudStoryHeadView;
  QPointer<View> myCloudStoryBodyView;
  QPointer<Button> synBtn;
  QPointer<CloudStoryListController> myCloudStoryListVC;

 protected:
  void loadView() override;
};
