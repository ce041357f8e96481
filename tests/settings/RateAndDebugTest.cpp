// The rating page's three choices, and the debug tool's endpoint choice,
// channel switch and closing.
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "SettingsFixture.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiDeployment.h"
#include "api/ApiQivGetDocHelper.h"
#include "app/AppDelegate.h"
#include "messages/FeedbackController.h"
#include "messages/RateViewController.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/services/Analytics.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextView.h"
#include "settings/DebugToolViewController.h"
#include "store/QivConfigUtil.h"

namespace {
class RateAndDebugTest : public SettingsTest {
 protected:
  // Presents the controller in a navigation controller over the stack's owner.
  NavigationController* present(ViewController* vc) {
    auto* nav = new NavigationController(vc);
    nav->setNavigationBarHidden(true, false);
    nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
    stackOwner->presentViewController(nav, false);
    return nav;
  }
  // Launches until the rating prompt is due (6 uses, no waiting days).
  static void makePromptDue() {
    RatingPrompt::setDaysUntilPrompt(0);
    RatingPrompt::setUsesUntilPrompt(6);
    for (int i = 0; i < 6; ++i) RatingPrompt::appLaunched(false);
  }
};

// Hears one call's end (a QObject, so that a late answer finds it gone).
struct AnswerSink : QObject, XmlRpcConnectionDelegate {
  bool answered = false;
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse&) override { answered = true; }
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError&) override { answered = true; }
};
}  // namespace

TEST_F(RateAndDebugTest, RatePageChoicesTellThePromptAndClose) {
  AppDelegate::shared()->psstackedVC = stack;
  struct Case {
    const char* button;
    QString label;
    bool opensStore;
    bool opensChat;
  };
  for (const Case& c : {Case{"rateButton", "comment", true, false}, Case{"laterButton", "later", false, false},
                        Case{"feedbackButton", "feedback", false, true}}) {
    SCOPED_TRACE(c.button);
    Analytics::reset();
    openedUrls.clear();
    UserDefaults::standard().removeObjectForKey("rating_tracking_version");  // a fresh version
    makePromptDue();
    ASSERT_TRUE(RatingPrompt::isDue());
    auto* page = new RateViewController();
    NavigationController* nav = present(page);
    EXPECT_EQ(page->view()->size(), QSize(1024, 768));
    auto* button = page->view()->findChild<Button*>(c.button);
    ASSERT_TRUE(button);
    const int panes = int(stack->viewControllers().size());
    button->sendActionsForEvent();
    EXPECT_EQ(analyticsLabels("alert_commentapp"), QStringList({c.label}));
    EXPECT_EQ(openedUrls, c.opensStore ? QStringList({RatingPrompt::storeUrl()}) : QStringList());
    EXPECT_FALSE(RatingPrompt::isDue());  // answered: not again at once
    if (c.opensChat) {
      auto* chat = qobject_cast<FeedbackController*>(stack->topViewController());
      ASSERT_TRUE(chat);
      EXPECT_EQ(chat->frame, QRect(0, 0, 820, 624));
    } else {
      EXPECT_EQ(stack->viewControllers().size(), panes);
    }
    ASSERT_TRUE(waitUntil([&] { return !stackOwner->presentedViewController(); }));
    Q_UNUSED(nav);
  }
}

TEST_F(RateAndDebugTest, PromptComesBackOnceAfterLaterAndNeverAfterRating) {
  makePromptDue();
  RatingPrompt::userAnswered(2);  // later
  EXPECT_FALSE(RatingPrompt::isDue());
  for (int i = 0; i < 5; ++i) RatingPrompt::appLaunched(false);
  EXPECT_FALSE(RatingPrompt::isDue());
  RatingPrompt::appLaunched(false);  // another 6 uses
  EXPECT_TRUE(RatingPrompt::isDue());
  RatingPrompt::userAnswered(0);  // the second answer: never again
  for (int i = 0; i < 12; ++i) RatingPrompt::appLaunched(false);
  EXPECT_FALSE(RatingPrompt::isDue());
  EXPECT_EQ(RatingPrompt::answerCount(), 2);
}

