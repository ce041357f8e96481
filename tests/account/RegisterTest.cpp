// Registration: the rule tables, the resend countdown on a settable clock,
// and the phone and e-mail forms in the registration container against the
// stand-in server.
#include <QTest>

#include "AccountFixture.h"
#include "accounts/SandboxAccounts.h"
#include "account/CompBabyInfoViewController.h"
#include "account/LoginEntryController.h"
#include "account/RegisterController.h"
#include "account/RegisterRules.h"
#include "app/AppDelegate.h"
#include "platform/DispatchTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "store/QivConfigUtil.h"

using RegisterRules::Moment;

namespace {
// Turns a rule's result into one comparable string: the failure text, or "ok" when the optional is
// empty, so that passing and refused rows share one check.
QString failed(const std::optional<RegisterRules::Failure>& f) { return f ? f->text : QStringLiteral("ok"); }
// A pass counts as no focus, so rows that expect "ok" carry false in their last column.
bool focuses(const std::optional<RegisterRules::Failure>& f) { return f && f->focus; }
}  // namespace

// Each row pairs a text with the moment it is checked, because the same text can end differently:
// an empty number asks for the focus on Submit but not on EndEditing.
TEST(RegisterRulesTest, PhoneRules) {
  struct Case {
    QString text;
    Moment moment;
    QString result;
    bool focus;
  };
  // The rows also fix which rule speaks first. "139 1234567" is 11 characters long but gets the
  // message about spaces, not the one about digits. 10 and 12 digits get the length messages, and
  // an 11-digit number such as 14512345678 can still be refused by the pattern, while 147 and 177
  // pass. The pattern message at EndEditing is worded differently from the one at Submit and
  // Return.
  const QList<Case> cases{
      {"", Moment::Submit, QStringLiteral("手机号不能为空"), true},
      {"", Moment::EndEditing, QStringLiteral("手机号不能为空"), false},
      {"139 1234567", Moment::Submit, QStringLiteral("手机号中不能包含空格"), true},
      {"1391234567", Moment::Submit, QStringLiteral("手机号长度不能小于11位"), false},
      {"139123456789", Moment::Return, QStringLiteral("手机号长度不能大于11位"), false},
      {"14712345678", Moment::Submit, "ok", false},
      {"17712345678", Moment::Submit, "ok", false},
      {"14512345678", Moment::Submit, QStringLiteral("手机号只能由11位数字组成"), false},
      {"16612345678", Moment::Return, QStringLiteral("手机号只能由11位数字组成"), false},
      {"19912345678", Moment::EndEditing, QStringLiteral("手机号只能由11位有效数字组成"), false},
      // Trimmed for the lengths, as typed for the pattern.
      {" 13912345678", Moment::Submit, QStringLiteral("手机号只能由11位数字组成"), false},
  };
  for (const Case& c : cases) {
    // Puts the typed text into the failure output, since the two checks below serve the whole
    // table and their line alone would not tell the row.
    SCOPED_TRACE(c.text.toStdString());
    const auto f = RegisterRules::phone(c.text, c.moment);
    EXPECT_EQ(failed(f), c.result);
    EXPECT_EQ(focuses(f), c.focus);
  }
}

