// Changing the signed-in account in the running app: from the log-in link of
// the system notices page (我的 → the child's picture → 消息中心 → 系统通知 →
// 登录领奖励) a family registers or logs in over the account signed in, and
// completes its child's profile. Nothing of the first family goes out with
// the new account's token, and the open page takes every new account.
#include <gtest/gtest.h>

#include <QImage>

#include "RunningAppFixture.h"
#include "accounts/SandboxAccounts.h"
#include "account/CompBabyInfoViewController.h"
#include "account/EditBabyInfoView.h"
#include "account/EmailRegisterListController.h"
#include "account/LoginEntryController.h"
#include "account/PhoneRegisterListController.h"
#include "account/RegisterController.h"
#include "account/SettingViewController.h"
#include "account/UserInfoViewController.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SocialAuthController.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "web/TopAtvViewController.h"

namespace {
UserDefaults& d() { return UserDefaults::standard(); }

bool isRed(const QImage& image) {
  return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
}

class AccountChangeTest : public RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    ShareClient::setLoginProvider(QUrl(server.baseUrl()));
    QivConfigUtil::setSettingMoreSwitch(true);  // as the preload answer sets it: all the log-ins show
    beforeStart();
    runApp();
  }
  virtual void beforeStart() {}
  void TearDown() override {
    ShareClient::setLoginProvider(QUrl());
    RunningAppTest::TearDown();
  }

  // 我的 → the child's picture → 消息中心 → 系统通知, loaded.
  TopAtvViewController* openNotices() {
    centre = openCentre();
    if (!centre) return nullptr;
    tapMessageRow(centre, 1);
    TopAtvViewController* page = nullptr;
    waitUntil([&] {
      page = qobject_cast<TopAtvViewController*>(centre->psstackedVC->topViewController());
      return page && page->isLoad;
    }, 30000);
    return page && page->isLoad ? page : nullptr;
  }
  static QString pageText(TopAtvViewController* page, const char* id) {
    return evaluate(page->myWebView, QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString();
  }
  // What the page shows of the account it acts as: the token it received
  // and its greeting, once it has loaded again.
  static bool pageActsAs(TopAtvViewController* page, const QString& token) {
    return waitUntil([&] { return page->isLoad && !page->myWebView->isLoading() && pageText(page, "q_token") == token; },
                     20000);
  }
  // The page's 登录领奖励: the log-in dialog over the page.
  static LoginEntryController* tapLogInLink(TopAtvViewController* page) {
    evaluate(page->myWebView, QStringLiteral("document.getElementById('login').click(); true"));
    LoginEntryController* login = nullptr;
    waitUntil([&] {
      auto* nav = qobject_cast<NavigationController*>(page->presentedViewController());
      login = nav ? qobject_cast<LoginEntryController*>(nav->viewControllers().value(0)) : nullptr;
      return login && login->view()->isVisible();
    }, 10000);
    return login;
  }
  static ViewController* dialogTop(LoginEntryController* login) {
    return login->navigationController() ? login->navigationController()->topViewController() : nullptr;
  }
  static bool dialogGone(TopAtvViewController* page) {
    return waitUntil([&] { return page->presentedViewController() == nullptr; }, 20000);
  }
  // The demo family's own log-in in the dialog.
  static bool logInAsDemo(TopAtvViewController* page) {
    LoginEntryController* login = tapLogInLink(page);
    if (!login) return false;
    login->usernameField->setText(SandboxAccounts::kDemoMobile);
    login->passwordField->setText(SandboxAccounts::kDemoPassword);
    login->loginButton->sendActionsForEvent();
    return dialogGone(page) && d().stringForKey("kid_id") == QLatin1String("501");
  }
  // The family's picture saved on the device, as after an earlier upload.
  static void keepRedPicture() {
    QImage red(120, 120, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(QivFileUtil::saveImage(red, QStringLiteral("userBabyIcon.png")));
    AppDelegate::shared()->setBabyIcon(red);
  }
  // 快速注册 with a phone number, its code, and the success panel's 完善宝贝信息.
  CompBabyInfoViewController* registerByPhone(LoginEntryController* login, const QString& phone) {
    login->registerButton->sendActionsForEvent();
    auto* reg = qobject_cast<RegisterController*>(dialogTop(login));
    if (!reg) return nullptr;
    PhoneRegisterListController* form = reg->PhoneVC;
    form->field(33)->setText(phone);
    form->field(34)->setText(QStringLiteral("abc123"));
    form->field(35)->setText(QStringLiteral("abc123"));
    form->registerBtn->sendActionsForEvent();
    if (!waitUntil([&] { return reg->shownState == RegisterController::SecondStep; }, 10000)) return nullptr;
    form->checkCodeField->setText(SandboxAccounts::verificationCode(server, phone));
    form->nextRegisterBtn->sendActionsForEvent();
    return completeAfterRegistration(login, reg);
  }
  // 快速注册 → 使用邮箱注册, and the success panel's 完善宝贝信息.
  CompBabyInfoViewController* registerByEmail(LoginEntryController* login, const QString& email) {
    login->registerButton->sendActionsForEvent();
    auto* reg = qobject_cast<RegisterController*>(dialogTop(login));
    if (!reg) return nullptr;
    reg->switchFormButton->sendActionsForEvent();
    EmailRegisterListController* form = reg->EmailVC;
    if (!form) return nullptr;
    form->field(33)->setText(email);
    form->field(34)->setText(QStringLiteral("abc123"));
    form->field(35)->setText(QStringLiteral("abc123"));
    form->registerBtn->sendActionsForEvent();
    return completeAfterRegistration(login, reg);
  }
  CompBabyInfoViewController* completeAfterRegistration(LoginEntryController* login, RegisterController* reg) {
    if (!waitUntil([&] { return reg->shownState == RegisterController::Success; }, 10000)) return nullptr;
    auto* complete = reg->successPhoneBodayView->findChild<Button*>(QStringLiteral("completeBabyInfoButton"));
    if (!complete) return nullptr;
    complete->sendActionsForEvent();
    return qobject_cast<CompBabyInfoViewController*>(dialogTop(login));
  }
  // 我的 → the child's picture → 账户 → 登录: the log-in dialog over the centre.
  LoginEntryController* tapAccountLogIn() {
    if (!centre) centre = openCentre();
    if (!centre) return nullptr;
    centre->moreArray[0]->sendActionsForEvent();
    centre->userInforVC->loginButton->sendActionsForEvent();
    LoginEntryController* login = nullptr;
    waitUntil([&] {
      auto* nav = qobject_cast<NavigationController*>(centre->psstackedVC->presentedViewController());
      login = nav ? qobject_cast<LoginEntryController*>(nav->viewControllers().value(0)) : nullptr;
      return login && login->view()->isVisible();
    }, 10000);
    return login;
  }
  bool accountDialogGone() {
    return waitUntil([&] { return centre->psstackedVC->presentedViewController() == nullptr; }, 20000);
  }
  // The demo family's own log-in in the account pane's dialog.
  bool logInAsDemoOnAccountPane() {
    LoginEntryController* login = tapAccountLogIn();
    if (!login) return false;
    login->usernameField->setText(SandboxAccounts::kDemoMobile);
    login->passwordField->setText(SandboxAccounts::kDemoPassword);
    login->loginButton->sendActionsForEvent();
    return accountDialogGone() && d().stringForKey("kid_id") == QLatin1String("501");
  }
  // 账户 → 退出登录 → 确定.
  bool logOutOnAccountPane() {
    if (!centre) centre = openCentre();
    if (!centre) return false;
    centre->moreArray[0]->sendActionsForEvent();
    centre->userInforVC->logoutButton->sendActionsForEvent();
    if (AlertView::visibleAlerts().isEmpty()) return false;
    AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0, false);
    return QivConfigUtil::isNotLogin();
  }
  // A Weibo's consent page in the dialog, agreed to.
  static bool agreeOnWeibo(LoginEntryController* login, Button* weibo) {
    weibo->sendActionsForEvent();
    auto* auth = qobject_cast<SocialAuthController*>(login->userNavigationController->topViewController());
    if (!auth) return false;
    return waitUntil([&] {
      if (auth->webView->isLoading()) return false;
      return evaluate(auth->webView, QStringLiteral("(function(){var b=document.getElementById('agree');"
                                                    "if(!b)return false;b.click();return true;})()"))
          .toBool();
    }, 30000);
  }
  // Every call sent with a token, and any of its values that belongs to
  // another family (given by its values).
  QStringList foreignValuesSentWith(const QString& token, const QStringList& foreign) const {
    QStringList found;
    for (const SandboxCall& call : server.receivedCalls()) {
      if (call.token() != token) continue;
      for (auto it = call.params.begin(); it != call.params.end(); ++it)
        if (it.key() != QLatin1String("token") && foreign.contains(it.value().toString()))
          found << QStringLiteral("%1 %2=%3").arg(call.method, it.key(), it.value().toString());
    }
    return found;
  }
  QImage uploadedChildPicture(const QString& kid) const {
    return QImage::fromData(server.value(QStringLiteral("family.kidAvatar.") + kid).toByteArray(), "PNG");
  }
  QPointer<SettingViewController> centre;
};
}  // namespace

