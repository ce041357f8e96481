// Screens of the personal centre and the child's profile: the first-launch
// age page, the centre on each tab (logged in and out), the child info pane in
// both modes, the profile form in both styles, the birthday picker and the
// phone binding, filled by the stand-in server.
#include <QTemporaryDir>
#include <memory>

#include "CoreMethods.h"
#include "accounts/SandboxAccounts.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "SandboxServer.h"
#include "account/AgeFilterController.h"
#include "account/BabyInforViewController.h"
#include "account/BindMobileViewController.h"
#include "account/CompBabyInfoViewController.h"
#include "account/EditBabyInfoView.h"
#include "account/LoginEntryController.h"
#include "account/SettingViewController.h"
#include "account/UserInfoViewController.h"
#include "account/VKRoundCornerButton.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"

namespace {

// Starts the server on the first call and keeps it for the rest of the run, so settings made on it
// carry over to later screens. The address is written again on each call, because
// AppDelegate::resetShared() can have replaced the delegate since the last one.
SandboxServer& centreServer() {
  static std::unique_ptr<SandboxServer> s;
  if (!s) {
    s = std::make_unique<SandboxServer>();
    s->start();
  }
  AppDelegate::shared()->selectedAPIURL = s->apiUrl();
  HttpClient::setReachableOverride(true);
  return *s;
}

// A fresh home; logged in as the stand-in's demo family when asked.
void freshCentreHome(bool loggedIn) {
  static std::unique_ptr<QTemporaryDir> dir;
  // The shared store is dropped before the next line replaces the folder: assigning the new
  // QTemporaryDir deletes the old one with its files.
  WLDBManager::resetShareInstance();
  dir = std::make_unique<QTemporaryDir>();
  Paths::setHome(dir->path());
  // Reset once the home has moved, so that the values written below don't mix with those of the
  // screen before.
  UserDefaults::resetStandard();
  centreServer();
  UserDefaults& d = UserDefaults::standard();
  // Set for the logged-out home too, so both kinds of home have a child's birthday stored.
  d.setString(QStringLiteral("2022-09-01"), QString::fromLatin1(QivConfigUtil::kKidBirthday));
  if (loggedIn) {
    // The same token that centre_account_bound registers its changed member under.
    QivConfigUtil::setToken(SandboxDemo::kToken);
    QivConfigUtil::setUserId(QStringLiteral("10001"));
    QivConfigUtil::setSettingMoreSwitch(true);
    d.setString(QStringLiteral("小文"), QString::fromLatin1(QivConfigUtil::kKidNickname));
    d.setString(QStringLiteral("2"), QString::fromLatin1(QivConfigUtil::kKidGender));
  }
  // The icon is kept by the shared delegate, not by the home, so it is set back here and doesn't
  // carry over from an earlier screen.
  AppDelegate::shared()->setBabyIcon(QivConfigUtil::getDefaultImageForBaby());
}

// Expects freshCentreHome() to have run, since the centre is built from the stored login and the
// server address. The controller is returned so that a screen can go on from the account tab,
// which is what shows when nothing else is opened.
SettingViewController* centre(ScreenContext& ctx) {
  auto* c = new SettingViewController();
  ctx.showRoot(c);
  ctx.settle(900);
  return c;
}

}  // namespace

SCREEN(age_screen, "age-screen", "the first-launch age page") {
  freshCentreHome(false);
  ctx.showRoot(new AgeFilterController());
  ctx.settle(200);
  return nullptr;
}

SCREEN(age_screen_picker, "age-screen-picker", "the first-launch age page with the birthday picker open") {
  freshCentreHome(false);
  auto* page = new AgeFilterController();
  ctx.showRoot(page);
  // Called directly with the page's own button as the sender, so no click has to be simulated. The
  // page is already the root by then.
  page->changeAge(page->babyAgeBtn);
  ctx.settle(500);
  return nullptr;
}

SCREEN(centre_account, "centre-account", "the personal centre, account tab, logged in") {
  freshCentreHome(true);
  centre(ctx);
  return nullptr;
}

SCREEN(centre_account_bound, "centre-account-bound", "the account tab with a bound phone, switch off") {
  freshCentreHome(true);
  // Has to follow freshCentreHome(true), which turns this switch on.
  QivConfigUtil::setSettingMoreSwitch(false);
  SandboxAccounts::seed(centreServer());
  // A copy of the demo member with a phone number added. It is registered under the demo token
  // before the centre opens, so the centre's requests are answered with the bound number.
  QVariantMap member = SandboxDemo::member();
  member.insert(QStringLiteral("bindMobile"), QStringLiteral("13912345678"));
  centreServer().addAccount(SandboxDemo::kToken, member);
  centre(ctx);
  // The server outlives this screen, so the plain member is put back for the screens that follow.
  centreServer().addAccount(SandboxDemo::kToken, SandboxDemo::member());
  return nullptr;
}

