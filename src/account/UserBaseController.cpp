/*
 * Builds the shell of a floating dialog: loadView makes the backdrop, and viewDidLoad puts the
 * panel, its header and the close button on it. The close button and Escape both lead to
 * dismissView, which subclasses may override. When the screen sits in a navigation controller,
 * that controller counts as the dialog, so closing removes the whole stack and not just the top
 * screen.
 */
#include "account/UserBaseController.h"

#include <QMouseEvent>

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "views/QivViewUtil.h"

namespace {
// The dim backdrop: touches that reach it are taken and do nothing.
class Backdrop : public View {
 public:
  Backdrop() : View(QRectF(0, 0, 1024, 768)) {}

 protected:
  // Accepting the event stops Qt from passing it on to the parent widget.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};
}  // namespace

UserBaseController::UserBaseController(QObject* parent) : ViewController(parent) {}

void UserBaseController::loadView() {
  auto* v = new Backdrop();
  v->setBackgroundColor(UIColor::grey(0, 0.5));
  setView(v);
}

void UserBaseController::viewDidLoad() {
  // The cast relies on loadView having set a View; an override that sets another kind of widget
  // breaks it.
  auto* root = static_cast<View*>(view());
  showView = new View(QRectF(292, 94, 440, 500), root);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setBackgroundColor(UIColor::rgb255(248, 248, 248));
  showView->setCornerRadius(15);

  auto* header = new View(QRectF(0, 0, 440, 64), showView);
  header->setObjectName(QStringLiteral("header"));
  header->setBackgroundColor(UIColor::white());
  // The panel's rounded corners clip the header's top.
  header->setCornerRadius(15);
  header->setRoundedCorners(View::TopLeftCorner | View::TopRightCorner);

  closeBtn = new Button(QRectF(440 - 10 - 46, 10, 46, 44), header);
  closeBtn->setObjectName(QStringLiteral("closeBtn"));
  closeBtn->setImage(UIImage::named(QStringLiteral("navigationBar_btn_close")));
  EscapeKey::tapsButton(closeBtn);
  closeBtn->addTarget(this, [this](Button*) { dismissView(); });
  closeBtn->raise();

  titleLabel = QivViewUtil::createNaviTitleView(QString());
  titleLabel->setParent(header);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setFrame(QRectF(70, 21, 300, 24));
  titleLabel->setTextAlignment(Qt::AlignHCenter);
  titleLabel->setTextColor(UIColor::rgb255(24, 201, 214));
  // Qt hides a widget when setParent moves it, so the title needs an explicit show.
  titleLabel->show();

  titleView = new ImageView(QRectF(189, 18, 62, 28), header);
  titleView->setObjectName(QStringLiteral("titleView"));

  auto* line = new Label(QRectF(0, 62, 440, 2), header);
  line->setBackgroundColor(UIColor::rgb255(138, 230, 236));
  // The title, picture and line were added after the button and would stack above it; raising it
  // again keeps it on top.
  closeBtn->raise();
  // The dialog's navigation controller lets the calling screen show through.
  if (NavigationController* nav = navigationController())
    if (auto* nv = qobject_cast<View*>(nav->view())) nv->setBackgroundColor(UIColor::clear());
}

void UserBaseController::setNavTitle(const QString& title) {
  // Loads the view if that has not happened yet, so titleLabel exists and a title set before the
  // dialog is shown is not lost.
  view();
  if (titleLabel) titleLabel->setText(title);
}

ViewController* UserBaseController::presentedDialog() {
  ViewController* dialog = this;
  if (NavigationController* nav = navigationController()) dialog = nav;
  return dialog;
}

// The presenter, when there is one, does the dismissing; otherwise the dialog is asked itself.
void UserBaseController::dismissView() {
  ViewController* dialog = presentedDialog();
  if (dialog->presentingViewController()) dialog->presentingViewController()->dismissViewControllerAnimated(true);
  else dialog->dismissViewControllerAnimated(true);
}