// Signed in as the demo family (child 小文, kid 501, its picture on the
// device), a new family registers from the page's log-in link, by phone and
// then by e-mail, and completes its child's profile: its child is a new one
// with the form's own values, the demo family keeps 小文, and the page acts as
// the new account.
TEST_F(AccountChangeTest, ARegistrationOverASessionStartsAFamilyOfItsOwn) {
  TopAtvViewController* page = openNotices();
  ASSERT_TRUE(page);
  struct Case {
    const char* how;
    QString name;
  };
  for (const Case& c : {Case{"phone", QStringLiteral("13912345678")}, Case{"email", QStringLiteral("mum@example.cn")}}) {
    SCOPED_TRACE(c.how);
    // The demo family over whichever account the last case left.
    ASSERT_TRUE(logInAsDemo(page));
    ASSERT_TRUE(pageActsAs(page, d().stringForKey("app_token")));
    EXPECT_EQ(pageText(page, "hello"), QStringLiteral("小文妈妈，欢迎回来！"));
    const QString demoToken = d().stringForKey("app_token");
    const QString demoBirthday = d().stringForKey("kid_birthday");
    ASSERT_FALSE(demoBirthday.isEmpty());
    keepRedPicture();

    LoginEntryController* login = tapLogInLink(page);
    ASSERT_TRUE(login) << "the link opens the dialog although someone is signed in";
    CompBabyInfoViewController* form = QLatin1String(c.how) == QLatin1String("phone") ? registerByPhone(login, c.name)
                                                                                       : registerByEmail(login, c.name);
    ASSERT_TRUE(form);
    const QString token = d().stringForKey("app_token");
    ASSERT_NE(token, demoToken);
    // Nothing of 小文 in the form: the default name and picture.
    EXPECT_EQ(form->editBabyInfoView->babyNameTF->text(), QStringLiteral("宝贝"));
    EXPECT_FALSE(isRed(form->editBabyInfoView->babyFaceImg->image().toImage()));
    EXPECT_FALSE(QFile::exists(QivFileUtil::documentDirectory() + QStringLiteral("/userBabyIcon.png")));

    form->editBabyInfoView->okButton->sendActionsForEvent();
    ASSERT_TRUE(dialogGone(page));
    const QVariantMap saved = server.lastCall(QStringLiteral("qiv.setKidInfo"))->params;
    EXPECT_EQ(saved.value("token").toString(), token);
    EXPECT_FALSE(saved.contains("kid_id")) << saved.value("kid_id").toString().toStdString();
    EXPECT_EQ(saved.value("kid_nickname").toString(), QStringLiteral("宝贝"));
    EXPECT_EQ(foreignValuesSentWith(token, {"501", QStringLiteral("小文"), "10001", demoToken, demoBirthday}),
              QStringList());

    const QString kid = d().stringForKey("kid_id");
    EXPECT_GT(kid.toLongLong(), 0);
    EXPECT_NE(kid, "501");
    EXPECT_EQ(server.lastCall(QStringLiteral("qiv.uploadKidAvatar"))->param("kid_id"), kid);
    EXPECT_FALSE(isRed(uploadedChildPicture(kid)));
    const QVariantMap demoChild = SandboxAccounts::member(server, "10001")->value("baby").toMap();
    EXPECT_EQ(demoChild.value("kid_id").toString(), "501");
    EXPECT_EQ(demoChild.value("kid_nickname").toString(), QStringLiteral("小文"));
    EXPECT_FALSE(isRed(uploadedChildPicture("501"))) << "the demo child's picture is not replaced";

    // The page acts as the new account, with its child's birthday and gender.
    EXPECT_TRUE(pageActsAs(page, token)) << pageText(page, "q_token").toStdString();
    EXPECT_NE(pageText(page, "hello"), QStringLiteral("小文妈妈，欢迎回来！"));
    const QString birthday = d().stringForKey("kid_birthday");
    const QString gender = d().stringForKey("kid_gender").isEmpty() ? QStringLiteral("1") : d().stringForKey("kid_gender");
    ASSERT_NE(birthday, demoBirthday);
    EXPECT_TRUE(waitUntil([&] { return pageText(page, "q_brithday") == birthday; }, 20000))
        << pageText(page, "q_brithday").toStdString() << " instead of " << birthday.toStdString();
    EXPECT_EQ(pageText(page, "q_gender"), gender);
  }
}