TEST(RegisterRulesTest, PasswordAndCodeRules) {
  struct Case {
    QString text;
    Moment moment;
    bool second;
    QString result;
    bool focus;
  };
  // Lengths 6 and 12 pass, 5 and 13 are refused. The literal text "NULL" counts as empty on Submit
  // only; at the other two moments it is just four characters and too short. A leading space is
  // refused here, unlike in the code table below. The flag for the second field selects the
  // messages about the repeated password.
  const QList<Case> passwords{
      {"abcdef", Moment::Submit, false, "ok", false},
      {"abcdefghijkl", Moment::Submit, false, "ok", false},
      {"abcde", Moment::Submit, false, QStringLiteral("密码长度不能少于6位"), false},
      {"abcdefghijklm", Moment::Submit, false, QStringLiteral("密码长度不能多于12位"), false},
      {"abc def", Moment::Return, false, QStringLiteral("密码中不能包含空格"), true},
      {" abcdef", Moment::EndEditing, false, QStringLiteral("密码中不能包含空格"), false},
      {"NULL", Moment::Submit, false, QStringLiteral("密码不能为空"), true},
      {"NULL", Moment::EndEditing, false, QStringLiteral("密码长度不能少于6位"), false},
      {"NULL", Moment::Return, false, QStringLiteral("密码长度不能少于6位"), false},
      {"", Moment::Return, false, QStringLiteral("密码不能为空"), false},
      {"", Moment::Submit, true, QStringLiteral("重复输入的密码不能为空"), true},
      {"ab cdef", Moment::Submit, true, QStringLiteral("重复输入的密码中不能包含空格"), true},
      {"abc", Moment::EndEditing, true, QStringLiteral("重复输入的密码长度不能少于6位"), false},
      {"abcdefghijklm", Moment::Return, true, QStringLiteral("重复输入的密码长度不能多于12位"), false},
  };
  for (const Case& c : passwords) {
    SCOPED_TRACE(c.text.toStdString());
    const auto f = RegisterRules::password(c.text, c.moment, c.second);
    EXPECT_EQ(failed(f), c.result);
    EXPECT_EQ(focuses(f), c.focus);
  }
  // The row type is reused, but its second flag has no meaning for codes and is not passed on.
  // Codes are trimmed before they are measured: " 123456 " is 8 characters as typed, 6 after
  // trimming, and passes. A wrong length asks for the focus on Return but not on Submit, the other
  // way round from an empty password.
  const QList<Case> codes{
      {"", Moment::Submit, false, QStringLiteral("验证码不能为空"), true},
      {"12 456", Moment::Submit, false, QStringLiteral("验证码中不能包含空格"), true},
      {"12345", Moment::Submit, false, QStringLiteral("验证码长度不能小于6位"), false},
      {"12345", Moment::Return, false, QStringLiteral("验证码长度不能小于6位"), true},
      {"1234567", Moment::Return, false, QStringLiteral("验证码长度不能大于6位"), true},
      {"abcdef", Moment::Submit, false, "ok", false},  // letters are not refused
      {" 123456 ", Moment::Submit, false, "ok", false},
  };
  for (const Case& c : codes) {
    SCOPED_TRACE(c.text.toStdString());
    const auto f = RegisterRules::code(c.text, c.moment);
    EXPECT_EQ(failed(f), c.result);
    EXPECT_EQ(focuses(f), c.focus);
  }
}

TEST(RegisterRulesTest, EmailRules) {
  EXPECT_TRUE(RegisterRules::isValidEmail("a.b@example.cn"));
  EXPECT_TRUE(RegisterRules::isValidEmail("mum+story@mail.example.info"));
  // The ending is checked too, not just the dot: "info" passes above, the seven letters of
  // "stories" do not.
  EXPECT_FALSE(RegisterRules::isValidEmail("mum@example.stories"));
  // Refused because no dot follows the @.
  EXPECT_FALSE(RegisterRules::isValidEmail("mum@examplecom"));
  EXPECT_EQ(failed(RegisterRules::email("", Moment::Submit)), QStringLiteral("邮箱不能为空"));
  EXPECT_EQ(failed(RegisterRules::email("a b@x.cn", Moment::Return)), QStringLiteral("邮箱中不能包含空格"));
  EXPECT_EQ(failed(RegisterRules::email("mum@examplecom", Moment::EndEditing)), QStringLiteral("邮箱格式不正确"));
  // The e-mail form has its own wording for the repeated password, slightly different from what
  // RegisterRules::password returns for the same mistakes, so these texts cannot be merged with
  // the phone form's.
  EXPECT_EQ(failed(RegisterRules::emailPassword("", Moment::Return, true)), QStringLiteral("重复输入密码不能为空"));
  EXPECT_EQ(failed(RegisterRules::emailPassword("a bcdef", Moment::EndEditing, true)),
            QStringLiteral("重复输入的密码不能包含空格位"));
  // The two moments differ by a single character in the text, so one shared constant would break
  // one of these checks.
  EXPECT_EQ(RegisterRules::emailMismatch(Moment::Submit), QStringLiteral("两次输入的密码不相同"));
  EXPECT_EQ(RegisterRules::emailMismatch(Moment::Return), QStringLiteral("两次输入密码不相同"));
}

