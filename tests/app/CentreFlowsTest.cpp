// Flows of the personal centre in the running app's containers: the share
// panel of an activity announcement, the Weibo log-ins without a provider.
#include <gtest/gtest.h>

#include "RunningAppFixture.h"
#include "account/LoginEntryController.h"
#include "account/SettingViewController.h"
#include "account/UserInfoViewController.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "messages/PublicMessageViewController.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"
#include "web/WebPageShare.h"

namespace {
class CentreFlowsTest : public RunningAppTest {
 protected:
  // 我的 → the child's picture → 消息中心 → 公共消息 → 亲子共读打卡活动 (an activity address).
  TopAtvViewController* openActivityAnnouncement(SettingViewController* centre) {
    tapMessageRow(centre, 0);
    auto* list = qobject_cast<PublicMessageViewController*>(centre->psstackedVC->topViewController());
    if (!list || !waitUntil([&] { return list->messageListArray.size() >= 3; }, 15000)) return nullptr;
    TableViewCell* row = list->listTable->cellForRowAtIndexPath(IndexPath::forRow(2));
    if (!row) return nullptr;
    list->listTable->cellWasTapped(row);
    return qobject_cast<TopAtvViewController*>(centre->psstackedVC->topViewController());
  }
  QList<SharePanel*> shownPanels() {
    QList<SharePanel*> shown;
    for (SharePanel* p : app()->window->findChildren<SharePanel*>())
      if (p->isVisible()) shown << p;
    return shown;
  }
};
}  // namespace

// "分享给朋友" on the page shows the panel over the centre; leaving the centre
// with the panel open takes the panel away with the page.
TEST_F(CentreFlowsTest, TheSharePanelOfAnActivityAnnouncementShowsOverTheCentreAndGoesWithThePage) {
  runApp();
  SettingViewController* centre = openCentre();
  ASSERT_TRUE(centre);
  QPointer<TopAtvViewController> page = openActivityAnnouncement(centre);
  ASSERT_TRUE(page);
  ASSERT_TRUE(waitUntil([&] { return page->isLoad; }, 20000));
  evaluate(page->myWebView, QStringLiteral("document.getElementById('share').click(); true"));
  ASSERT_TRUE(waitUntil([&] { return page->share()->sharePanel != nullptr; }, 10000));
  QPointer<SharePanel> panel = page->share()->sharePanel.data();
  EXPECT_EQ(panel->parentWidget(), centre->view());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(shownPanels(), QList<SharePanel*>{panel.data()});

  centre->closeBtnClick();
  ASSERT_TRUE(waitUntil([&] { return page.isNull(); }, 5000));
  EXPECT_TRUE(waitUntil([&] { return panel.isNull(); }, 5000));
  EXPECT_TRUE(shownPanels().isEmpty());
  EXPECT_TRUE(app()->homeVC->isVisible());
}

// 我的 → the child's picture → 登录 → 新浪微博 / 腾讯微博 / QQ with no provider
// address: the same alert says the platform cannot be used, and the log-in
// dialog stays on screen, usable (no blank assistant screen over it).
TEST_F(CentreFlowsTest, SocialLogInsWithoutAProviderSaySoAndTheDialogStaysUsable) {
  const QUrl provider = ShareClient::loginProvider();
  ShareClient::setLoginProvider(QUrl());
  QivConfigUtil::setSettingMoreSwitch(true);
  runApp();
  SettingViewController* centre = openCentre();
  ASSERT_TRUE(centre);
  centre->userInforVC->loginButton->sendActionsForEvent();
  LoginEntryController* login = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    auto* nav = qobject_cast<NavigationController*>(centre->psstackedVC->presentedViewController());
    login = nav ? qobject_cast<LoginEntryController*>(nav->topViewController()) : nullptr;
    return login && login->view()->isVisible();
  }, 5000));
  struct Case {
    const char* button;
    QString name;
  };
  for (const Case& c : {Case{"sinaButton", QStringLiteral("新浪微博")}, Case{"tencentButton", QStringLiteral("腾讯微博")},
                        Case{"qqButton", QStringLiteral("QQ")}}) {
    SCOPED_TRACE(c.button);
    auto* button = login->view()->findChild<Button*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr);
    button->sendActionsForEvent();
    ASSERT_FALSE(AlertView::visibleAlerts().isEmpty());
    AlertView* alert = AlertView::visibleAlerts().last();
    EXPECT_EQ(alert->title(), QStringLiteral("提醒"));
    EXPECT_EQ(alert->message(), QStringLiteral("这里暂时不能用%1登录，请换一种方式登录。").arg(c.name));
    EXPECT_FALSE(login->userNavigationController->view()->isVisible());
    EXPECT_TRUE(login->showView->isVisible());
    EXPECT_TRUE(button->isVisible());
    alert->dismissWithClickedButtonIndex(0, false);
  }
  ShareClient::setLoginProvider(provider);
}
