/*
 * Puts process-wide state into a known condition around each test, with API calls going to the
 * local server and media to a scripted player. SetUp replaces the shared objects before it builds
 * the engine and window; TearDown deletes those two first and then resets the shared objects.
 * releaseHeldAndSettle follows the answers through connection, worker and main thread in turn.
 */
#include "StandInAppTest.h"

#include <memory>

#include "ScriptedMoviePlayer.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/media/MoviePlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "player/SongViewController.h"
#include "store/WLDBManager.h"

void StandInAppTest::SetUp() {
  WLDBManager::resetShareInstance();
  Analytics::reset();
  ImageLoader::resetShared();
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  AppDelegate::resetShared();
  // A failed start leaves SetUp here, yet TearDown still runs: window and engine are then null,
  // which delete accepts.
  ASSERT_TRUE(server.start());
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();
  window = new Window();
  root = new ViewController();
  window->setRootViewController(root);
  window->show();
}

void StandInAppTest::TearDown() {
  delete window;
  window = nullptr;
  delete engine;
  engine = nullptr;
  AppDelegate::resetShared();
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  server.stop();
  MoviePlayer::setFactory({});
  Reachability::setStatusOverride(std::nullopt);
  // Work still on the workers may use the database, so it finishes before the reset.
  Dispatch::waitForGlobal();
  WLDBManager::resetShareInstance();
  Analytics::reset();
  Clock::reset();
}

bool StandInAppTest::releaseHeldAndSettle(int timeoutMs) {
  // Taken before the release, so that calls opened later do not prolong the wait unless the server
  // holds them.
  const QStringList open = XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers();
  server.releaseHeld();
  const bool ended = waitUntil(
      [&] {
        if (server.heldCount() > 0) return false;
        for (const QString& id : XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers())
          if (open.contains(id)) return false;
        return true;
      },
      timeoutMs);
  // The workers are asked without blocking the main thread: their work may
  // wait for it.
  if (!ended || !waitUntil([] { return Dispatch::waitForGlobal(0); }, timeoutMs)) return false;
  // Shared with the posted call, which can still run after a timeout has ended this function.
  auto posted = std::make_shared<bool>(false);
  Dispatch::main([posted] { *posted = true; });
  return waitUntil([posted] { return *posted; }, timeoutMs);
}