// Signed out, 新浪微博 from the page's link: the page takes the account.
// Then 腾讯微博 over it, with an account without a child: the Sina family's
// child and picture stay behind, the child's profile starts empty, and the
// page acts as the Tencent account.
TEST_F(AccountChangeTest, TheWeibosFromThePageChangeTheAccountItActsAs) {
  TopAtvViewController* page = openNotices();
  ASSERT_TRUE(page);
  EXPECT_EQ(pageText(page, "q_token"), QString());

  LoginEntryController* login = tapLogInLink(page);
  ASSERT_TRUE(login);
  ASSERT_TRUE(agreeOnWeibo(login, login->sinaButton));
  ASSERT_TRUE(dialogGone(page));
  const QString sinaToken = d().stringForKey("app_token");
  ASSERT_FALSE(sinaToken.isEmpty());
  const QString sinaUser = d().stringForKey("i_userid");
  const QString sinaKid = d().stringForKey("kid_id");
  const QString sinaChild = d().stringForKey("kid_nickname");
  ASSERT_GT(sinaKid.toLongLong(), 0);
  EXPECT_TRUE(pageActsAs(page, sinaToken)) << "the page still acts as nobody";
  EXPECT_NE(pageText(page, "hello"), QStringLiteral("还没有登录，登录后可以领取奖励哦。"));
  keepRedPicture();

  server.setValue(QStringLiteral("sns.withChild"), false);
  login = tapLogInLink(page);
  ASSERT_TRUE(login);
  ASSERT_TRUE(agreeOnWeibo(login, login->tencentButton));
  CompBabyInfoViewController* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = qobject_cast<CompBabyInfoViewController*>(dialogTop(login))); }, 20000));
  const QString token = d().stringForKey("app_token");
  ASSERT_NE(token, sinaToken);
  EXPECT_EQ(d().stringForKey("kid_id"), "0");
  EXPECT_EQ(form->editBabyInfoView->babyNameTF->text(), QStringLiteral("宝贝"));
  EXPECT_FALSE(isRed(form->editBabyInfoView->babyFaceImg->image().toImage()));
  form->editBabyInfoView->okButton->sendActionsForEvent();
  ASSERT_TRUE(dialogGone(page));
  EXPECT_EQ(foreignValuesSentWith(token, {sinaKid, sinaChild, sinaUser, sinaToken}), QStringList());
  const QString kid = d().stringForKey("kid_id");
  EXPECT_NE(kid, sinaKid);
  EXPECT_FALSE(isRed(uploadedChildPicture(kid)));
  EXPECT_EQ(SandboxAccounts::member(server, sinaUser)->value("baby").toMap().value("kid_id").toString(), sinaKid);
  EXPECT_TRUE(pageActsAs(page, token)) << pageText(page, "q_token").toStdString();

  // 账户 → 退出登录 → 确定, the page still open: it acts as nobody again.
  centre->moreArray[0]->sendActionsForEvent();
  centre->userInforVC->logoutButton->sendActionsForEvent();
  ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
  AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0, false);
  EXPECT_FALSE(d().contains("app_token"));
  EXPECT_TRUE(pageActsAs(page, QString())) << pageText(page, "q_token").toStdString();
  // The page starts over in a session of its own: its text comes with the new load.
  EXPECT_TRUE(waitUntil([&] { return pageText(page, "hello") == QStringLiteral("还没有登录，登录后可以领取奖励哦。"); }, 20000))
      << pageText(page, "hello").toStdString();
}

