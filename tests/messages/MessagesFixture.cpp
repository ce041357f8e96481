/*
 * Brings process-wide state to a known point around each test: SetUp resets the store and the app
 * object and directs the app to a started server, and TearDown closes alerts, lifts the overrides
 * and resets both again.
 */
#include "MessagesFixture.h"

#include "app/AppDelegate.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "store/WLDBManager.h"

void MessagesTest::SetUp() {
  WLDBManager::resetShareInstance();
  ASSERT_TRUE(server.start());
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  AppDelegate::setOpenUrlHandler([this](const QUrl& url) { openedUrls << url.toString(); });
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
}

void MessagesTest::TearDown() {
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  // The handler captures this fixture, so it must be removed before the fixture is destroyed.
  AppDelegate::setOpenUrlHandler({});
  server.stop();
  AppDelegate::resetShared();
  WLDBManager::resetShareInstance();
}
