// The script bridge in a real web view against the stand-in server's pages:
// the probe, the "open_window" handler and the full-screen page it opens.
#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "WebFixture.h"
#include "app/AppDelegate.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "player/SongViewController.h"
#include "views/ErrorPageView.h"
#include "web/FullScreenWebViewController.h"
#include "web/VKEasyWebViewController.h"
#include "web/VideoViewController.h"
#include "web/WebScriptBridge.h"

namespace {
class ScriptBridgeTest : public WebTest {
 protected:
  static QString text(const char* id) { return QStringLiteral("document.getElementById('%1').textContent").arg(id); }
};
}  // namespace

TEST_F(ScriptBridgeTest, ProbeAnswers) {
  const QStringList ops = VKEasyWebViewController::bridgeOperations();
  struct Case {
    QVariant message;
    std::optional<QString> answer;
  };
  const Case cases[] = {
      {"func_exists#open_window", QStringLiteral("1")},
      {"func_exists#open_window:", QStringLiteral("1")},
      {"func_exists#hideKeyBoard", QStringLiteral("1")},
      {"func_exists#hideKeyBoard:", QStringLiteral("1")},
      {"func_exists#no_such_thing", QStringLiteral("0")},
      {"func_exists#", QStringLiteral("0")},
      {"func_exists", std::nullopt},
      {"hello", std::nullopt},
      {"other#open_window", std::nullopt},
      {QVariant(42), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(WebScriptBridge::probeAnswer(c.message, ops), c.answer) << c.message.toString().toStdString();
}

TEST_F(ScriptBridgeTest, PageProbesAndOpensTheFullScreenPageWhichPausesPlayback) {
  auto* engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();
  engine->isPlay = true;
  engine->isManualPause = false;

  auto* stack = new StackedViewController(new ViewController());
  stack->view()->resize(1024, 624);
  show(stack, 1024, 624);
  auto* pane = new VKEasyWebViewController(server.baseUrl() + "/pages/bridge.html", QStringLiteral("亲子共读小贴士"));
  stack->pushViewController(pane, false);
  ASSERT_TRUE(pane->myWebView);
  ASSERT_TRUE(pane->bridge);

  // The page connected, got the greeting and asked the probe twice.
  ASSERT_TRUE(waitForPage(pane->myWebView, text("ready"), QStringLiteral("已连接")));
  EXPECT_TRUE(waitForPage(pane->myWebView, text("probe"), QStringLiteral("1")));
  EXPECT_TRUE(waitForPage(pane->myWebView, text("probe2"), QStringLiteral("0")));
  EXPECT_TRUE(waitForPage(pane->myWebView, text("greeting"), WebScriptBridge::kGreeting));
  EXPECT_TRUE(pane->isLoad);

  // The page's button calls "open_window": the full-screen page opens on the
  // given address, playback pauses, and the page hears the acknowledgement.
  evaluate(pane->myWebView, QStringLiteral("document.getElementById('open').click(); true"));
  ASSERT_TRUE(waitUntil([&] { return pane->presentedViewController() != nullptr; }, 10000));
  auto* full = qobject_cast<FullScreenWebViewController*>(pane->presentedViewController());
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->stringUrl, server.baseUrl() + "/video/play/1.html");
  EXPECT_TRUE(engine->isManualPause);
  EXPECT_FALSE(engine->isPlay);
  EXPECT_TRUE(waitForPage(pane->myWebView, text("answer"), WebScriptBridge::kAcknowledgement));
  EXPECT_TRUE(waitForPage(full->webView, QStringLiteral("document.title"), QStringLiteral("正在播放")));

  // Closing it blanks its page (which stops what it played).
  QPointer<WebView> web = full->webView;
  full->backAction();
  ASSERT_TRUE(web);
  EXPECT_EQ(web->engineView()->page()->requestedUrl(), QUrl("about:blank"));
  EXPECT_TRUE(waitUntil([&] { return pane->presentedViewController() == nullptr; }, 5000));
  delete stack;
}

TEST_F(ScriptBridgeTest, BackButtonLeavesTheFirstPageAndAMissingPageShowsTheErrorPage) {
  auto* stack = new StackedViewController(new ViewController());
  show(stack, 1024, 624);
  auto* pane = new VKEasyWebViewController(server.baseUrl() + "/pages/error/404.html", QStringLiteral("x"));
  stack->pushViewController(pane, false);
  ASSERT_TRUE(waitUntil([&] { return pane->errorPage && pane->errorPage->isVisible(); }, 15000));
  EXPECT_EQ(pane->errorPage->errorType, ErrorPageView::LoadError);
  EXPECT_EQ(pane->errorPage->parentWidget(), pane->view());
  EXPECT_FALSE(pane->isLoad);
  pane->backAction();
  EXPECT_TRUE(waitUntil([&] { return stack->viewControllers().isEmpty(); }, 3000));
  delete stack;
}

TEST_F(ScriptBridgeTest, VideoPaneLoadsItsStartPageAndReloadsAfreshWithANewBridge) {
  VideoViewController video;
  show(&video, 1024, 624);
  ASSERT_TRUE(video.webView);
  EXPECT_TRUE(waitForPage(video.webView, text("probe"), QStringLiteral("1")));
  EXPECT_EQ(video.webView->url().toString(), server.baseUrl() + "/video/");
  QPointer<WebView> first = video.webView;
  QPointer<WebViewJavascriptBridge> firstBridge = video.bridge;
  video.reloadMyWebView();
  EXPECT_EQ(video.reloads, 1);
  EXPECT_NE(video.webView.data(), first.data());
  EXPECT_NE(video.bridge.data(), firstBridge.data());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(waitForPage(video.webView, text("probe"), QStringLiteral("1")));
  video.view()->setParent(nullptr);
}

TEST_F(ScriptBridgeTest, AStartPageThatCannotLoadLeavesTheVideoPaneBlankNotAnEnginePage) {
  // The pane has no error page of its own: with the site out of reach it stays
  // white, and the engine's own page for the failure (in English, with its
  // own buttons) never shows in it.
  const quint16 port = QUrl(server.baseUrl()).port();
  server.stop();
  VideoViewController video;
  show(&video, 1024, 624);
  ASSERT_TRUE(video.webView);
  ASSERT_TRUE(waitUntil([&] { return video.webView->lastErrorCode() < 0; }, 15000));
  QTest::qWait(500);
  const QVariant shown = evaluate(video.webView, QStringLiteral("document.body ? document.body.innerText : ''"));
  ASSERT_TRUE(shown.isValid()) << "the page did not answer";
  EXPECT_TRUE(shown.toString().isEmpty()) << shown.toString().toStdString();
  // With the site back, a reload (the panes' reload buttons) asks for the
  // start page again, although no page came in its place.
  ASSERT_TRUE(server.start(port));
  video.webView->reload();
  EXPECT_TRUE(waitForPage(video.webView, text("probe"), QStringLiteral("1")));
  video.view()->setParent(nullptr);
}

TEST_F(ScriptBridgeTest, FullScreenBackBarHidesAfterThreeSecondsAndTapsToggleIt) {
  FullScreenWebViewController full;
  full.stringUrl = server.baseUrl() + "/video/play/3.html";
  show(&full);
  ASSERT_TRUE(full.bgView);
  EXPECT_TRUE(full.isBarShown());
  EXPECT_TRUE(full.timer.isActive());
  EXPECT_EQ(full.timer.interval(), 3000);
  // A tap within the first 3 s: hidden after 0.3 s.
  full.handleTap();
  EXPECT_EQ(full.timer.interval(), 300);
  ASSERT_TRUE(waitUntil([&] { return !full.isBarShown(); }, 2000));
  EXPECT_EQ(full.bgView->y(), -FullScreenWebViewController::kBarHeight);
  // A tap while hidden: back for 3 s.
  full.handleTap();
  EXPECT_TRUE(waitUntil([&] { return full.isBarShown() && full.timer.isActive(); }, 2000));
  EXPECT_EQ(full.timer.interval(), 3000);
  // A click on the page itself (the engine's own widget) toggles it too.
  ASSERT_TRUE(waitForPage(full.webView, QStringLiteral("document.title"), QStringLiteral("正在播放")));
  QWidget* surface = full.webView->engineView()->focusProxy();
  ASSERT_NE(surface, nullptr);
  QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(500, 400));
  EXPECT_EQ(full.timer.interval(), 300);
  full.view()->setParent(nullptr);
}
