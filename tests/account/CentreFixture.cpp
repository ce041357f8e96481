/*
 * Gives the account pane tests a running server, a new store and a network that counts as
 * reachable over Wi-Fi, then takes all of it down again. The shared AppDelegate is reset before it
 * receives the API address, and that address exists only once the server has started. TearDown
 * closes open alerts and lifts the overrides, so neither reaches the next test.
 */
#include "CentreFixture.h"

#include "CoreMethods.h"
#include "app/AppDelegate.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImagePickerController.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"

void CentreTest::SetUp() {
  WLDBManager::resetShareInstance();
  ASSERT_TRUE(server.start());
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
}

void CentreTest::TearDown() {
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(-1, false);
  ImagePickerController::setPickerOverride({});
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  server.stop();
  AppDelegate::resetShared();
  WLDBManager::resetShareInstance();
}

void CentreTest::logIn() {
  QivConfigUtil::setToken(SandboxDemo::kToken);
  // The same id appears in the pane's ID row.
  QivConfigUtil::setUserId(QStringLiteral("10001"));
}

int CentreTest::callsOf(const QString& method) const {
  int n = 0;
  // The comparison counts as 1 or 0, so the sum is the number of matching calls.
  for (const SandboxCall& c : server.receivedCalls()) n += c.method == method;
  return n;
}
