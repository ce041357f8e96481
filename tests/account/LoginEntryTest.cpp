// The log-in dialog against the stand-in server: the checks of the form,
// the own-account log-in and the three outcomes of the member answer.
#include <QTest>

#include "AccountFixture.h"
#include "accounts/SandboxAccounts.h"
#include "account/CompBabyInfoViewController.h"
#include "account/LoginEntryController.h"
#include "account/RegisterController.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"

namespace {
UserDefaults& d() { return UserDefaults::standard(); }
}  // namespace

// Each text the form refuses shows its message, moves the focus as told and
// sends nothing; accepted texts go out trimmed (account) and as typed (password).
TEST_F(AccountTest, LogInChecksRefuseBadInputWithoutAskingTheServer) {
  struct Case {
    QString account, password, message;
    int focusTag;  // 150 account, 151 password, 0 unchanged
  };
  const QList<Case> cases{
      {"", "secret1", QStringLiteral("用户名不能为空"), 150},
      {"null", "secret1", QStringLiteral("用户名不能为空"), 150},
      {"NULL", "secret1", QStringLiteral("用户名不能为空"), 150},
      {"   ", "secret1", QStringLiteral("用户名不能为空"), 150},  // spaces only count as empty
      {" ab cd ", "secret1", QStringLiteral("用户名中不能包含空格"), 150},
      {"o'neil", "secret1", QStringLiteral("用户名不存在"), 0},
      {"13800138000", "", QStringLiteral("密码不能为空"), 151},
      {"13800138000", "NULL", QStringLiteral("密码不能为空"), 151},
      {"13800138000", " wenlo123", QStringLiteral("密码中不能包含空格"), 151},
  };
  LoginEntryController* login = openLogin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.toStdString() + "/" + c.password.toStdString());
    login->usernameField->setText(c.account);
    login->passwordField->setText(c.password);
    login->loginButton->setFocus();
    login->submitInAction();
    EXPECT_TRUE(overlayTexts(login->view()).contains(c.message)) << overlayTexts(login->view()).join("|").toStdString();
    if (c.focusTag) EXPECT_EQ(View::tagOf(login->view()->window()->focusWidget()), c.focusTag);
    for (ProgressHUD* hud : login->view()->findChildren<ProgressHUD*>()) hud->hide(false);
  }
  QTest::qWait(200);
  EXPECT_EQ(callsOf("qiv.genLoginToken"), 0);
  EXPECT_FALSE(d().contains("app_token"));
}

// The demo account logs in: the token is kept, the member fields are stored,
// the channel is saved as the own account, the dialog closes and the three
// notifications follow in order.
TEST_F(AccountTest, DemoAccountLogsInAndTheDialogClosesWithThreeNotifications) {
  QivConfigUtil::saveLoginType(3);  // a Weibo log-in of earlier
  recordNotifications({Notifications::ReloadBabyInfo, Notifications::UpdateBabyInfoPerLoginState, Notifications::refreshWebForLogin});
  LoginEntryController* login = openLogin();
  login->usernameField->setText(QStringLiteral("  13800138000 "));
  login->passwordField->setText(SandboxAccounts::kDemoPassword);
  // The return key of the account field moves on; that of the password logs in.
  login->textFieldShouldReturn(login->usernameField);
  EXPECT_EQ(login->view()->window()->focusWidget(), login->passwordField.data());
  login->textFieldShouldReturn(login->passwordField);
  EXPECT_NE(login->panelWaitingOverlay(), nullptr);
  EXPECT_EQ(QivConfigUtil::getLoginType(), 3u) << "nothing is saved before the answer";
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 10000));
  EXPECT_EQ(lastParams("qiv.genLoginToken").value("username").toString(), "13800138000");
  EXPECT_EQ(lastParams("qiv.genLoginToken").value("password").toString(), "wenlo123");
  EXPECT_TRUE(d().stringForKey("app_token").startsWith("tk-"));
  EXPECT_EQ(d().stringForKey("i_userid"), "10001");
  EXPECT_EQ(d().stringForKey("kid_id"), "501");
  EXPECT_EQ(lastParams("qiv.getMemberBasicInfo").value("need").toString(), "baby,new_notification_num,extcredit,uc");
  EXPECT_EQ(lastParams("qiv.getMemberBasicInfo").value("token").toString(), d().stringForKey("app_token"));
  EXPECT_EQ(QivConfigUtil::getLoginType(), 0u);
  EXPECT_EQ(AppDelegate::shared()->userLoginChanelType, 0u);
  EXPECT_EQ(posted, (QStringList{"ReloadBabyInfo", "UpdateBabyInfoPerLoginState", "refreshWebForLogin"}));
  EXPECT_EQ(analyticsLabels("tavik_login"), QStringList{"success"});
  EXPECT_EQ(analyticsLabels("login_get_userinfo"), QStringList{"success"});
  // The status request carries the token now and is honoured.
  EXPECT_TRUE(server.accountForToken(d().stringForKey("app_token")).has_value());
}

