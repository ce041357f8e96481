#include <QApplication>
#include <QUrl>
#include <cstdio>

#include "BuildConfig.h"
#include "app/AppCommandLine.h"
#include "api/ApiDeployment.h"
#include "app/AppDelegate.h"
#include "platform/UnixSignals.h"
#include "platform/camera/CaptureSession.h"
#include "platform/services/SingleInstance.h"
#include "platform/ui/WebBrowserViewController.h"
#include "platform/ui/Window.h"
#include "player/PlayCommandLine.h"

// wenlo [--api URL] [--open URL] [--push FILE.json] [--scale F] [--camera-image FILE-or-FOLDER]
// A second start hands --open and --push to the running instance and exits.
int main(int argc, char** argv) {
  const QString noDisplay = AppCommandLine::missingDisplay(argc, argv);
  if (!noDisplay.isEmpty()) {
    std::fprintf(stderr, "wenlo: %s\n", qPrintable(noDisplay));
    return AppCommandLine::kNoDisplayExitCode;
  }
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName("wenlo");
  QApplication::setApplicationDisplayName(QString::fromUtf8(WENLO_APP_NAME));
  QApplication::setApplicationVersion(WENLO_APP_VERSION);
  UnixSignals::quitOnTerminate();

  const AppCommandLine::Options options = AppCommandLine::parse(QApplication::arguments());
  if (!options.error.isEmpty()) {
    std::fprintf(stderr, "wenlo: %s\n", qPrintable(options.error));
    return 2;
  }

  SingleInstance instance;
  if (instance.start() == SingleInstance::Start::AnotherRuns) {
    // Another instance runs: it gets the message (or is only brought forward).
    const QByteArray message = AppCommandLine::handOverMessage(options).value_or(QByteArray("{}"));
    const SingleInstance::Sent sent = SingleInstance::sendToRunning(message);
    if (sent == SingleInstance::Sent::Sent) return 0;
    std::fprintf(stderr, "wenlo: %s\n", SingleInstance::describe(sent));
    return 1;
  }

  // Developer option: "--camera-image FILE-or-FOLDER" stands in for the camera.
  CaptureDevice::configureFromArguments(QApplication::arguments());
  AppDelegate* delegate = AppDelegate::shared();
  // Pages that should leave the app go through the app's one opener.
  WebBrowserViewController::setOpenExternallyHandler([](const QUrl& url) { AppDelegate::openExternalUrl(url); });
  // --api URL: the endpoint of this run, as the debug tool would choose it.
  if (!options.api.isEmpty()) {
    delegate->selectedAPIURL = options.api;
    ApiDeployment::setRunEndpoint(options.api);
  }
  QVariantMap launchOptions;
  if (!options.pushPayload.isEmpty())
    launchOptions.insert(QString::fromLatin1(AppDelegate::kRemoteNotificationKey), options.pushPayload);
  delegate->didFinishLaunchingWithOptions(launchOptions);
  delegate->watchLifecycle();
  QObject::connect(&instance, &SingleInstance::messageReceived, delegate, &AppDelegate::handOverMessageReceived);
  if (!options.openUrl.isEmpty()) delegate->openURL(QUrl(options.openUrl), QString());
  // Developer option: "--play URL-or-file ..." plays at once.
  PlayCommandLine::apply(QApplication::arguments(), delegate->window);
  return app.exec();
}
