// The web panes across a change of family, in real web views against the
// stand-in server's pages: after a log-out, and after another family's log-in,
// no page of any pane reaches what was loaded for the family before (back,
// forward and reload included), and nothing the pages kept (cookies, storage)
// is left to the next family.
#include <gtest/gtest.h>

#include <functional>

#include "WebFixture.h"
#include "platform/UserDefaults.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "web/EasyWebViewController.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"
#include "web/WebPageContract.h"

namespace {
const QString kFamilyToken = QStringLiteral("sandbox-demo-token");

class FamilyChangeTest : public WebTest {
 protected:
  void TearDown() override {
    delete stack.data();
    WebTest::TearDown();
  }
  static QString text(const char* id) { return QStringLiteral("document.getElementById('%1').textContent").arg(id); }
  QPointer<StackedViewController> stack;
};
}  // namespace

TEST_F(FamilyChangeTest, NoPaneReachesAPageOfTheFamilyBefore) {
  struct Pane {
    const char* what;
    // Pushes the pane showing address; answers its web view.
    std::function<WebView*(StackedViewController*, const QString& address)> open;
  };
  const Pane panes[] = {
      {"the activity page",
       [](StackedViewController* s, const QString& address) {
         auto* pane = new TopAtvViewController(address, 1, QString());
         s->pushViewController(pane, false);
         return pane->myWebView.data();
       }},
      {"an embedded page",
       [](StackedViewController* s, const QString& address) {
         auto* pane = new EasyWebViewController(address, QStringLiteral("关于"), QRect(0, 0, 820, 709));
         s->pushViewController(pane, false);
         return pane->myWebView.data();
       }},
      {"a pushed page",
       [](StackedViewController* s, const QString& address) {
         auto* pane = new VKEasyWebViewController(address, QStringLiteral("收货地址"));
         s->pushViewController(pane, false);
         return pane->myWebView.data();
       }},
  };
  struct Change {
    const char* what;
    std::function<void()> happen;
    QString nextToken;
  };
  const Change changes[] = {
      {"a log-out", [] { QivConfigUtil::logout(); }, QString()},
      {"another family's log-in", [] { QivConfigUtil::signInWithToken(QStringLiteral("next-family-token")); },
       QStringLiteral("next-family-token")},
  };
  for (const Pane& p : panes) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(p.what) + " after " + change.what);
      QivConfigUtil::setToken(kFamilyToken);
      stack = new StackedViewController(new ViewController());
      show(stack, 1024, 709);
      // The family's page, with its token in the address as the maker's pages take it.
      const QString address = WebPageContract::activityAddress(server.baseUrl() + "/pages/activity.html?");
      WebView* page = p.open(stack, address);
      ASSERT_TRUE(page);
      ASSERT_TRUE(waitForPage(page, text("q_token"), kFamilyToken));
      // A page after it and back again: the history holds the family's page
      // behind and before.
      evaluate(page, QStringLiteral("document.getElementById('rules').click(); true"));
      ASSERT_TRUE(waitForPage(page, QStringLiteral("document.title"), QStringLiteral("活动规则")));
      ASSERT_TRUE(waitUntil([&] { return page->canGoBack() && !page->isLoading(); }, 10000));
      page->goBack();
      ASSERT_TRUE(waitForPage(page, text("q_token"), kFamilyToken));
      ASSERT_TRUE(page->canGoForward());
      evaluate(page, QStringLiteral("document.cookie = 'family=one; path=/'; localStorage.setItem('family', 'one'); true"));
      ASSERT_EQ(evaluate(page, QStringLiteral("document.cookie")).toString(), QStringLiteral("family=one"));

      change.happen();

      // The page shown is the next family's, and nothing of the earlier one
      // lies behind or before it.
      EXPECT_TRUE(waitUntil([&] { return !page->canGoBack() && !page->canGoForward(); }, 10000));
      EXPECT_TRUE(waitForPage(page, text("q_token"), change.nextToken));
      EXPECT_EQ(evaluate(page, QStringLiteral("document.cookie")).toString(), QString());
      EXPECT_EQ(evaluate(page, QStringLiteral("String(localStorage.getItem('family'))")).toString(),
                QStringLiteral("null"));
      page->goBack();
      page->goForward();
      EXPECT_TRUE(waitForPage(page, text("q_token"), change.nextToken));
      // A reload asks for the same page of the next family.
      evaluate(page, QStringLiteral("window.before = 'reload'; true"));
      page->reload();
      EXPECT_TRUE(waitForPage(page, QStringLiteral("String(window.before)"), QStringLiteral("undefined")));
      EXPECT_TRUE(waitForPage(page, text("q_token"), change.nextToken));
      EXPECT_FALSE(page->url().toString().contains(kFamilyToken));
      EXPECT_FALSE(page->canGoBack());

      delete stack.data();
      QivConfigUtil::logout();
    }
  }
}