// A wrong password: the server's message, no token, no channel, the dialog
// stays and no waiting overlay is left over the close button.
TEST_F(AccountTest, RefusedLogInShowsTheServersMessageAndStaysLoggedOut) {
  QivConfigUtil::saveLoginType(1);
  LoginEntryController* login = openLogin();
  login->usernameField->setText(QStringLiteral("13800138000"));
  login->passwordField->setText(QStringLiteral("wrong-one"));
  login->submitInAction();
  ASSERT_TRUE(waitUntil([&] { return Toast::currentText(login->view()) == QStringLiteral("帐号或密码错误"); }, 10000));
  EXPECT_FALSE(d().contains("app_token"));
  EXPECT_EQ(QivConfigUtil::getLoginType(), 1u);
  EXPECT_EQ(root->presentedViewController(), dialog());
  EXPECT_EQ(login->panelWaitingOverlay(), nullptr);
  EXPECT_EQ(login->screenWaitingOverlay(), nullptr);
  EXPECT_EQ(callsOf("qiv.getMemberBasicInfo"), 0);
}

// The member answer decides by kid_id: a child closes the dialog (above), no
// child yet continues with the child's profile inside the dialog, no child
// field posts two notifications and stays.
TEST_F(AccountTest, MemberAnswerWithoutChildContinuesInsideTheDialog) {
  // A phone account registered without a child: kid_id "0".
  const QString token = SandboxAccounts::issueToken(server, "10001");
  SandboxAccounts::updateMember(server, "10001", {{"baby", QVariantMap{{"kid_id", "0"}}}});
  recordNotifications({Notifications::ReloadBabyInfo, Notifications::UpdateBabyInfoPerLoginState, Notifications::refreshWebForLogin});
  LoginEntryController* login = openLogin();
  login->usernameField->setText(QStringLiteral("13800138000"));
  login->passwordField->setText(SandboxAccounts::kDemoPassword);
  login->submitInAction();
  ASSERT_TRUE(waitUntil([&] { return qobject_cast<CompBabyInfoViewController*>(dialog()->topViewController()); }, 10000));
  EXPECT_TRUE(posted.isEmpty());
  EXPECT_EQ(d().stringForKey("kid_id"), "0");
  EXPECT_EQ(login->panelWaitingOverlay(), nullptr);

  // Without any child field: "ReloadBabyInfo" and "UpdateBabyInfoPerLoginState", and the dialog stays;
  // signed in all the same, open pages take the account ("refreshWebForLogin").
  dialog()->popViewControllerAnimated(false);
  d().removeObjectForKey("kid_id");
  QVariantMap noBaby = *SandboxAccounts::member(server, "10001");
  noBaby.remove("baby");
  server.addAccount(d().stringForKey("app_token"), noBaby);
  login->requestUserInfo();
  ASSERT_TRUE(waitUntil([&] { return posted.size() == 3; }, 10000));
  EXPECT_EQ(posted, (QStringList{"ReloadBabyInfo", "UpdateBabyInfoPerLoginState", "refreshWebForLogin"}));
  EXPECT_EQ(dialog()->topViewController(), login);
  Q_UNUSED(token);
}