// The demo family (child 小文, born 2022-09-01) logs out and a new family
// registers on the same device: the device keeps 小文's birthday for its
// age-based lists, but the new family's child form starts blank and sends
// only what the parent entered (here: nothing changed, so the form's own
// first values), under the new token.
TEST_F(AccountChangeTest, ARegistrationAfterALogOutStartsFromABlankChildForm) {
  ASSERT_TRUE(logInAsDemoOnAccountPane());
  const QString demoToken = d().stringForKey("app_token");
  const QString demoBirthday = d().stringForKey("kid_birthday");
  ASSERT_EQ(demoBirthday, "2022-09-01");
  ASSERT_TRUE(logOutOnAccountPane());
  EXPECT_EQ(d().stringForKey("kid_birthday"), demoBirthday);

  LoginEntryController* login = tapAccountLogIn();
  ASSERT_TRUE(login);
  CompBabyInfoViewController* form = registerByPhone(login, QStringLiteral("13912345670"));
  ASSERT_TRUE(form);
  const QString token = d().stringForKey("app_token");
  ASSERT_FALSE(token.isEmpty());
  ASSERT_NE(token, demoToken);
  EXPECT_EQ(form->editBabyInfoView->babyAgeBtn->currentTitle(), QivConfigUtil::fourYearsAgoDate());
  EXPECT_EQ(form->editBabyInfoView->babyNameTF->text(), QStringLiteral("宝贝"));
  EXPECT_TRUE(form->editBabyInfoView->boyRadioBtn->isSelected());

  form->editBabyInfoView->okButton->sendActionsForEvent();
  ASSERT_TRUE(accountDialogGone());
  const SandboxCall saved = *server.lastCall(QStringLiteral("qiv.setKidInfo"));
  EXPECT_EQ(saved.token(), token);
  EXPECT_EQ(saved.param("kid_birthday"), QivConfigUtil::fourYearsAgoDate());
  EXPECT_EQ(saved.param("kid_nickname"), QStringLiteral("宝贝"));
  EXPECT_EQ(foreignValuesSentWith(token, {"501", QStringLiteral("小文"), "10001", demoToken, demoBirthday}),
            QStringList());
  EXPECT_EQ(d().stringForKey("kid_birthday"), QivConfigUtil::fourYearsAgoDate());
}