TEST_F(RateAndDebugTest, EndpointChoiceIsPersistedAndUsedByTheNextRequest) {
  SandboxServer other;
  ASSERT_TRUE(other.start());
  // This run was started with the first server; the second is the deployment's "dev".
  ApiDeployment::setRunEndpoint(other.apiUrl());
  auto* tool = new DebugToolViewController();
  present(tool);
  EXPECT_EQ(tool->dataArr, QStringList({"at2", "dev", "at1", "api", "api1", "api2", "api3", "api4"}));
  EXPECT_EQ(tool->dataDict.value("api").toString(), ApiDeployment::productionEndpoint());
  EXPECT_EQ(tool->dataDict.value("dev").toString(), other.apiUrl());
  ASSERT_TRUE(tool->testEnvironmentLabel);
  EXPECT_EQ(tool->testEnvironmentLabel->text(), "");  // the address in use is none of the eight

  // The drop-down opens with its shade and stops the main list scrolling.
  tool->selectOptions(tool->switchTestEnvironmentButton);
  EXPECT_TRUE(tool->isShow);
  EXPECT_FALSE(tool->showView->isHidden());
  EXPECT_FALSE(tool->shadowView->isHidden());
  EXPECT_FALSE(tool->tableView->isScrollEnabled());
  EXPECT_TRUE(tool->switchTestEnvironmentButton->isSelected());
  tool->showView->cellWasTapped(tool->showView->cellForRowAtIndexPath(IndexPath::forRow(1)));
  EXPECT_EQ(tool->testEnvironmentLabel->text(), "dev");
  EXPECT_TRUE(tool->isShow);  // stays open until closed
  tool->hideShadowView(nullptr);
  EXPECT_FALSE(tool->isShow);
  EXPECT_TRUE(tool->showView->isHidden());
  EXPECT_TRUE(tool->shadowView->isHidden());
  EXPECT_TRUE(tool->tableView->isScrollEnabled());

  EXPECT_EQ(AppDelegate::shared()->selectedAPIURL, other.apiUrl());
  EXPECT_EQ(UserDefaults::standard().stringForKey(QivConfigUtil::kDebugUrl), other.apiUrl());
  // The next request goes to the chosen endpoint.
  AnswerSink sink;
  ApiQivGetDocHelper call(ApiBaseHelper::kRequestType);
  call.addParam("1.0", "xieyi_ver");
  call.addParam("story_xieyi", "need");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&sink));
  ASSERT_TRUE(waitUntil([&] { return sink.answered; }, 15000));
  ASSERT_FALSE(other.receivedCalls().isEmpty());
  EXPECT_EQ(other.receivedCalls().last().method, "qiv.getDoc");
  EXPECT_TRUE(server.receivedCalls().isEmpty());

  // After a restart (no address chosen for the run yet) the stored one is used,
  // and the reopened tool names it.
  AppDelegate::resetShared();
  EXPECT_EQ(ApiBaseHelper::chooseServerURL(), other.apiUrl());
  auto* again = new DebugToolViewController();
  present(again);
  EXPECT_EQ(again->testEnvironmentLabel->text(), "dev");
  again->chooseEndpointAtRow(3);
  EXPECT_EQ(AppDelegate::shared()->selectedAPIURL, ApiDeployment::productionEndpoint());
  EXPECT_EQ(again->testEnvironmentLabel->text(), "api");
  ApiDeployment::setRunEndpoint(QString());
  other.stop();
}

TEST_F(RateAndDebugTest, ChannelSwitchTokenAndClosing) {
  auto* tool = new DebugToolViewController();
  NavigationController* nav = present(tool);
  auto row = [&](int r) { return tool->tableView->cellForRowAtIndexPath(IndexPath::forRow(r)); };
  EXPECT_EQ(labelText(row(0), "titleLabel"), "1.切换API:");
  EXPECT_EQ(labelText(row(4), "titleLabel"), "5.获取预置数据:");
  EXPECT_EQ(labelText(row(1), "detailLabel"), "App Store");
  ASSERT_TRUE(tool->tempSwitch);
  EXPECT_FALSE(tool->tempSwitch->isOn());
  ASSERT_TRUE(tool->tempView);
  EXPECT_EQ(tool->tempView->toPlainText(), "");  // no push token stored
  tap(tool->tempSwitch);
  EXPECT_EQ(AppDelegate::shared()->channelNum, "alpha");
  EXPECT_EQ(labelText(row(1), "detailLabel"), "alpha");
  tap(tool->tempSwitch);
  EXPECT_EQ(AppDelegate::shared()->channelNum, "App Store");
  EXPECT_EQ(labelText(row(1), "detailLabel"), "App Store");
  // Taps in the main list do nothing.
  tool->tableView->cellWasTapped(row(4));
  EXPECT_EQ(stackOwner->presentedViewController(), nav);

  // A touch inside the white box keeps the tool; one outside closes it.
  tool->touchBeganAt(tool->backView->geometry().center());
  EXPECT_EQ(stackOwner->presentedViewController(), nav);
  tool->touchBeganAt(QPoint(20, 20));
  ASSERT_TRUE(waitUntil([&] { return !stackOwner->presentedViewController(); }));

  UserDefaults::standard().setString("00aa11bb", QivConfigUtil::kDeviceToken);
  auto* withToken = new DebugToolViewController();
  present(withToken);
  EXPECT_EQ(withToken->tempView->toPlainText(), "00aa11bb");
}
