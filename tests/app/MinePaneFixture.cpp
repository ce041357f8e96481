/*
 * Gives the mine pane tests a loopback server, a known device id and forced Wi-Fi, then takes the
 * global overrides back so the next test starts clean. Scenes handed to pane() go into the store
 * before the root screen is built, because the shelf is filled from the store. Statistics are read
 * from what the server received, usage labels from the records still pending in the process.
 * Posted work moves on only while settle() runs the event loop.
 */
#include "MinePaneFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/NewFeatureViewController.h"
#include "platform/ui/Button.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageLoader.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

void MinePaneTest::SetUp() {
  ShellTest::SetUp();
  Analytics::reset();
  ImageLoader::resetShared();
  Animator::setSpeedFactor(0.1);
  // A failed start leaves SetUp here, before the app is pointed at an address nobody serves.
  ASSERT_TRUE(server.start());
  app()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
}

void MinePaneTest::TearDown() {
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  server.stop();
  Dispatch::waitForGlobal();
  Animator::setSpeedFactor(1.0);
  Analytics::reset();
  ShellTest::TearDown();
}

BodyViewController* MinePaneTest::pane(const QList<ScenePtr>& stored) {
  if (!stored.isEmpty()) QivDBUtil::addSceneList(stored);
  AppDelegate* hub = appWithRootScreen();
  // The root screen opens on the store front; the mine tab shows the pane.
  hub->headVC->mineBtnClick(hub->headVC->mineBtn);
  hub->bodyVC->view();
  settle(100);
  return hub->bodyVC;
}

ScenePtr MinePaneTest::standardScene(const QString& id, const QString& name) {
  auto s = std::make_shared<Scene>();
  s->sceneId = id;
  s->sceneName = name;
  return s;
}

ScenePtr MinePaneTest::customScene(const QString& id, const QString& name) {
  ScenePtr s = standardScene(id, name);
  s->isCustomScene = true;
  return s;
}

QList<QVariantMap> MinePaneTest::statEvents(const QString& event) {
  QList<QVariantMap> out;
  for (const QVariantMap& e : server.events())
    if (e.value(QStringLiteral("event")).toString() == event) out << e;
  return out;
}

QStringList MinePaneTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  // A record matches if either its "event" or its "id" field carries the wanted name.
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}

void MinePaneTest::markLaterStartWithoutJingleOrGate() {
  UserDefaults& d = UserDefaults::standard();
  d.setBool(true, QString::fromLatin1(QivConfigUtil::kEverLaunched));
  d.setString(QStringLiteral("false"), QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  d.setString(QStringLiteral("0"), QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  QivConfigUtil::updateChangeSureParents(false);
  NewFeatureViewController::setTimeScale(0.0001);  // ShellTest sets it back
}

void MinePaneTest::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() does not deliver deferred deletions, so objects given to deleteLater() would
    // outlive the wait without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
