// Phone binding: the number rule, the code checks, the resend countdown and a
// binding with the stand-in server's code.
#include <gtest/gtest.h>

#include <QTest>

#include "CentreFixture.h"
#include "account/BindMobileViewController.h"
#include "account/ResendCountdown.h"
#include "account/VKRoundCornerButton.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"

// The prefix counts to its third digit: 145 and 147 pass while 146 fails. A country code is
// refused, not stripped, and one letter among eleven characters is enough to fail.
TEST(PhoneNumberRuleTest, ElevenDigitsOfTheAcceptedRanges) {
  const std::pair<const char*, bool> cases[] = {
      {"13812345678", true},  {"14512345678", true},  {"14712345678", true},  {"15912345678", true},
      {"17012345678", true},  {"18912345678", true},  {"14612345678", false}, {"1381234567", false},
      {"138123456789", false}, {"+8613812345678", false}, {"16612345678", false}, {"1381234567a", false},
      {"", false},            {"12345678901", false},
  };
  for (const auto& [number, ok] : cases) {
    SCOPED_TRACE(number);
    EXPECT_EQ(QivVerifyUtil::checkIfStringIsTelphoneNumber(QString::fromLatin1(number)), ok);
  }
}

// The order of the checks matters: "12 45" is also too short, yet the space is what gets reported.
// "abcdef" passes because only spaces and length are looked at.
TEST(VerifyCodeRuleTest, SpaceBeforeLengthAndDigitsNotRequired) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "请填写验证码"},         {"12 45", "验证码中不能包含空格"}, {"12345", "验证码长度不能小于6位"},
      {"1234567", "验证码长度不能大于6位"}, {"abcdef", ""},             {"123456", ""},
  };
  for (const auto& [code, problem] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(BindMobileViewController::verifyCodeProblem(QString::fromLatin1(code)), QString::fromUtf8(problem));
  }
}

TEST(ResendCountdownTest, CountsSixtyStepsOnItsOwnThreadThenFinishes) {
  TestHome home;
  // The interval has to be short: sixty steps must fit into the 5000 ms wait below, which leaves
  // about 83 ms for each.
  ResendCountdown countdown(nullptr, 5);
  QStringList steps;
  bool finished = false;
  countdown.onStep = [&](const QString& s) { steps << s; };
  countdown.onFinished = [&] { finished = true; };
  countdown.start(60);
  ASSERT_TRUE(waitUntil([&] { return finished; }, 5000));
  // The steps run from "60" down to "01" in two digits; zero is not reported as a step, onFinished
  // takes its place.
  ASSERT_EQ(steps.size(), 60);
  EXPECT_EQ(steps.first(), "60");
  EXPECT_EQ(steps.last(), "01");
  EXPECT_FALSE(countdown.isRunning());
  // Set to 0 from the main thread, it finishes at the next step.
  steps.clear();
  // The same object is started again, so the results of the first run are cleared beforehand.
  finished = false;
  countdown.start(60);
  countdown.setRemaining(0);
  ASSERT_TRUE(waitUntil([&] { return finished; }, 5000));
  // The first step may already be out before the zero takes effect, so one step is allowed but not
  // required.
  EXPECT_LE(steps.size(), 1);
}

namespace {
// Opens the binding pane for the logged-in demo family on a stack of its own, so that a test can
// see the pane close by looking at the stack.
class BindMobileTest : public CentreTest {
 protected:
  void SetUp() override {
    CentreTest::SetUp();
    logIn();
    stack = std::make_unique<StackedViewController>(new ViewController());
    pane = new BindMobileViewController();
    pane->psstackedVC = stack.get();
    stack->pushViewController(pane, nullptr, false);
    pane->view();
  }
  void TearDown() override {
    // The stack goes before the base class stops the server the pane talks to.
    stack.reset();
    CentreTest::TearDown();
  }
  // Reads the code from the server's own store, a map from number to an entry with "code"; a
  // number without an entry gives an empty string.
  QString codeFor(const QString& mobile) {
    return server.value("accounts.codes").toMap().value(mobile).toMap().value("code").toString();
  }
  std::unique_ptr<StackedViewController> stack;
  // Becomes null if the pane is deleted after leaving the stack.
  QPointer<BindMobileViewController> pane;
};
}  // namespace

TEST_F(BindMobileTest, AWrongNumberSendsNothing) {
  pane->telephoneNumberField->setText("");
  pane->nextStep();
  EXPECT_EQ(pane->lastMessage, "请填写手机号");
  pane->telephoneNumberField->setText("+8613812345678");
  pane->nextStep();
  EXPECT_EQ(pane->lastMessage, "无效的手机号码");
  // Gives a request sent by mistake time to arrive; without the wait a count of zero would prove
  // little.
  QTest::qWait(300);
  EXPECT_EQ(callsOf("qiv.sendMobileVerifyCode"), 0);
}

TEST_F(BindMobileTest, TheServersCodeBindsTheNumberAndClosesThePane) {
  QObject observer;
  int asked = 0;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::RequestBindTelphoneNumber,
                                                  [&](const Notification&) { ++asked; });
  pane->telephoneNumberField->setText("13912345678");
  pane->nextStep();
  EXPECT_EQ(pane->lastMessage, "正在发送验证码中,请稍等...");
  ASSERT_TRUE(waitUntil([&] { return pane->OKButton->isVisibleTo(pane->view()); }, 10000));
  const SandboxCall sent = *server.lastCall("qiv.sendMobileVerifyCode");
  EXPECT_EQ(sent.param("mobile_number"), "13912345678");
  EXPECT_EQ(sent.param("codeType"), "bind-mobile");
  EXPECT_FALSE(pane->nextSetupButton->isVisibleTo(pane->view()));
  // The same field now takes the code, so the pane has to remember the number by itself; the
  // qiv.resetMobile check at the end confirms that it does.
  EXPECT_TRUE(pane->telephoneNumberField->text().isEmpty());
  EXPECT_EQ(pane->telephoneNumberField->placeholderText(), "输入验证码");
  // The countdown runs: the resend button is off and shows the seconds left.
  ASSERT_TRUE(waitUntil([&] { return pane->sendVerifyCodeButton->currentTitle().startsWith("重新发送 "); }, 3000));
  EXPECT_FALSE(pane->sendVerifyCodeButton->isUserInteractionEnabled());
  EXPECT_GT(pane->timeout(), 55);
  // A wrong code keeps the pane open.
  pane->telephoneNumberField->setText("000000" == codeFor("13912345678") ? "111111" : "000000");
  pane->bindMobile();
  ASSERT_TRUE(waitUntil([&] { return pane->lastMessage == "验证码不正确"; }, 10000));
  EXPECT_EQ(stack->topViewController(), pane.data());
  // The right one binds and closes it.
  pane->telephoneNumberField->setText(codeFor("13912345678"));
  pane->bindMobile();
  ASSERT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty(); }, 10000));
  // Two attempts but one notification: the wrong code announced nothing.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(server.lastCall("qiv.resetMobile")->param("mobile"), "13912345678");
  // The handler counts in a local variable, so it is removed before the test returns.
  NotificationCenter::defaultCenter().removeObserver(&observer);
}
