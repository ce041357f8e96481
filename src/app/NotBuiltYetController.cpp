/*
 * Builds a pane with a picture, a name and a notice stacked around the middle of the given frame,
 * and closes it on a tap when it was presented. The constructor stores the name and frame;
 * loadView() later lays the widgets out from them.
 */
#include "app/NotBuiltYetController.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

NotBuiltYetController::NotBuiltYetController(const QString& name, const QRect& frame, QObject* parent)
    : ViewController(parent), name_(name), frame_(frame) {
  setTitle(name);
}

QString NotBuiltYetController::notice() { return QStringLiteral("这里还在建设中，暂未开放"); }

void NotBuiltYetController::loadView() {
  auto* v = new View(QRectF(frame_));
  v->setObjectName(QStringLiteral("notBuiltYetPane"));
  v->setBackgroundColor(UIImage::paletteColor(QStringLiteral("skyLight")));
  const int w = frame_.width(), h = frame_.height();
  // With the default 1024 by 624 frame the picture lands at x = (1024 - 300) / 2 = 362 and y = 312
  // - 150 = 162. The labels span the full width, so centring their text is enough.
  auto* picture = new ImageView(QRectF((w - 300) / 2.0, h / 2.0 - 150, 300, 200), v);
  picture->setImage(UIImage::named(QStringLiteral("notBuiltYet")));
  auto* title = new Label(QRectF(0, h / 2.0 + 40, w, 30), v);
  title->setObjectName(QStringLiteral("paneName"));
  title->setText(name_);
  title->setFont(UIFont::boldSystemFont(20));
  title->setTextColor(UIImage::paletteColor(QStringLiteral("ink")));
  title->setTextAlignment(Qt::AlignHCenter);
  auto* text = new Label(QRectF(0, h / 2.0 + 74, w, 24), v);
  text->setObjectName(QStringLiteral("notice"));
  text->setText(notice());
  text->setFont(UIFont::systemFont(15));
  text->setTextColor(UIImage::paletteColor(QStringLiteral("greyDark")));
  text->setTextAlignment(Qt::AlignHCenter);
  // The hint to tap appears from a height of 768 up, so the default height of 624 goes without it.
  // The recognizer below is added in either case.
  if (frame_.height() >= 768) {
    auto* hint = new Label(QRectF(0, h / 2.0 + 104, w, 22), v);
    hint->setText(QStringLiteral("轻点任意处返回"));
    hint->setFont(UIFont::systemFont(13));
    hint->setTextColor(UIImage::paletteColor(QStringLiteral("grey")));
    hint->setTextAlignment(Qt::AlignHCenter);
  }
  // Presented over the window, a tap anywhere closes it again.
  QPointer<NotBuiltYetController> self(this);
  // The guard makes a tap do nothing once the controller is gone. When neither the pane nor its
  // navigation controller was presented, the tap is ignored too.
  addGestureRecognizer(v, new TapGestureRecognizer([self](TapGestureRecognizer*) {
    if (!self) return;
    if (self->presentingViewController()) {
      self->dismissViewControllerAnimated(true);
    } else if (NavigationController* nav = self->navigationController(); nav && nav->presentingViewController()) {
      // Presented inside a navigation controller of its own: that one goes.
      nav->dismissViewControllerAnimated(true);
    }
  }));
  setView(v);
}
