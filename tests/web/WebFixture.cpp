/*
 * Gives each web test its own server and a new hub pointed at it, and replaces process-wide
 * services with test ones. Addresses meant to open outside the app are collected in openedUrls.
 * TearDown takes the handlers and overrides back, since they would otherwise outlive the fixture.
 * Page checks go through evaluate(), which waitForPage() repeats until the text matches or time is
 * up.
 */
#include "WebFixture.h"
#include "PageScript.h"

#include <QElapsedTimer>

#include "ScriptedMoviePlayer.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "messages/AlertPushMsg.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Animator.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebBrowserViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "store/WLDBManager.h"

void WebTest::SetUp() {
  WLDBManager::resetShareInstance();
  // A failed start leaves SetUp here: gtest then skips the test body but still runs TearDown,
  // which must cope with the steps below not done.
  ASSERT_TRUE(server.start());
  AppDelegate::resetShared();
  AlertPushMsg::clearPresenters();
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  AppDelegate::setOpenUrlHandler([this](const QUrl& url) { openedUrls << url.toString(); });
  WebBrowserViewController::setOpenExternallyHandler([this](const QUrl& url) { openedUrls << url.toString(); });
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  Animator::setSpeedFactor(0);
}

void WebTest::TearDown() {
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissOverlay(false);
  AlertPushMsg::clearPresenters();
  // The QPointer turns null if the window goes while the hub is reset, and the delete below then
  // does nothing.
  QPointer<Window> window = AppDelegate::shared()->window;
  for (QWidget* w : windows) delete w;
  windows.clear();
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  // The handlers capture this fixture, so they must be gone before it is.
  AppDelegate::setOpenUrlHandler({});
  WebBrowserViewController::setOpenExternallyHandler({});
  MoviePlayer::setFactory({});
  Animator::setSpeedFactor(1);
  AppDelegate::resetShared();
  delete window.data();
  server.stop();
  WLDBManager::resetShareInstance();
}

void WebTest::buildRootScreen() {
  AppDelegate* hub = AppDelegate::shared();
  hub->window = new Window();
  hub->buildRootControllers();
  hub->window->setRootViewController(hub->homeVC);
  hub->window->makeKeyAndVisible();
}

void WebTest::show(ViewController* vc, int width, int height) {
  auto* host = new QWidget();
  host->resize(width, height);
  vc->view()->setParent(host);
  vc->view()->show();
  host->show();
  // No container drives this controller, so its appearance calls are made by hand, as an
  // unanimated pair.
  vc->beginAppearanceTransition(true, false);
  vc->endAppearanceTransition();
  windows << host;
}

QVariant WebTest::evaluate(WebView* view, const QString& script, int timeoutMs) {
  return runPageScript(view, script, timeoutMs);
}

// A null view just runs out the time. The clock is read only between tries, so a script begun near
// the end can overrun timeoutMs by about 2 s.
bool WebTest::waitForPage(WebView* view, const QString& script, const QString& expected, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < timeoutMs) {
    if (view && evaluate(view, script, 2000).toString() == expected) return true;
    // The condition never holds, which makes this a pause of 100 ms between tries.
    waitUntil([] { return false; }, 100);
  }
  return false;
}