namespace {
// Adds the way from the log-in screen into the registration container to the account fixture, and
// makes sure that the settable clock does not outlive a test.
class RegisterFlowTest : public AccountTest {
 protected:
  // Goes through the log-in screen's own action and then takes whatever the dialog's navigation
  // shows on top. The check is an EXPECT because a fatal assertion cannot be used in a function
  // that returns a value.
  RegisterController* openRegister() {
    LoginEntryController* login = openLogin();
    login->registerInAction();
    auto* reg = qobject_cast<RegisterController*>(dialog()->topViewController());
    EXPECT_NE(reg, nullptr);
    return reg;
  }
  // The fields are looked up by number: 33 is the phone, 34 the password, 35 its repetition. The
  // e-mail form uses the same three numbers, with the address at 33.
  static void fill(PhoneRegisterListController* form, const QString& phone, const QString& pwd, const QString& again) {
    form->field(33)->setText(phone);
    form->field(34)->setText(pwd);
    form->field(35)->setText(again);
  }
  // The clock mode is a static setting that would carry over into the next test.
  // CountdownTicksOnItsWorkQueue needs real time to pass and would wait in vain if the manual
  // clock were still on.
  void TearDown() override {
    DispatchTimer::setManualClock(false);
    AccountTest::TearDown();
  }
};
}  // namespace

// The resend countdown on a settable clock: 60 at once, 01 after 59 s,
// "重新发送" after 60 s; the button takes no taps meanwhile.
TEST_F(RegisterFlowTest, ResendCountdownOnASettableClock) {
  // Switched on before the countdown is started, so that no real second can slip in between the
  // checks.
  DispatchTimer::setManualClock(true);
  RegisterController* reg = openRegister();
  PhoneRegisterListController* form = reg->PhoneVC;
  form->startTime();
  // Lets the event loop run so that a title update from the countdown can reach the button before
  // it is read. The same pause follows each step of the clock.
  QTest::qWait(20);
  EXPECT_EQ(form->timeButton->currentTitle(), QStringLiteral("60秒"));
  EXPECT_FALSE(form->timeButton->isUserInteractionEnabled());
  // One second is taken off per tick: 60 - 59 leaves 1, which is shown with two digits as "01".
  DispatchTimer::advanceManualClock(59000);
  QTest::qWait(20);
  EXPECT_EQ(form->timeButton->currentTitle(), QStringLiteral("01秒"));
  form->resendVerifyCode();  // ignored during the countdown
  EXPECT_EQ(callsOf("qiv.sendMobileVerifyCode"), 0);
  // The 60th second brings the counter to 0, which changes the title and makes the button take
  // taps again.
  DispatchTimer::advanceManualClock(1000);
  QTest::qWait(20);
  EXPECT_EQ(form->timeButton->currentTitle(), QStringLiteral("重新发送"));
  EXPECT_TRUE(form->timeButton->isUserInteractionEnabled());
  // A restart runs one countdown, not two: 10 s later it reads 50.
  form->startTime();
  // Started again before any time has passed. Two countdowns working on the one counter would take
  // off 20 in the next 10 seconds and show 40 instead of 50.
  form->startTime();
  DispatchTimer::advanceManualClock(10000);
  QTest::qWait(20);
  EXPECT_EQ(form->timeButton->currentTitle(), QStringLiteral("50秒"));
  // Setting the counter to 0 ends it at the next tick.
  form->timeout() = 0;
  // The counter stood at 50 when it was overwritten, so only the 0 found at this tick can explain
  // the resend title.
  DispatchTimer::advanceManualClock(1000);
  QTest::qWait(20);
  EXPECT_EQ(form->timeButton->currentTitle(), QStringLiteral("重新发送"));
}

// The countdown on its real work queue ticks by itself.
TEST_F(RegisterFlowTest, CountdownTicksOnItsWorkQueue) {
  RegisterController* reg = openRegister();
  PhoneRegisterListController* form = reg->PhoneVC;
  form->startTime();
  // Waits for 59 rather than 60, because 60 is shown at the start and would not prove that a tick
  // came.
  ASSERT_TRUE(waitUntil([&] { return form->timeButton->currentTitle() == QStringLiteral("59秒"); }, 3000));
}

