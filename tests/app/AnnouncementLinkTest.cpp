// An activity page opened from a link in an announcement's text lies on top
// of that text: nothing of the announcement may be drawn over the page.
// Reached as a person does: the mine tab's child picture, the personal
// centre's 消息中心, 公共消息, the text announcement, then its link.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <QStyleHints>
#include <QTest>

#include "MinePaneFixture.h"
#include "account/SettingViewController.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "messages/PublicMessageDetailViewController.h"
#include "messages/PublicMessageViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"

namespace {

// Whether some part of the web view is drawn above every other view of the
// window, whatever lies over it.
bool drawnOnTopOfEverything(WebView* view) {
  for (QWidget* w : view->findChildren<QWidget*>())
    if (w->testAttribute(Qt::WA_AlwaysStackOnTop)) return true;
  return false;
}

void tapRow(TableView* table, int row) {
  TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(row));
  ASSERT_NE(cell, nullptr);
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
}

}  // namespace

TEST_F(MinePaneTest, AnActivityPageFromAnAnnouncementsLinkLiesOverTheAnnouncement) {
  BodyViewController* body = pane();
  auto* nav = new NavigationController(app()->homeVC);
  app()->window->setRootViewController(nav);
  QivConfigUtil::updateChangeSureParents(false);
  QTest::mouseClick(body->babyHeadIcon, Qt::LeftButton);
  auto* centre = qobject_cast<SettingViewController*>(nav->topViewController());
  ASSERT_NE(centre, nullptr);
  ASSERT_GE(centre->moreArray.size(), 2);
  QTest::mouseClick(centre->moreArray[1], Qt::LeftButton);
  ASSERT_TRUE(centre->UserMessageVC && centre->UserMessageVC->view()->isVisible());
  tapRow(centre->UserMessageVC->userMessageTable, 0);  // 公共消息
  StackedViewController* stack = centre->psstackedVC;
  auto* list = qobject_cast<PublicMessageViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !list->messageListArray.isEmpty(); }, 15000));
  // A tap right after the one that opened the list counts as part of that
  // series and is dropped, as a child's double tap is; a person reads first.
  settle(qMax(400, QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 100);
  tapRow(list->listTable, 0);  // the text announcement
  auto* detail = qobject_cast<PublicMessageDetailViewController*>(stack->topViewController());
  ASSERT_NE(detail, nullptr);
  bool hasLink = false;
  ASSERT_TRUE(waitUntil([&] {
    if (!detail->webView->isLoading())
      detail->webView->evaluateJavaScript(QStringLiteral("!!document.querySelector('a')"),
                                          [&](const QVariant& v) { hasLink = v.toBool(); });
    return hasLink;
  }, 30000));
  // The text lies on the pane's white, as it looks: the background of the
  // engine's page (read as a property, so that this program need not link
  // the engine, which every test of it would then load at its start).
  const QList<QObject*> pages = detail->webView->pageWidget()->findChildren<QObject*>(
      QString(), Qt::FindDirectChildrenOnly);
  const auto page = std::find_if(pages.crbegin(), pages.crend(), [](QObject* o) { return o->inherits("QWebEnginePage"); });
  ASSERT_NE(page, pages.crend());
  EXPECT_EQ((*page)->property("backgroundColor").value<QColor>(), QColor(255, 255, 255));

  const int before = stack->paneCount();
  detail->webView->evaluateJavaScript(QStringLiteral("document.querySelector('a').click()"), [](const QVariant&) {});
  ASSERT_TRUE(waitUntil([&] { return stack->paneCount() == before + 1; }, 30000));
  auto* activity = qobject_cast<TopAtvViewController*>(stack->topViewController());
  ASSERT_NE(activity, nullptr);
  settle(200);
  EXPECT_TRUE(activity->view()->isVisible());
  EXPECT_FALSE(drawnOnTopOfEverything(detail->webView));
  // The activity page's title strip covers the announcement's text.
  const QRect strip(activity->view()->mapTo(app()->window, QPoint(0, 0)), QSize(activity->view()->width(), 50));
  EXPECT_EQ(app()->window->childAt(strip.center())->window(), app()->window);
  EXPECT_TRUE(activity->view()->isAncestorOf(app()->window->childAt(strip.center())) ||
              app()->window->childAt(strip.center()) == activity->view());
}
