/*
 * Shows a dimmed full-screen chooser with two buttons on a centred panel. Each button dismisses
 * the chooser and posts its own notification, so the screen that creates the scene is not known
 * here. A tap beside the panel and the Escape key both go through touchBeganAt, which closes
 * without posting anything.
 */
#include "lists/addSceneViewController.h"

#include <QPainterPath>
#include <QRegion>

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"

namespace {
// Centred on the 1024 by 768 view: 299 + 426 + 299 = 1024 and 223 + 322 + 223 = 768.
const QRectF kNewScenePanel(299, 223, 426, 322);
}  // namespace

addSceneViewController::addSceneViewController(QObject* parent) : ViewController(parent) {
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
  setModalTransitionStyle(TransitionStyle::CrossDissolve);
}

void addSceneViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("addSceneView"));
  v->setBackgroundColor(UIColor::grey(0, 0.5));

  auto* panel = new View(kNewScenePanel, v);
  panel->setObjectName(QStringLiteral("showView"));
  panel->setCornerRadius(13);
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kNewScenePanel.width(), kNewScenePanel.height()), 13, 13);
  // A corner radius on the panel does not clip its child widgets. The mask cuts the tiled
  // background and the buttons to the same rounded shape.
  panel->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
  auto* bg = new ImageView(QRectF(0, 0, kNewScenePanel.width(), kNewScenePanel.height()), panel);
  bg->setContentMode(ImageView::ContentMode::Tile);
  bg->setImage(UIImage::named(QStringLiteral("addSceneAlertBg")));
  showView = panel;

  nomalSceneBtn = new Button(QRectF(0, 63.5, 426, 129), panel);
  nomalSceneBtn->setObjectName(QStringLiteral("addNomalSceneBtn"));
  nomalSceneBtn->setBackgroundImage(UIImage::named(QStringLiteral("addNomalSceneBtnBg")));
  nomalSceneBtn->addTarget(this, [this](Button* b) { addNomalSceneAction(b); });
  // Ends flush with the panel: 193 + 129 = 322.
  customSceneBtn = new Button(QRectF(0, 193, 426, 129), panel);
  customSceneBtn->setObjectName(QStringLiteral("addCustomSceneBtn"));
  customSceneBtn->setBackgroundImage(UIImage::named(QStringLiteral("addCustomSceneBtnBg")));
  customSceneBtn->addTarget(this, [this](Button* b) { addCustomSceneAction(b); });

  QPointer<addSceneViewController> self(this);
  addGestureRecognizer(v, new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->touchBeganAt(r->locationInView());
  }));
  // Escape closes the chooser as a tap beside its panel does.
  EscapeKey::setAction(v, [self] {
    // The panel starts at 299, 223, so this point lies outside it and takes the closing path.
    if (self) self->touchBeganAt(QPointF(-1, -1));
  });
  setView(v);
}

void addSceneViewController::addNomalSceneAction(Button*) {
  dismissViewControllerAnimated(true);
  NotificationCenter::defaultCenter().post(Notifications::addNomalScene);
}

void addSceneViewController::addCustomSceneAction(Button*) {
  dismissViewControllerAnimated(true);
  NotificationCenter::defaultCenter().post(Notifications::addCustomScene);
}

// The point has to be in the coordinates of the full view, since geometry() is relative to the
// panel's parent.
void addSceneViewController::touchBeganAt(const QPointF& point) {
  if (!showView) return;
  const QRectF panel = QRectF(showView->geometry());
  // The comparisons are strict, so the edge counts as outside: x 299 closes the chooser, while 300
  // can be inside.
  if (point.x() > panel.left() && point.x() < panel.right() && point.y() > panel.top() && point.y() < panel.bottom())
    return;
  if (auto* v = qobject_cast<View*>(view())) v->setBackgroundColor(UIColor::clear());
  dismissViewControllerAnimated(true);
}
