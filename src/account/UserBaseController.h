#pragma once
#include <QPointer>
#include <QString>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class Button;
class ImageView;
class Label;

// The common base of the account screens that float over the app as a dialog:
// a dim 1024 x 768 backdrop that swallows touches and one rounded panel with a
// header (title, an empty title picture slot, close button). Subclasses add
// their content to showView below the header after calling viewDidLoad().
class UserBaseController : public ViewController {
  Q_OBJECT
 public:
  explicit UserBaseController(QObject* parent = nullptr);

  QPointer<View> showView;
  QPointer<Button> closeBtn;
  QPointer<Label> titleLabel;
  QPointer<ImageView> titleView;

  void setNavTitle(const QString& title);
  // Closes the whole dialog, whichever of its screens is on top.
  virtual void dismissView();

  int supportedInterfaceOrientations() const override { return LandscapeLeft | LandscapeRight; }

  // The dialog (a navigation controller, or the screen itself) as presented.
  ViewController* presentedDialog();

 protected:
  void loadView() override;
  void viewDidLoad() override;
};
