// The about list, the service agreement from the server or the bundled page,
// and the legal notice.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "SettingsFixture.h"
#include "PageScript.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "settings/AboutTextViewController.h"
#include "settings/AgreementController.h"
#include "settings/AppAboutViewController.h"
#include "web/EasyWebViewController.h"

namespace {
// Drives the about screens through the stack and the sandbox server that the fixture supplies, and
// checks what ends up on top and what it shows. The list test opens panes by a row tap and by
// selector name. The agreement tests set the server's answer first, push the page, wait until it
// is no longer busy, and only then compare the outcome it records with the text its web view
// renders. The small builders each describe one kind of bad answer, and the parameterised cases
// pass them to the server.
class AboutPagesTest : public SettingsTest {
 protected:
  // The text of the page in the agreement's web view.
  static QString pageText(WebView* web) {
    // A document without a body gives an empty string, which loaded() takes as not ready yet
    // instead of as a script error.
    return runPageScript(web, "document.body ? document.body.innerText : ''", 5000).toString();
  }
  static Misbehaviour status(int code) {
    Misbehaviour m;
    m.httpStatus = code;
    return m;
  }
  static Misbehaviour code(int retcode) {
    Misbehaviour m;
    m.retcode = retcode;
    return m;
  }
  static Misbehaviour fault() {
    Misbehaviour m;
    m.fault = true;
    return m;
  }
  static Misbehaviour garbage() {
    Misbehaviour m;
    m.brokenBody = true;
    return m;
  }
  // The null check has to come first. An idle view alone is not enough, since it may not have
  // begun loading, so some text must be there too.
  static bool loaded(WebView* web) { return web && !web->isLoading() && !pageText(web).isEmpty(); }
};
}  // namespace

TEST_F(AboutPagesTest, AboutListHasThreeRowsThatOpenTheirPanes) {
  auto* about = new AppAboutViewController();
  stack->pushViewController(about, nullptr, false);
  TableView* table = about->appAboutTable();
  ASSERT_EQ(table->numberOfRowsInSection(0), 3);
  const QStringList titles{"关于Brevin", "网络服务协议", "版权说明"};
  for (int i = 0; i < 3; ++i) {
    TableViewCell* cell = table->cellForRowAtIndexPath(IndexPath::forRow(i));
    ASSERT_TRUE(cell);
    EXPECT_EQ(labelText(cell, "titleLabel"), titles[i]);
    EXPECT_TRUE(cell->findChild<ImageView*>("disclosure"));
  }
  table->cellWasTapped(table->cellForRowAtIndexPath(IndexPath::forRow(0)));
  auto* web = qobject_cast<EasyWebViewController*>(stack->topViewController());
  ASSERT_TRUE(web);
  EXPECT_EQ(web->webUrl, server.baseUrl() + "/about_us/about_us.html");
  EXPECT_EQ(web->title(), "关于Brevin");

  // Panes are chosen by the selector's text, so the spelling here must match the controller's
  // exactly.
  about->performSelectorWithName("showAgrerment");
  EXPECT_TRUE(qobject_cast<AgreementController*>(stack->topViewController()));
  EXPECT_EQ(stack->viewControllers().size(), 2);  // pushed above the list, the web page gone
  about->performSelectorWithName("showRignt");
  auto* text = qobject_cast<AboutTextViewController*>(stack->topViewController());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->titleStr, "版权说明");
  EXPECT_EQ(text->fileName, "About_right");
  // An empty selector name must be harmless: the stack keeps its two controllers.
  about->performSelectorWithName("");
  EXPECT_EQ(stack->viewControllers().size(), 2);
}

// What the server answers for the agreement, and what the page shows then.
struct AgreementCase {
  const char* name;
  // Runs before the page is pushed, so that the request already meets the prepared answer.
  std::function<void(SandboxServer&)> arrange;
  AgreementController::Shown shown;
  // Empty means that no text is expected and the web view must stay hidden.
  QString textHas;
};
// The parameter is an index into cases(), from which both the test body and the name generator
// look up their entry.
class AgreementPageTest : public AboutPagesTest, public ::testing::WithParamInterface<int> {
 public:
  // A member, so that the lambdas can use the protected builders, and public, so that the
  // instantiation outside the class can call it. The function-local static is built on first use,
  // which matters because the suite's range is computed from its size during static
  // initialisation.
  static const QList<AgreementCase>& cases() {
    static const QList<AgreementCase> all{
        {"Served", [](SandboxServer&) {}, AgreementController::Shown::ServerText, "服务器版 1.0"},
        {"RefusedWithAStatus", [](SandboxServer& s) { s.setMisbehaviour("qiv.getDoc", status(500)); },
         AgreementController::Shown::BundledPage, "文乐故事网络服务协议"},
        {"RefusedWithAReturnCode", [](SandboxServer& s) { s.setMisbehaviour("qiv.getDoc", code(5)); },
         AgreementController::Shown::BundledPage, "文乐故事网络服务协议"},
        {"AFault", [](SandboxServer& s) { s.setMisbehaviour("qiv.getDoc", fault()); },
         AgreementController::Shown::BundledPage, "文乐故事网络服务协议"},
        {"Garbage", [](SandboxServer& s) { s.setMisbehaviour("qiv.getDoc", garbage()); },
         AgreementController::Shown::BundledPage, "文乐故事网络服务协议"},
        {"DataIsANumber", [](SandboxServer& s) { s.setValue("getDoc.data", 7); },
         AgreementController::Shown::Nothing, ""},
    };
    return all;
  }
};

