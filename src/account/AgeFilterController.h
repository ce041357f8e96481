#pragma once
#include <QPointer>
#include <QString>

#include "platform/ui/ViewController.h"

class Button;
class DatePickerViewController;
class Label;
class Popover;

// The page that greets the very first start: it asks for the child's birthday
// so that the root pane can offer the scenes for the child's age at once. Both
// of its buttons store the date shown, end the first launch and leave the root
// screen alone on the navigation stack. Nothing goes to the server from here.
class AgeFilterController : public ViewController {
  Q_OBJECT
 public:
  explicit AgeFilterController(QObject* parent = nullptr);

  QPointer<Button> babyAgeBtn;  // its title is the birthday "yyyy-MM-dd"
  QPointer<Button> okButton;
  QPointer<Button> skipButton;
  QPointer<DatePickerViewController> datePickerVC;
  QPointer<Popover> popover;

  void changeAge(Button* sender);
  void startUse();
  static QString NSDateToNSString(const QDate& date);
  Label* createLablewithText(const QString& text, const QRectF& frame);
  void unloadViews();

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
};
