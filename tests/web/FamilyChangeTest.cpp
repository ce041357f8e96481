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

// The web panes, each pushed showing an address; open answers its web view.
struct Pane {
  const char* what;
  std::function<WebView*(StackedViewController*, const QString& address)> open;
};
const Pane kPanes[] = {
    {"ActivityPage",
     [](StackedViewController* s, const QString& address) {
       auto* pane = new TopAtvViewController(address, 1, QString());
       s->pushViewController(pane, false);
       return pane->myWebView.data();
     }},
    {"EmbeddedPage",
     [](StackedViewController* s, const QString& address) {
       auto* pane = new EasyWebViewController(address, QStringLiteral("关于"), QRect(0, 0, 820, 709));
       s->pushViewController(pane, false);
       return pane->myWebView.data();
     }},
    {"PushedPage",
     [](StackedViewController* s, const QString& address) {
       auto* pane = new VKEasyWebViewController(address, QStringLiteral("收货地址"));
       s->pushViewController(pane, false);
       return pane->myWebView.data();
     }},
};
// The changes of family, and the token of the family after them.
struct Change {
  const char* what;
  std::function<void()> happen;
  QString nextToken;
};
const Change kChanges[] = {
    {"LogOut", [] { QivConfigUtil::logout(); }, QString()},
    {"AnotherFamilysLogIn", [] { QivConfigUtil::signInWithToken(QStringLiteral("next-family-token")); },
     QStringLiteral("next-family-token")},
};

// Each pane after each change is a case of its own (each loads its pages for
// seconds, and the cases run side by side).
class FamilyChangeTest : public WebTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void TearDown() override {
    delete stack.data();
    WebTest::TearDown();
  }
  static QString text(const char* id) { return QStringLiteral("document.getElementById('%1').textContent").arg(id); }
  QPointer<StackedViewController> stack;
};
}  // namespace

TEST_P(FamilyChangeTest, NoPaneReachesAPageOfTheFamilyBefore) {
  const Pane& p = kPanes[std::get<0>(GetParam())];
  const Change& change = kChanges[std::get<1>(GetParam())];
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
}

INSTANTIATE_TEST_SUITE_P(
    PaneAndChange, FamilyChangeTest,
    ::testing::Combine(::testing::Range(0, int(std::size(kPanes))), ::testing::Range(0, int(std::size(kChanges)))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::string(kPanes[std::get<0>(info.param)].what) + "After" + kChanges[std::get<1>(info.param)].what;
    });
