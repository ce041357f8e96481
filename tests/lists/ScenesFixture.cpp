/*
 * Gives each test a running app and takes it down again, with helpers that seed the store and read
 * back calls, events and lists. Setup points the hub at the started server before the root screens
 * are built, then drops the calls made during start-up, so a test counts only its own. The
 * overrides and the shared hub outlive a test object, so teardown resets them for the next one.
 */
#include "ScenesFixture.h"

#include <QPointer>

#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Window.h"
#include "store/QivDBUtil.h"

void ScenesTest::SetUp() {
  AppDelegate::resetShared();
  ImageLoader::resetShared();
  Analytics::reset();
  Animator::setSpeedFactor(0.1);
  ASSERT_TRUE(server.start());
  AppDelegate* hub = AppDelegate::shared();
  hub->selectedAPIURL = server.apiUrl();
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  // Scaled onto its stage, as the app's window is.
  Window::setStartScale(0.75);
  hub->window = new Window();
  Window::setStartScale(0);
  hub->buildRootControllers();
  hub->window->setRootViewController(hub->homeVC);
  hub->window->makeKeyAndVisible();
  hub->bodyVC->view();
  settle(100);
  server.clearReceivedCalls();
}

void ScenesTest::TearDown() {
  // Taken before the hub is reset, while the hub still leads to it. If the reset deletes the
  // window, this pointer turns null and the later delete does nothing.
  QPointer<Window> window = AppDelegate::shared()->window;
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  server.stop();
  Dispatch::waitForGlobal();
  AppDelegate::resetShared();
  delete window.data();
  Animator::setSpeedFactor(1.0);
  Analytics::reset();
}

// Deferred deletes are sent by hand because processEvents alone leaves them pending when no event
// loop is running.
void ScenesTest::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

ScenePtr ScenesTest::storeScene(const QString& id, const QString& name, bool custom) {
  auto s = std::make_shared<Scene>();
  s->sceneId = id;
  s->sceneName = name;
  s->isCustomScene = custom;
  QivDBUtil::addScene(s);
  return s;
}

// Hands the call straight to the server object and builds the story from the returned map, so no
// event loop has to turn.
SongPtr ScenesTest::catalogueStory(qint64 id) {
  SandboxCall call;
  call.method = call.xmlMethod = QStringLiteral("wenlo.getAudioInfo");
  call.params = {{"audio_id", QString::number(id)}};
  const QVariantMap answer = server.dispatch(call);
  return Song::buildSongObjectForDict(answer.value(QStringLiteral("audio")),
                                      answer.value(QStringLiteral("audio_domain")).toString());
}

QList<SandboxCall> ScenesTest::calls(const QString& xmlMethod) const {
  QList<SandboxCall> out;
  for (const SandboxCall& c : server.receivedCalls())
    if (c.xmlMethod == xmlMethod) out << c;
  return out;
}

QList<QVariantMap> ScenesTest::statEvents(const QString& event) const {
  QList<QVariantMap> out;
  for (const QVariantMap& e : server.events())
    if (e.value(QStringLiteral("event")).toString() == event) out << e;
  return out;
}

QStringList ScenesTest::ids(const QList<SongPtr>& songs) {
  QStringList out;
  for (const SongPtr& s : songs) out << (s ? s->songId : QStringLiteral("null"));
  return out;
}

// A record without a label adds an empty string, so the list's size still counts the matching
// events.
QStringList ScenesTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}
