// Screens of the accounts: the log-in dialog, the registration steps and
// success panel, the e-mail form, the parental gate half filled and the
// parent profile in view and edit mode, against the stand-in server
// (in-process on a loopback port, or the one given by WENLO_SCREENS_API).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "SandboxServer.h"
#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "accounts/SandboxAccounts.h"
#include "account/LoginEntryController.h"
#include "account/ParentInfoViewController.h"
#include "account/RegisterController.h"
#include "account/SettingViewController.h"
#include "account/UserInfoViewController.h"
#include "account/SureParentsViewController.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"

namespace {

SandboxServer& accountServer() {
  static SandboxServer* s = [] {
    auto* srv = new SandboxServer();
    srv->start();
    return srv;
  }();
  AppDelegate::shared()->selectedAPIURL = s->apiUrl();
  HttpClient::setReachableOverride(true);
  ShareClient::setLoginProvider(QUrl(s->baseUrl()));
  return *s;
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// An empty home of its own for each screen.
void freshHome() {
  static std::unique_ptr<QTemporaryDir> dir;
  WLDBManager::resetShareInstance();
  dir = std::make_unique<QTemporaryDir>();
  Paths::setHome(dir->path());
  UserDefaults::resetStandard();
  QivConfigUtil::setSettingMoreSwitch(true);
}

// The root screen on the mine tab, signed out, the stand-in server in use;
// the parents' question asked before what needs an account when askParents.
BodyViewController* mineTabSignedOut(ScreenContext& ctx, bool askParents = false, bool moreSwitch = true) {
  freshHome();
  AppDelegate::resetShared();
  accountServer();
  QivConfigUtil::updateChangeSureParents(askParents);
  QivConfigUtil::setSettingMoreSwitch(moreSwitch);
  return RootScreen::mineTab(ctx);
}

// The log-in dialog as the cloud stories' shortcut opens it for a guest.
LoginEntryController* openLogin(ScreenContext& ctx, bool moreSwitch = true) {
  BodyViewController* body = mineTabSignedOut(ctx, false, moreSwitch);
  body->myCloudStoryBtn->sendActionsForEvent();
  auto* nav = qobject_cast<NavigationController*>(body->presentedViewController());
  return nav ? qobject_cast<LoginEntryController*>(nav->topViewController()) : nullptr;
}

RegisterController* registerOver(ScreenContext& ctx) {
  LoginEntryController* login = openLogin(ctx);
  if (!login) return nullptr;
  login->registerInAction();
  return qobject_cast<RegisterController*>(login->navigationController()->topViewController());
}

// A phone number no one has registered in this server yet.
QString freshPhone() {
  static int n = 0;
  return QStringLiteral("139%1").arg(20000000 + (++n), 8, 10, QLatin1Char('0'));
}

void fillPhone(RegisterController* reg) {
  PhoneRegisterListController* form = reg->PhoneVC;
  form->field(33)->setText(freshPhone());
  form->field(34)->setText(QStringLiteral("abc123"));
  form->field(35)->setText(QStringLiteral("abc123"));
}

}  // namespace

SCREEN(login_dialog, "login-dialog", "the log-in dialog over the app, with the four social buttons") {
  LoginEntryController* login = openLogin(ctx);
  if (!login) return nullptr;
  login->usernameField->setText(QStringLiteral("13800138000"));
  login->passwordField->setText(QStringLiteral("wenlo123"));
  ctx.settle(300);
  return nullptr;
}

SCREEN(login_dialog_weibo_only, "login-dialog-weibo-only", "the log-in dialog with the feature switch off") {
  openLogin(ctx, false);
  ctx.settle(300);
  return nullptr;
}

SCREEN(register_step1, "register-step1", "registration, step 1: phone number and password twice") {
  RegisterController* reg = registerOver(ctx);
  if (!reg) return nullptr;
  fillPhone(reg);
  reg->PhoneVC->field(33)->setFocus();
  ctx.settle(300);
  return nullptr;
}

SCREEN(register_step2, "register-step2", "registration, step 2: the code, with the resend countdown") {
  RegisterController* reg = registerOver(ctx);
  if (!reg) return nullptr;
  fillPhone(reg);
  reg->PhoneVC->registerAction();
  waitFor([reg] { return reg->shownState == RegisterController::SecondStep; }, 10000);
  reg->PhoneVC->checkCodeField->setText(QStringLiteral("12"));
  ctx.settle(1200);
  return nullptr;
}

SCREEN(register_success, "register-success", "registration done: the success panel") {
  RegisterController* reg = registerOver(ctx);
  if (!reg) return nullptr;
  fillPhone(reg);
  const QString phone = reg->PhoneVC->field(33)->text();
  reg->PhoneVC->registerAction();
  waitFor([reg] { return reg->shownState == RegisterController::SecondStep; }, 10000);
  reg->PhoneVC->checkCodeField->setText(SandboxAccounts::verificationCode(accountServer(), phone));
  reg->PhoneVC->nextRegisterAction();
  waitFor([reg] { return reg->shownState == RegisterController::Success; }, 10000);
  ctx.settle(900);
  return nullptr;
}

SCREEN(register_email, "register-email", "registration with an e-mail address (the second form)") {
  RegisterController* reg = registerOver(ctx);
  if (!reg) return nullptr;
  reg->showEmailForm(true);
  reg->EmailVC->field(33)->setText(QStringLiteral("mum@example.cn"));
  ctx.settle(300);
  return nullptr;
}

SCREEN(parental_gate_half, "parental-gate-half", "the parental gate held half way") {
  BodyViewController* body = mineTabSignedOut(ctx, true);
  body->myCloudStoryBtn->sendActionsForEvent();
  auto* gate = qobject_cast<SureParentsViewController*>(body->presentedViewController());
  if (!gate) return nullptr;
  ctx.settle(400);  // faded in
  gate->touchesBegan(QPointF(337 + 175, 209 + 175));
  if (gate->timer) gate->timer->stop();
  for (int i = 0; i < 21; ++i) gate->roundAnimation();
  ctx.settle(100);
  return nullptr;
}

namespace {
// With WENLO_SCREENS_API set (an address like "http://127.0.0.1:8620/api.php")
// the pane works against that server and the account signed in in WENLO_HOME,
// so that a change made here is seen by the app after its next start.
ParentInfoViewController* parentPane(ScreenContext& ctx) {
  AppDelegate::resetShared();
  const QString external = qEnvironmentVariable("WENLO_SCREENS_API");
  if (external.isEmpty()) {
    freshHome();
    SandboxServer& s = accountServer();
    const QString token = SandboxAccounts::issueToken(s, QStringLiteral("10001"));
    QivConfigUtil::setToken(token);
    ApiQivGetMemberBasicInfoHelper::storeMemberFields(*SandboxAccounts::member(s, QStringLiteral("10001")));
  } else {
    // The app's own home, with the account signed in there.
    if (!qEnvironmentVariableIsEmpty("WENLO_HOME")) {
      WLDBManager::resetShareInstance();
      Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
      UserDefaults::resetStandard();
    }
    AppDelegate::shared()->selectedAPIURL = external;
    HttpClient::setReachableOverride(true);
  }
  // The personal centre, its account tab's parent row tapped.
  auto* centre = new SettingViewController();
  ctx.showRoot(centre);
  ctx.settle(900);
  centre->userInforVC->showParentInfo();
  auto* pane = qobject_cast<ParentInfoViewController*>(centre->psstackedVC->topViewController());
  if (!pane) return nullptr;
  waitFor([pane] { return !pane->parentAvatar->imageURL().isEmpty(); }, 3000);
  ctx.settle(900);
  return pane;
}
}  // namespace

SCREEN(parent_profile, "parent-profile", "the parent profile in view mode") {
  parentPane(ctx);
  return nullptr;
}

SCREEN(parent_profile_edit, "parent-profile-edit", "the parent profile in edit mode with a new picture") {
  ParentInfoViewController* pane = parentPane(ctx);
  if (!pane) return nullptr;
  pane->enterEditModel();
  pane->didFinishPickingImage(UIImage::named(QStringLiteral("girlIcon"), QSize(240, 240)).toImage(), true);
  pane->nickNameLabel->setText(QStringLiteral("文文妈妈"));
  ctx.settle(300);
  return nullptr;
}
