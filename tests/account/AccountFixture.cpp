/*
 * Puts the shared state behind the account dialogs into a known condition before a test and clears
 * it again afterwards. SetUp resets the shared objects, starts the server and only then hands out
 * its addresses, because they come from the running server. The helpers open the log-in dialog and
 * read back what a test caused: calls the server received, pending analytics records, texts on
 * screen and posted notifications.
 */
#include "AccountFixture.h"

#include "account/LoginEntryController.h"
#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

void AccountTest::SetUp() {
  Analytics::reset();
  ImageLoader::resetShared();
  AppDelegate::resetShared();
  // A failed start leaves SetUp here; TearDown still runs, and window and observer are then null,
  // which delete accepts.
  ASSERT_TRUE(server.start());
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
                                     QStringLiteral("qiv_device_id"));
  HttpClient::setReachableOverride(true);
  ShareClient::setLoginProvider(QUrl(server.baseUrl()));
  window = new Window();
  root = new ViewController();
  window->setRootViewController(root);
  window->show();
  observer = new QObject();
}

void AccountTest::TearDown() {
  delete observer;
  observer = nullptr;
  delete window;
  window = nullptr;
  AppDelegate::resetShared();
  ShareClient::setLoginProvider(QUrl());
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  server.stop();
  Dispatch::waitForGlobal();
  Analytics::reset();
}

LoginEntryController* AccountTest::openLogin(quint64 mode) {
  auto* login = new LoginEntryController(mode);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  root->presentViewController(nav, false);
  return login;
}

// Null when nothing is presented or when the presented controller is not a navigation controller.
NavigationController* AccountTest::dialog() const {
  return qobject_cast<NavigationController*>(root->presentedViewController());
}

int AccountTest::callsOf(const QString& method) const {
  int n = 0;
  for (const SandboxCall& call : server.receivedCalls())
    if (call.method == method) ++n;
  return n;
}

QVariantMap AccountTest::lastParams(const QString& method) const {
  // A call never received and a call without parameters both give an empty map; callsOf() tells
  // them apart.
  const auto call = server.lastCall(method);
  return call ? call->params : QVariantMap();
}

QStringList AccountTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  // The id may stand in either field, and a record matching in both still adds one label.
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}

QStringList AccountTest::overlayTexts(QWidget* view) {
  QStringList texts;
  // Overlays without text are left out, and the toast, if there is one, comes last.
  for (ProgressHUD* hud : view->findChildren<ProgressHUD*>())
    if (!hud->labelText().isEmpty()) texts << hud->labelText();
  const QString toast = Toast::currentText(view);
  if (!toast.isEmpty()) texts << toast;
  return texts;
}

void AccountTest::recordNotifications(std::initializer_list<NotificationName> names) {
  // Names are appended in the order of posting, repeats included.
  for (NotificationName name : names)
    NotificationCenter::defaultCenter().addObserver(observer, name, [this](const Notification& n) { posted << n.name; });
}