// A failed request says "网络连接错误" and leaves no overlay.
TEST_F(AccountTest, NetworkFailureOfTheLogInIsToldAndClearsTheOverlay) {
  Misbehaviour how;
  how.httpStatus = 500;
  server.setMisbehaviour("qiv.genLoginToken", how);
  LoginEntryController* login = openLogin();
  login->usernameField->setText(QStringLiteral("13800138000"));
  login->passwordField->setText(SandboxAccounts::kDemoPassword);
  login->submitInAction();
  ASSERT_TRUE(waitUntil([&] { return overlayTexts(login->view()).contains(QStringLiteral("网络连接错误")); }, 10000));
  EXPECT_EQ(login->panelWaitingOverlay(), nullptr);
  EXPECT_EQ(analyticsLabels("qiv_login_retcode"), QStringList{"connect_error"});
  EXPECT_FALSE(d().contains("app_token"));
}

// The dialog's frame: the dim backdrop keeps taps, the close button closes
// the whole dialog from a pushed screen; registration is pushed and its
// event labelled by the place; the two Weibo buttons alone with the switch off.
TEST_F(AccountTest, DialogLayoutCloseRegisterAndFeatureSwitch) {
  QivConfigUtil::setSettingMoreSwitch(false);
  LoginEntryController* login = openLogin(4);
  login->setLoginPlaceType(2);
  EXPECT_EQ(login->showView->geometry(), QRect(292, 94, 440, 500));
  QTest::mouseClick(login->view(), Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_EQ(root->presentedViewController(), dialog());
  EXPECT_FALSE(login->weixinButton->isVisible());
  EXPECT_FALSE(login->qqButton->isVisible());
  EXPECT_EQ(login->tencentButton->geometry().center().x() + 1, 110);
  EXPECT_EQ(login->sinaButton->geometry().center().x() + 1, 330);
  EXPECT_EQ(login->tencentButton->geometry().y(), 374);

  login->registerButton->sendActionsForEvent();
  auto* reg = qobject_cast<RegisterController*>(dialog()->topViewController());
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg->controllerBackType, 4u);
  EXPECT_EQ(analyticsLabels("enter_register"), QStringList{"from_usercenter_babyinfo_activity"});
  login->setLoginPlaceType(7);
  dialog()->popViewControllerAnimated(false);
  login->registerInAction();
  EXPECT_EQ(analyticsLabels("enter_register").size(), 1) << "other places record nothing";
  auto* pushed = qobject_cast<RegisterController*>(dialog()->topViewController());
  ASSERT_NE(pushed, nullptr);
  pushed->closeBtn->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 3000));
}

// "忘记密码" opens the maker's recovery page on the server's host in a page
// of its own; back leaves it.
TEST_F(AccountTest, ForgottenPasswordOpensTheRecoveryPage) {
  LoginEntryController* login = openLogin();
  login->forgetPwdButton->sendActionsForEvent();
  ViewController* page = login->presentedViewController();
  ASSERT_NE(page, nullptr);
  auto* web = page->view()->findChild<WebView*>("myWebView");
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->geometry(), QRect(0, 50, 1024, 718));
  ASSERT_TRUE(waitUntil([&] { return server.receivedCalls().isEmpty() && !web->isLoading() && web->url().isValid() &&
                                      web->url().path() == "/mobile.php"; }, 30000));
  EXPECT_EQ(web->url().query(), "etr=touch&mod=findpassword");
  EXPECT_EQ(web->url().port(), server.port());
  page->view()->findChild<Button*>("backButton")->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([&] { return login->presentedViewController() == nullptr; }, 3000));
  EXPECT_EQ(root->presentedViewController(), dialog()) << "the dialog stays";
}
