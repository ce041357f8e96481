/*
 * Gives the catalog tests a small running app: SetUp resets the shared hub, image loader and
 * analytics, starts a local server and points the hub at it, then forces the network state and
 * makes a window. A test enters through storeFront, which shows a bare store front, or through
 * rootScreen, where the hub builds its own controllers; both use that one window. tapWindowAt and
 * closeTopPane act through clicks on it. TearDown lifts the process-wide overrides, so they do not
 * leak into the next test.
 */
#include "CatalogFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include "ScriptedMoviePlayer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/ChangeAgeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "UserInput.h"
#include "store/QivConfigUtil.h"
#include "views/TapSeriesGuard.h"

void CatalogTest::SetUp() {
  Analytics::reset();
  AppDelegate::resetShared();
  ImageLoader::resetShared();
  Animator::setSpeedFactor(0.1);
  // A failed start returns from SetUp here with window still null; TearDown runs all the same, and
  // its deletes accept null.
  ASSERT_TRUE(server.start());
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  AppDelegate::setOpenUrlHandler([this](const QUrl& url) { openedUrls << url.toString(); });
  window = new Window();
}

void CatalogTest::TearDown() {
  // The store front goes before the window that shows it. The QPointer yields null if storeFront
  // was not called or the controller is already gone.
  delete front.data();
  delete window;
  window = nullptr;
  AppDelegate::setOpenUrlHandler({});
  MoviePlayer::setFactory({});
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  server.stop();
  Dispatch::waitForGlobal();
  AppDelegate::resetShared();
  Animator::setSpeedFactor(1.0);
  Analytics::reset();
}

MoreStoriesViewController* CatalogTest::storeFront() {
  if (!front) {
    front = new MoreStoriesViewController();
    window->setRootViewController(front);
    window->makeKeyAndVisible();
    front->view();
  }
  return front;
}

HeadViewController* CatalogTest::rootScreen() {
  AppDelegate* hub = AppDelegate::shared();
  // headVC marks the hub as built, so later calls return the same screen. The player factory is
  // set first, so players made while building are scripted ones.
  if (!hub->headVC) {
    MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
    hub->window = window;
    hub->buildRootControllers();
    window->setRootViewController(hub->homeVC);
    window->makeKeyAndVisible();
  }
  return hub->headVC;
}

void CatalogTest::tapWindowAt(const QPoint& at) { UserInput::clickAt(window, at); }

bool CatalogTest::closeTopPane(StackedViewController* stack) {
  // Counted before the tap, so success means a smaller stack, not an empty one.
  const qsizetype panes = stack->viewControllers().size();
  if (!waitUntil([&] { return !TapSeriesGuard::isGuarding(stack->view()); }, 5000)) return false;
  tapWindowAt(stack->view()->mapTo(window, QPoint(40, 300)));
  return waitUntil([&] { return stack->viewControllers().size() < panes; }, 5000);
}

QStringList CatalogTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}

void CatalogTest::chooseAge(const QString& title, qint64 filterAge) {
  UserDefaults::standard().setString(title, QString::fromLatin1(ChangeAgeViewController::kCategoryViewAgeKey));
  QivConfigUtil::updateLocalCacheAge(filterAge);
}

void CatalogTest::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deferred deletions pending, so they are sent by hand; otherwise objects
    // closed with deleteLater could outlive the wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