// A new phone account from start to end: the code from the server, the five
// stages, the token stored, the channel saved in the hub and the defaults.
TEST_F(RegisterFlowTest, PhoneRegistrationEndToEnd) {
  // Starts from channel 4, so that the 0 expected at the end must have been written by the
  // registration.
  QivConfigUtil::saveLoginType(4);
  RegisterController* reg = openRegister();
  PhoneRegisterListController* form = reg->PhoneVC;
  // The link to the e-mail form belongs to the phone form's first step only.
  EXPECT_FALSE(reg->switchFormButton->isHidden());
  // Both passwords satisfy the length and space rules and differ only in the last character, so
  // the comparison of the two fields is what refuses them.
  fill(form, "13912345678", "abc123", "abc124");
  form->registerAction();
  EXPECT_EQ(AccountTest::overlayTexts(form->view()), QStringList{QStringLiteral("2次输入的密码不相同")});
  form->field(35)->setText("abc123");
  form->registerAction();
  // Read without waiting: registerAction enters this stage and disables the button before it
  // returns, while phoneRegisterState stays 0 until the code request has been answered.
  EXPECT_EQ(reg->shownState, RegisterController::SendingCode);
  EXPECT_FALSE(form->registerBtn->isEnabled());
  EXPECT_EQ(form->registerBtn->currentTitle(), QStringLiteral("正在发送验证码中，请稍后"));
  EXPECT_EQ(form->phoneRegisterState, 0u);
  ASSERT_TRUE(waitUntil([&] { return reg->shownState == RegisterController::SecondStep; }, 10000));
  EXPECT_EQ(form->phoneRegisterState, 1u);
  EXPECT_TRUE(reg->switchFormButton->isHidden());
  EXPECT_EQ(form->sendToPhoneNumLable->text(), QStringLiteral("已发送验证码至13912345678"));
  EXPECT_TRUE(form->isInSeccondStepFlag);
  EXPECT_EQ(lastParams("qiv.sendMobileVerifyCode").value("mobile_number").toString(), "13912345678");

  // A wrong code keeps step 2 and says why.
  form->checkCodeField->setText("000000");
  form->nextRegisterAction();
  // All three conditions are needed. The state is SecondStep even before the tap, and the call is
  // counted as soon as the server has it, which may be before the form has its answer; the message
  // shows that the answer was handled.
  ASSERT_TRUE(waitUntil([&] { return callsOf("qiv.isValidPassport") == 1 && reg->shownState == RegisterController::SecondStep &&
                                      AccountTest::overlayTexts(form->secondStepBodayView).contains(QStringLiteral("验证码不正确")); },
                        10000));
  EXPECT_FALSE(UserDefaults::standard().contains("app_token"));

  // The code is taken from the server's own records. Its length is asserted because the form's
  // rules refuse a code that is not six characters long.
  const QString code = SandboxAccounts::verificationCode(server, "13912345678");
  ASSERT_EQ(code.size(), 6);
  form->checkCodeField->setText(code);
  form->textFieldShouldReturn(form->checkCodeField);  // the return key in step 2 submits
  ASSERT_TRUE(waitUntil([&] { return reg->shownState == RegisterController::Success; }, 10000));
  const QVariantMap reg1 = lastParams("qiv.register");
  EXPECT_EQ(reg1.value("master_info").toString(), "mobile");
  EXPECT_EQ(reg1.value("mobile").toString(), "13912345678");
  EXPECT_EQ(reg1.value("password").toString(), "abc123");
  EXPECT_TRUE(UserDefaults::standard().stringForKey("app_token").startsWith("tk-"));
  EXPECT_EQ(QivConfigUtil::getLoginType(), 0u) << "saved in the user defaults too";
  EXPECT_EQ(AppDelegate::shared()->userLoginChanelType, 0u);
  EXPECT_FALSE(reg->closeBtn->isVisible());
  EXPECT_TRUE(reg->successPhoneBodayView->isVisible());
  EXPECT_FALSE(reg->processBodayView->isVisible());
  EXPECT_TRUE(reg->switchFormButton->isHidden());
  EXPECT_EQ(analyticsLabels("register_success"), QStringList{"mobile"});
  // Counted after Success has been reached, so a call that arrives during the pause must come from
  // the finished form.
  const int calls = server.receivedCalls().size();
  QTest::qWait(200);
  EXPECT_EQ(server.receivedCalls().size(), calls) << "nothing more is sent";

  // The new account logs in with its phone and password.
  EXPECT_TRUE(SandboxAccounts::memberForLogin(server, "13912345678", "abc123").has_value());
  reg->completeBabyInfo();
  EXPECT_NE(qobject_cast<CompBabyInfoViewController*>(dialog()->topViewController()), nullptr);
}

