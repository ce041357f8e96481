/*
 * Gives a test a new hub and records what the app logs meanwhile. A Qt message handler copies
 * wenlo.app lines into a mutex-guarded list, from which the start-up steps are read back in order.
 * TearDown restores the earlier handler first, then stops what the test started.
 */
#include "ShellFixture.h"

#include <QMutexLocker>

#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "app/StatusPollThread.h"
#include "messages/AlertPushMsg.h"
#include "platform/services/PushClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

namespace {
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && QByteArray(context.category) == "wenlo.app") {
    // Qt calls the handler on whichever thread logs, so workers may append while the test reads.
    QMutexLocker lock(&g_logMutex);
    g_log.append(message);
  }
  // Info lines are recorded at most, not passed on.
  if (g_previous && type != QtInfoMsg) g_previous(type, context, message);
}
}  // namespace

void ShellTest::SetUp() {
  AppDelegate::resetShared();
  AlertPushMsg::clearPresenters();
  NewFeatureViewController::setTimeScale(1.0);
  clearLog();
  g_previous = qInstallMessageHandler(capture);
  AppDelegate::setOpenUrlHandler([this](const QUrl& url) { openedUrls.append(url.toString()); });
}

void ShellTest::TearDown() {
  qInstallMessageHandler(g_previous);
  AppDelegate* hub = AppDelegate::shared();
  hub->stopUpdateVIPStateTimer();
  waitUntil([] { return StatusPollThread::runningCount() == 0; }, 5000);
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissOverlay(false);
  AlertPushMsg::clearPresenters();
  // The handler from SetUp captures this fixture, so it must not outlive it.
  AppDelegate::setOpenUrlHandler({});
  PushClient::setOnDeviceToken({});
  // Fetched before the reset drops the hub; the QPointer turns null if the window dies with it,
  // making the delete harmless.
  QPointer<Window> window = hub->window;
  AppDelegate::resetShared();
  delete window.data();
  NewFeatureViewController::setTimeScale(1.0);
}

AppDelegate* ShellTest::app() { return AppDelegate::shared(); }

AppDelegate* ShellTest::appWithRootScreen() {
  AppDelegate* hub = app();
  hub->window = new Window();
  hub->buildRootControllers();
  hub->window->setRootViewController(hub->homeVC);
  hub->window->makeKeyAndVisible();
  return hub;
}

QStringList ShellTest::appLog() {
  QMutexLocker lock(&g_logMutex);
  return g_log;
}

QStringList ShellTest::startupSteps() {
  QStringList steps;
  // The prefix has 10 characters: "start-up: window" gives "window".
  for (const QString& line : appLog())
    if (line.startsWith(QLatin1String("start-up: "))) steps.append(line.mid(10));
  return steps;
}

void ShellTest::clearLog() {
  QMutexLocker lock(&g_logMutex);
  g_log.clear();
}