namespace {
// A log-in kept from an earlier run that the server no longer knows; the
// status call of the start is held back by the server.
class LateStatusAnswerTest : public AccountChangeTest {
 protected:
  void beforeStart() override {
    openBefore = XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers();
    QivConfigUtil::setToken(QStringLiteral("an-expired-token"));
    QivConfigUtil::setUserId(QStringLiteral("42"));
    server.setMisbehaviour(QStringLiteral("qiv.checkNewCount"), {.hold = true, .times = 1});
  }
  // Whether every call of this app has ended (a call that earlier tests of
  // the process left open is no call of this one).
  bool callsEnded() const {
    for (const QString& id : XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers())
      if (!openBefore.contains(id)) return false;
    return true;
  }
  QStringList openBefore;
};
}  // namespace

// The family logs out and the demo family logs in (账户 → 退出登录, 登录)
// before the start's status call is answered. The late answer says the old
// token has expired ("token" 0): it ends nobody's session. The demo family
// stays signed in with its child, and no "登录提示" shows.
TEST_F(LateStatusAnswerTest, ALateStatusAnswerLeavesTheNextFamilySignedIn) {
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
  ASSERT_EQ(server.lastCall(QStringLiteral("qiv.checkNewCount"))->token(), "an-expired-token");
  ASSERT_TRUE(logOutOnAccountPane());
  ASSERT_TRUE(logInAsDemoOnAccountPane());
  const QString demoToken = d().stringForKey("app_token");
  ASSERT_FALSE(demoToken.isEmpty());

  server.releaseHeld();
  // Answered and handled: the status call was sent on the main thread, whose
  // delegate has run once no call is open any more.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0 && callsEnded(); }, 15000));
  EXPECT_EQ(d().stringForKey("app_token"), demoToken);
  EXPECT_EQ(d().stringForKey("kid_id"), "501");
  for (AlertView* alert : AlertView::visibleAlerts()) EXPECT_NE(alert->title(), QStringLiteral("登录提示"));
}
