/*
 * Brings the process-wide state that the study tests share to a known start and undoes it
 * afterwards. SetUp starts the local server before pointing the app's API and file addresses at
 * it, forces the network state, signs in and shows a 1024 x 768 window. TearDown takes down the
 * interface first, then drops the overrides, stops the server and resets the singletons.
 */
#include "StudyFixture.h"

#include <QPainter>

#include "CoreMethods.h"
#include "app/AppDelegate.h"
#include "platform/Clock.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/camera/BarcodeReader.h"
#include "platform/camera/CaptureSession.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"

void StudyTest::SetUp() {
  WLDBManager::resetShareInstance();
  // A failed start leaves SetUp here. The test body is then skipped but TearDown still runs, and
  // deleting the null window does nothing.
  ASSERT_TRUE(server.start());
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  UserDefaults::standard().setString(server.baseUrl() + "/", QStringLiteral("server_file"));
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  Animator::setSpeedFactor(1);  // messages stay long enough to be seen
  Analytics::reset();
  signIn();
  window = new Window();
  auto* root = new ViewController();
  root->setView(new View(QRectF(0, 0, 1024, 768)));
  window->setRootViewController(root);
  window->makeKeyAndVisible();
}

void StudyTest::TearDown() {
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
  for (CustomAlertView* a : CustomAlertView::visibleAlerts()) a->close();
  // Released by hand because the member's own destructor would run only after the resets below.
  stack_.reset();
  delete window;
  window = nullptr;
  // SetUp never sets the camera source or the clock; these two lines undo what a test itself
  // changed.
  CaptureDevice::setSourceFactory({});
  Clock::reset();
  Animator::setSpeedFactor(1);
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  server.stop();
  AppDelegate::resetShared();
  WLDBManager::resetShareInstance();
}

void StudyTest::signIn(const QString& uid) {
  UserDefaults& d = UserDefaults::standard();
  d.setString(SandboxDemo::kToken, QString::fromLatin1(QivConfigUtil::kAppToken));
  d.setString(uid, QString::fromLatin1(QivConfigUtil::kUserId));
  d.setString(QStringLiteral("小文"), QString::fromLatin1(QivConfigUtil::kKidNickname));
}

int StudyTest::callsOf(const QString& method) const {
  int n = 0;
  for (const SandboxCall& c : server.receivedCalls()) n += c.method == method;
  return n;
}

StackedViewController* StudyTest::stack() {
  // Built on the first call; later calls return the same stack, which the fixture owns.
  if (!stack_) {
    stack_ = std::make_unique<StackedViewController>(new ViewController());
    stack_->setFrame(QRect(0, 0, 1024, 624));
    stack_->view()->resize(1024, 624);
    // The stack is not attached to the window here, so its appearance transition is driven by
    // hand.
    stack_->beginAppearanceTransition(true, false);
    stack_->endAppearanceTransition();
  }
  return stack_.get();
}

QImage StudyTest::frameWithCode(const QString& type, const QString& text, const QPoint& center) {
  QImage frame(1280, 720, QImage::Format_RGB32);
  frame.fill(QColor(120, 110, 100));
  const QImage code = BarcodeReader::render(type, text, type == QLatin1String("QR") ? QSize(240, 240) : QSize(360, 160));
  // Text that cannot be rendered gives a plain grey frame without a code.
  if (code.isNull()) return frame;
  QPainter p(&frame);
  // A white margin of 20 pixels on each side separates the code from the grey: a 240 x 240 code
  // centred at (640, 360) gets a 280 x 280 patch from (500, 220).
  p.fillRect(QRect(center.x() - code.width() / 2 - 20, center.y() - code.height() / 2 - 20, code.width() + 40,
                   code.height() + 40),
             Qt::white);
  p.drawImage(center - QPoint(code.width() / 2, code.height() / 2), code);
  return frame;
}
