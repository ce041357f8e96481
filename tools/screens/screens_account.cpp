// Screens of the accounts: the log-in dialog, the registration steps and
// success panel, the e-mail form, the parental gate half filled and the
// parent profile in view and edit mode, against the stand-in server
// (in-process on a loopback port, or the one given by WENLO_SCREENS_API).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "DemoScenery.h"
#include "SandboxServer.h"
#include "ScreenRegistry.h"
#include "accounts/SandboxAccounts.h"
#include "account/LoginEntryController.h"
#include "account/ParentInfoViewController.h"
#include "account/RegisterController.h"
#include "account/SureParentsViewController.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "app/AppDelegate.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareClient.h"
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

SandboxServer& server() {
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

ViewController* scenery(ScreenContext& ctx) {
  auto* root = new ViewController();
  ctx.showRoot(root);
  DemoScenery::makeWindowScenery(root->view());
  return root;
}

LoginEntryController* loginOver(ViewController* root) {
  auto* login = new LoginEntryController(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  root->presentViewController(nav, false);
  return login;
}

RegisterController* registerOver(ScreenContext& ctx) {
  freshHome();
  server();
  LoginEntryController* login = loginOver(scenery(ctx));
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
  freshHome();
  server();
  LoginEntryController* login = loginOver(scenery(ctx));
  login->usernameField->setText(QStringLiteral("13800138000"));
  login->passwordField->setText(QStringLiteral("wenlo123"));
  ctx.settle(300);
  return nullptr;
}

SCREEN(login_dialog_weibo_only, "login-dialog-weibo-only", "the log-in dialog with the feature switch off") {
  freshHome();
  server();
  QivConfigUtil::setSettingMoreSwitch(false);
  loginOver(scenery(ctx));
  ctx.settle(300);
  return nullptr;
}

SCREEN(register_step1, "register-step1", "registration, step 1: phone number and password twice") {
  RegisterController* reg = registerOver(ctx);
  fillPhone(reg);
  reg->PhoneVC->field(33)->setFocus();
  ctx.settle(300);
  return nullptr;
}

SCREEN(register_step2, "register-step2", "registration, step 2: the code, with the resend countdown") {
  RegisterController* reg = registerOver(ctx);
  fillPhone(reg);
  reg->PhoneVC->registerAction();
  waitFor([reg] { return reg->shownState == RegisterController::SecondStep; }, 10000);
  reg->PhoneVC->checkCodeField->setText(QStringLiteral("12"));
  ctx.settle(1200);
  return nullptr;
}

SCREEN(register_success, "register-success", "registration done: the success panel") {
  RegisterController* reg = registerOver(ctx);
  fillPhone(reg);
  const QString phone = reg->PhoneVC->field(33)->text();
  reg->PhoneVC->registerAction();
  waitFor([reg] { return reg->shownState == RegisterController::SecondStep; }, 10000);
  reg->PhoneVC->checkCodeField->setText(SandboxAccounts::verificationCode(server(), phone));
  reg->PhoneVC->nextRegisterAction();
  waitFor([reg] { return reg->shownState == RegisterController::Success; }, 10000);
  ctx.settle(900);
  return nullptr;
}

SCREEN(register_email, "register-email", "registration with an e-mail address (the second form)") {
  RegisterController* reg = registerOver(ctx);
  reg->showEmailForm(true);
  reg->EmailVC->field(33)->setText(QStringLiteral("mum@example.cn"));
  ctx.settle(300);
  return nullptr;
}

SCREEN(parental_gate_half, "parental-gate-half", "the parental gate held half way") {
  freshHome();
  ViewController* root = scenery(ctx);
  auto* gate = new SureParentsViewController([] {});
  gate->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  root->presentViewController(gate, false);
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
  const QString external = qEnvironmentVariable("WENLO_SCREENS_API");
  if (external.isEmpty()) {
    freshHome();
    SandboxServer& s = server();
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
  // The personal centre's light background with its stack over the content.
  auto* root = new ViewController();
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setBackgroundColor(UIImage::paletteColor(QStringLiteral("sky")));
  root->setView(v);
  ctx.showRoot(root);
  auto* under = new ViewController();
  auto* clear = new View(QRectF(0, 0, 1024, 709));
  clear->setBackgroundColor(QColor(0, 0, 0, 0));
  under->setView(clear);
  auto* stack = new StackedViewController(under);
  root->addChildViewController(stack);
  View::addSubviewTo(v, stack->view());
  View::setFrameOf(stack->view(), QRectF(0, 59, 1024, 709));
  stack->view()->show();
  auto* pane = new ParentInfoViewController();
  stack->pushViewController(pane, nullptr, false);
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
  pane->enterEditModel();
  pane->didFinishPickingImage(UIImage::named(QStringLiteral("girlIcon"), QSize(240, 240)).toImage(), true);
  pane->nickNameLabel->setText(QStringLiteral("文文妈妈"));
  ctx.settle(300);
  return nullptr;
}