// A first code request that fails puts the form back on step 1, enabled;
// "GoToLoginPanel" returns to the log-in screen.
TEST_F(RegisterFlowTest, FailedFirstCodeRequestReturnsToStepOne) {
  RegisterController* reg = openRegister();
  PhoneRegisterListController* form = reg->PhoneVC;
  // The three values pass the form's own rules, so the refusal has to come from the server.
  fill(form, SandboxAccounts::kDemoMobile, "abc123", "abc123");  // already registered
  form->registerAction();
  // The form also starts in FirstStep, but registerAction has already moved it to SendingCode, so
  // the wait ends only when the failed request has brought it back.
  ASSERT_TRUE(waitUntil([&] { return reg->shownState == RegisterController::FirstStep; }, 10000));
  EXPECT_TRUE(form->registerBtn->isEnabled());
  EXPECT_EQ(form->registerBtn->currentTitle(), QStringLiteral("下一步：验证手机"));
  EXPECT_EQ(form->phoneRegisterState, 0u);
  EXPECT_TRUE(form->firstStepBodayView->isVisible());
  EXPECT_FALSE(reg->switchFormButton->isHidden()) << "back on the first step, the link is back";
  // No countdown may be left behind, since no code was sent that could be sent again.
  EXPECT_EQ(form->timeout().load(), 0);
  EXPECT_TRUE(AccountTest::overlayTexts(form->table).contains(QStringLiteral("该手机号已注册，请直接登录")));
  form->loginInAction();
  EXPECT_NE(qobject_cast<LoginEntryController*>(dialog()->topViewController()), nullptr);
}

// The e-mail form behind the link: one step to an account.
TEST_F(RegisterFlowTest, EmailRegistrationFromTheSecondForm) {
  RegisterController* reg = openRegister();
  // Fired through the button, so that its wiring to the form switch is tested as well.
  reg->switchFormButton->sendActionsForEvent();
  ASSERT_TRUE(reg->EmailVC);
  EXPECT_TRUE(reg->isShowingEmailForm());
  EXPECT_FALSE(reg->PhoneVC->view()->isVisible());
  EmailRegisterListController* form = reg->EmailVC;
  form->field(33)->setText("mum@example.cn");
  form->field(34)->setText("abc123");
  // Seven characters are a valid length, which leaves the comparison with the first password as
  // the reason for the refusal.
  form->field(35)->setText("abc1234");
  form->registerAction();
  EXPECT_TRUE(AccountTest::overlayTexts(form->view()).contains(QStringLiteral("两次输入的密码不相同")));
  form->field(35)->setText("abc123");
  form->registerAction();
  // The button is disabled as soon as the request goes out and is enabled again after a refusal;
  // the wait near the end of this test relies on that.
  EXPECT_FALSE(form->registerBtn->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return reg->shownState == RegisterController::Success; }, 10000));
  EXPECT_EQ(lastParams("qiv.register").value("email").toString(), "mum@example.cn");
  EXPECT_EQ(lastParams("qiv.register").value("master_info").toString(), "email");
  EXPECT_EQ(reg->successLine->text(), QStringLiteral("恭喜您的邮箱注册成功"));
  EXPECT_TRUE(UserDefaults::standard().contains("app_token"));
  // Phone and e-mail accounts share channel 0.
  EXPECT_EQ(QivConfigUtil::getLoginType(), 0u);
  // A second time the same address is refused and the button comes back.
  UserDefaults::standard().removeObjectForKey("app_token");
  form->registerAction();
  ASSERT_TRUE(waitUntil([&] { return form->registerBtn->isEnabled(); }, 10000));
  // The first registration's token was removed above, so a token found here could only come from
  // the refused attempt.
  EXPECT_FALSE(UserDefaults::standard().contains("app_token"));
}
