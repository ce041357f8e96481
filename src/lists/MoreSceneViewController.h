#pragma once
#include <QList>
#include <QPointer>
#include <QSet>

#include "model/Scene.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class ScrollViewDelay;
class View;

// The pane in which the user picks standard scenes for the scene shelf: the
// server's scenes of every age in a grid of five a row, each with its age
// label; scenes already stored carry a chosen-before mark and cannot be
// checked. OK appends the checked scenes to the shelf and stores them;
// cancel adds nothing. Either way the mine stack pops to its root.
class MoreSceneViewController : public ViewController,
                                public XmlRpcConnectionDelegate,
                                public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  explicit MoreSceneViewController(QObject* parent = nullptr);

  QList<ScenePtr> sceneArray;  // offered, in the server's order
  QSet<int> sceneIndexSet;     // indexes of the checked scenes
  qint64 sceneCount = 0;       // scenes that can be checked
  QPointer<View> floatView;
  QPointer<Button> selectAllBtn;
  QPointer<Button> cancelAllBtn;
  QPointer<Button> addAllBtn;
  QPointer<ScrollViewDelay> moreSceneView;
  QPointer<ErrorPageView> errorPage;

  void sendGetAudioScenesApi();
  void dressMoreSceneView();
  void checkBoxAction(Button* sender);
  void selectTheScene(Button* sender);
  void selectAllScene(Button* sender);
  void addAllBtnClick(Button* sender);
  void cancelAllBtnClick(Button* sender);
  // "%@岁+" up to 16, else "%@-%@岁"; a from-age of -1 reads "胎宝宝".
  static QString ageLabelText(const QString& ageFrom, const QString& ageTo);
  // The check box of scene i (null for a stored scene).
  Button* checkBoxAt(int index) const;

  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
  void viewWillDisappear(bool animated) override;

 private:
  void reloadMoreSceneView();
  void dressFloatView();
  void popToRoot();
};
