#pragma once
#include <QPointF>
#include <QPointer>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class Button;

// The small chooser of the scene shelf's add tile: a dimmed full-screen layer
// with a panel of two big buttons. It does no work itself: a button closes it
// and posts "addNomalScene" (add a standard scene) or "addCustomScene" (make
// a custom one); a touch outside the panel closes it and posts nothing.
class addSceneViewController : public ViewController {
  Q_OBJECT
 public:
  explicit addSceneViewController(QObject* parent = nullptr);

  QPointer<View> showView;
  QPointer<Button> nomalSceneBtn;
  QPointer<Button> customSceneBtn;

  void addNomalSceneAction(Button* sender);
  void addCustomSceneAction(Button* sender);
  // A touch that begins at a point of the view: outside the panel it closes
  // the chooser.
  void touchBeganAt(const QPointF& point);

 protected:
  void loadView() override;
};
