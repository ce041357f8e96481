/*
 * Builds a full-screen page around one date and, when it is left, writes that date to the user
 * defaults and brings up the home screen. The title of babyAgeBtn is the only place the chosen
 * date lives: the picker starts from it and writes back to it, and startUse() reads it. Both the
 * confirm and the skip button end in startUse(), which swaps the navigation stack, asks for the
 * audio scenes and then announces the new birthday.
 */
#include "account/AgeFilterController.h"

#include "account/DatePickerViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

AgeFilterController::AgeFilterController(QObject* parent) : ViewController(parent) {}

QString AgeFilterController::NSDateToNSString(const QDate& date) {
  return DatePickerViewController::NSDateToNSString(date);
}

Label* AgeFilterController::createLablewithText(const QString& text, const QRectF& frame) {
  auto* label = new Label(frame);
  label->setText(text);
  label->setFont(UIFont::systemFont(12));
  label->setTextAlignment(Qt::AlignCenter);
  label->setBackgroundColor(UIColor::clear());
  label->setTextColor(UIColor::rgb255(183, 186, 186));
  return label;
}

void AgeFilterController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("ageFilterPage"));
  v->setBackgroundColor(UIColor::white());

  auto* background = new ImageView(QRectF(0, 0, 1024, 768), v);
  background->setImage(UIImage::named(QStringLiteral("ageRegView_background")));
  auto* head = new ImageView(QRectF(353, 100, 317, 257), background);
  head->setImage(UIImage::named(QStringLiteral("ageRegView_head")));

  const QColor edge = UIColor::rgb255(70, 208, 214);
  babyAgeBtn = new Button(QRectF(337, 377, 350, 75), v);
  babyAgeBtn->setObjectName(QStringLiteral("babyAgeBtn"));
  babyAgeBtn->setImage(UIImage::named(QStringLiteral("ageRegView_calendar")));
  babyAgeBtn->setTitleEdgeInsets(QMargins(16, 0, 0, 0));
  babyAgeBtn->setBackgroundColor(UIColor::white());
  // A date is there from the start, so leaving the page without opening the picker still stores a
  // valid birthday.
  babyAgeBtn->setTitle(QivConfigUtil::fourYearsAgoDate());
  babyAgeBtn->setTitleColor(UIColor::black());
  babyAgeBtn->setTitleFont(UIFont::systemFont(28));
  babyAgeBtn->setBorder(1, edge);
  babyAgeBtn->addTarget(this, [this](Button* b) { changeAge(b); });

  okButton = new Button(QRectF(337, 485, 350, 75), v);
  okButton->setObjectName(QStringLiteral("okButton"));
  okButton->setBackgroundImage(UIImage::named(QStringLiteral("ageRegView_okBtn")));
  okButton->setBorder(1, edge);
  okButton->addTarget(this, [this](Button*) { startUse(); });

  skipButton = new Button(QRectF(427, 683, 170, 30), v);
  skipButton->setObjectName(QStringLiteral("skipButton"));
  skipButton->setTitle(QStringLiteral("稍后登记，跳过"));
  skipButton->setTitleFont(UIFont::systemFont(20));
  // Left -17 and right 17 cancel out: the title moves 17 to the left and keeps its width. The
  // image's left inset of 150 in a button 170 wide puts the arrow behind the text.
  skipButton->setTitleEdgeInsets(QMargins(-17, 0, 17, 0));
  skipButton->setImage(UIImage::named(QStringLiteral("ageFilter_jump")));
  skipButton->setImageEdgeInsets(QMargins(150, 0, 0, 0));
  skipButton->setTitleColor(UIColor::rgb255(25, 184, 191));
  skipButton->setTitleColor(UIColor::rgbF(0, 0.37, 0.36), Button::Highlighted);
  skipButton->addTarget(this, [this](Button*) { startUse(); });

  Label* first = createLablewithText(QStringLiteral("您还可以在个人中心修改设置宝贝的年龄"), QRectF(0, 715, 1024, 15));
  View::addSubviewTo(v, first);
  Label* second = createLablewithText(QStringLiteral("该消息不会泄露给第三方"), QRectF(0, 730, 1024, 15));
  View::addSubviewTo(v, second);
  // Enter and Return press the confirm button. The page is the first
  // screen: Escape has nothing to close on it.
  QPointer<Button> ok(okButton);
  // The action belongs to the view and holds the button weakly, so a key press after the button
  // has gone does nothing. It sends the button's own touch event and so takes the same path as a
  // tap.
  EscapeKey::setDefaultAction(v, [ok] {
    if (ok && ok->isEnabled()) ok->sendActionsForEvent(Button::Event::TouchUpInside);
  });
  setView(v);
}

void AgeFilterController::viewWillAppear(bool) {
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

void AgeFilterController::viewWillDisappear(bool) {
  // Undoes viewWillAppear(), since the bar belongs to the navigation controller and would
  // otherwise stay hidden for the screens that follow.
  if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void AgeFilterController::changeAge(Button* sender) {
  if (!sender) return;
  // The picker answers later, when the page or its button may be gone; both are checked before the
  // title is set.
  QPointer<AgeFilterController> self(this);
  // The popover is anchored to the button's frame and opens at the date the title shows. The
  // members popover and datePickerVC are handed over so that unloadViews() can close what was
  // opened.
  DatePickerViewController::present(sender->currentTitle(), sender->geometry(), view(),
                                    int(Popover::ArrowDirection::Any), popover, datePickerVC,
                                    [self](const QDate& date) {
                                      if (self && self->babyAgeBtn)
                                        self->babyAgeBtn->setTitle(NSDateToNSString(date));
                                    });
}

void AgeFilterController::startUse() {
  UserDefaults& defaults = UserDefaults::standard();
  // From here on the first launch counts as over, whichever button was pressed.
  defaults.setBool(false, QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  defaults.synchronize();
  // After unloadViews() the button pointer is null; the same default that loadView() shows is
  // stored then.
  const QString birthday = babyAgeBtn ? babyAgeBtn->titleForState(Button::Normal) : QivConfigUtil::fourYearsAgoDate();
  defaults.setString(birthday, QString::fromLatin1(QivConfigUtil::kKidBirthday));
  AppDelegate* app = AppDelegate::shared();
  // The root screen takes the page's place first: the scene overlay goes
  // over it, and the mine pane has its view when the scenes arrive.
  if (app && app->mainController && app->homeVC) app->mainController->setViewControllers({app->homeVC}, true);
  if (app && app->bodyVC) app->bodyVC->sendGetAudioScenesApi();
  // Comes after the birthday is stored, so that an observer that reads the defaults finds the new
  // date.
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
}

void AgeFilterController::unloadViews() {
  // The popover is dismissed while its pointer is still set; clearing first would leave it on the
  // screen with nothing to reach it by.
  if (popover) popover->dismissPopoverAnimated(false);
  popover.clear();
  datePickerVC.clear();
  babyAgeBtn.clear();
}