SCREEN(centre_account_logged_out, "centre-account-logged-out", "the personal centre, account tab, logged out") {
  freshCentreHome(false);
  centre(ctx);
  return nullptr;
}

SCREEN(centre_birthday_picker, "centre-birthday-picker", "the logged-out account tab with the birthday picker") {
  freshCentreHome(false);
  SettingViewController* c = centre(ctx);
  // The picker is opened through the centre's own account pane, and only after centre() has let
  // that pane settle.
  c->userInforVC->changeBabyBrithday();
  ctx.settle(500);
  return nullptr;
}

SCREEN(centre_messages, "centre-messages", "the personal centre, messages tab") {
  freshCentreHome(true);
  SettingViewController* c = centre(ctx);
  // Takes the tab's button as its argument: index 1 is the second one, messages. value() gives a
  // null pointer instead of reading past the end if the array is shorter.
  c->showSuggestionView(c->moreArray.value(1));
  ctx.settle(900);
  return nullptr;
}

SCREEN(centre_settings, "centre-settings", "the personal centre, settings tab (not built yet)") {
  freshCentreHome(false);
  SettingViewController* c = centre(ctx);
  // Index 2 is the third tab button, settings.
  c->showUserSettingView(c->moreArray.value(2));
  ctx.settle(300);
  return nullptr;
}

SCREEN(baby_info_view, "baby-info-view", "the child info pane in view mode over the centre") {
  freshCentreHome(true);
  SettingViewController* c = centre(ctx);
  // Puts the pane on the centre's own stack, where baby_info_edit looks for it as the top
  // controller.
  c->userInforVC->showBabyInfoView();
  ctx.settle(1200);
  return nullptr;
}

SCREEN(baby_info_edit, "baby-info-edit", "the child info pane in edit mode (the form in style 0)") {
  freshCentreHome(true);
  SettingViewController* c = centre(ctx);
  c->userInforVC->showBabyInfoView();
  ctx.settle(1000);
  // Edit mode is entered from the open pane, so the pane has to be on top by now. If another
  // controller is there, the cast gives null and the screen stays as it is.
  if (auto* pane = qobject_cast<BabyInforViewController*>(c->psstackedVC->topViewController())) pane->editAction();
  ctx.settle(500);
  return nullptr;
}

SCREEN(baby_form_card, "baby-form-card", "the child profile completion: the form in style 1 on the log-in panel") {
  // The log-in dialog over the mine tab; an account without a child profile
  // goes on to the form after logging in.
  AppDelegate::resetShared();
  // Comes after the delegate was reset, because it writes the server address and the baby icon
  // into the shared delegate. In the other order both would be lost with the old one.
  freshCentreHome(true);
  QivConfigUtil::updateChangeSureParents(false);
  BodyViewController* body = RootScreen::mineTab(ctx);
  body->showLoginEnterMethod();
  // The dialog is a navigation controller presented by the body, with the log-in entry on top.
  // Each step down gives null if the one before is missing, in which case the mine tab is shown
  // without the form.
  auto* nav = qobject_cast<NavigationController*>(body->presentedViewController());
  auto* login = nav ? qobject_cast<LoginEntryController*>(nav->topViewController()) : nullptr;
  // Goes straight to the form without passing through the log-in itself.
  if (login) login->showCompleteBabyInfoVC();
  ctx.settle(300);
  return nullptr;
}

SCREEN(bind_mobile, "bind-mobile", "phone binding: the number step") {
  freshCentreHome(true);
  SettingViewController* c = centre(ctx);
  c->userInforVC->showPhoneNumView();
  ctx.settle(800);
  return nullptr;
}

SCREEN(bind_mobile_code, "bind-mobile-code", "phone binding: the code step with the resend countdown") {
  freshCentreHome(true);
  SettingViewController* c = centre(ctx);
  c->userInforVC->showPhoneNumView();
  ctx.settle(800);
  // The steps below touch the pane's own field and button, so they run only when the binding pane
  // really is on top.
  if (auto* pane = qobject_cast<BindMobileViewController*>(c->psstackedVC->topViewController())) {
    pane->telephoneNumberField->setText(QStringLiteral("13912345678"));
    pane->nextStep();
    // The code step comes up some time after nextStep(), so its button is polled for up to 8
    // seconds. The pointer is tested first, as the button may not exist yet.
    StandInServer::waitFor([pane] { return pane->OKButton && pane->OKButton->isVisible(); }, 8000);
    // Lets the countdown run for a little over three seconds, so the picture shows it under way
    // and not at its starting number.
    ctx.settle(3300);
  }
  return nullptr;
}