// Each answer is a case of its own (each loads a page in a web engine; they
// run side by side).
TEST_P(AgreementPageTest, AgreementComesFromTheServerOrTheBundledPageAndNeverStaysBusy) {
  const AgreementCase& c = cases()[GetParam()];
  c.arrange(server);
  auto* page = new AgreementController();
  stack->pushViewController(page, nullptr, false);
  // Checked before any waiting: a page that never began its request would otherwise pass the next
  // wait at once.
  EXPECT_TRUE(page->isBusy());
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }, 15000));
  EXPECT_EQ(page->shown, c.shown);
  const QList<SandboxCall> calls = server.receivedCalls();
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_EQ(calls.last().method, "qiv.getDoc");
  EXPECT_EQ(calls.last().param("xieyi_ver"), "1.0");
  EXPECT_EQ(calls.last().param("need"), "story_xieyi");
  if (c.textHas.isEmpty()) {
    EXPECT_TRUE(page->webView->isHidden());
  } else {
    ASSERT_FALSE(page->webView->isHidden());
    // The end of the busy state does not mean that the web engine has rendered the page, so its
    // text is awaited separately before it is compared.
    ASSERT_TRUE(waitUntil([&] { return loaded(page->webView); }, 20000));
    EXPECT_TRUE(pageText(page->webView).contains(c.textHas)) << pageText(page->webView).left(80).toStdString();
  }
}

// The range excludes its end: with six cases the indices run from 0 to 5, and a case added to the
// list is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Answers, AgreementPageTest, ::testing::Range(0, int(AgreementPageTest::cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The case name becomes the last part of the test's name, as in
                           // "Served", so it must be unique and hold only letters, digits and
                           // underscores.
                           return std::string(AgreementPageTest::cases()[info.param].name);
                         });

TEST_F(AboutPagesTest, AFailedAgreementRequestIsReported) {
  server.stop();  // nothing answers
  auto* page = new AgreementController();
  stack->pushViewController(page, nullptr, false);
  ASSERT_TRUE(waitUntil([&] { return !page->isBusy(); }, 35000));
  EXPECT_EQ(page->shown, AgreementController::Shown::BundledPage);
  // Comparing the whole list also proves that the failure is reported once, not repeated.
  EXPECT_EQ(analyticsLabels("http_request_code"), QStringList({"net_error"}));
  EXPECT_EQ(analyticsLabels("http_request_errortime").size(), 1);
  EXPECT_FALSE(AgreementController::bundledAgreement().isEmpty());
}

TEST_F(AboutPagesTest, LegalTextScrollsWhenLongerThanThePage) {
  auto* page = new AboutTextViewController("版权说明", "About_right");
  stack->pushViewController(page, nullptr, false);
  ASSERT_TRUE(page->textLabel);
  ASSERT_TRUE(page->textScroll);
  EXPECT_TRUE(page->textLabel->text().startsWith("版权说明"));
  const qreal textHeight = page->textLabel->height();
  // Without this the scroll check below would prove nothing, as the furthest offset could be zero
  // or less.
  EXPECT_GT(textHeight, page->textScroll->height());  // the notice is longer than the page
  EXPECT_GE(page->textScroll->contentSize().height(), textHeight);
  // Its end can be scrolled into view.
  const qreal end = page->textScroll->contentSize().height() - page->textScroll->height();
  // The furthest offset is content height less visible height: 1500 of content in a 600 high view
  // would give 900. Reading back the same value shows that the view accepts it unclamped.
  page->textScroll->setContentOffset(QPointF(0, end));
  EXPECT_EQ(page->textScroll->contentOffset().y(), end);

  // A missing resource leaves only the titled box.
  auto* empty = new AboutTextViewController("版权说明", "No_such_text");
  stack->pushViewController(empty, nullptr, false);
  EXPECT_FALSE(empty->textLabel);
  EXPECT_TRUE(AboutTextViewController::readTextResource("../html/Corvix_agreement").isEmpty());
}
