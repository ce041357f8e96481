/*
 * Builds and takes down the surroundings in which the settings panes are tested. SetUp drops
 * process-wide state left by earlier tests, points the app at the loopback server and puts a pane
 * stack into a plain view tree; TearDown lifts the overrides and resets the same shared objects.
 * The static helpers click widgets, make files and read back labels and queued events.
 */
#include "SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QCoreApplication>

#include "app/AppDelegate.h"
#include "platform/Reachability.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "store/WLDBManager.h"

void SettingsTest::SetUp() {
  WLDBManager::resetShareInstance();
  Analytics::reset();
  ASSERT_TRUE(server.start());
  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = server.apiUrl();
  AppDelegate::setOpenUrlHandler([this](const QUrl& url) { openedUrls << url.toString(); });
  HttpClient::setReachableOverride(true);
  Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  stackOwner = new ViewController();
  stackOwner->setView(new View(QRectF(0, 0, 1024, 768)));
  auto* root = new ViewController();
  root->setView(new View(QRectF(0, 0, 1024, 709)));
  stack = new StackedViewController(root, stackOwner);
  // The stack takes the area below a strip of 59 pixels: 59 + 709 = 768, the height of the owner's
  // view.
  stack->setFrame(QRect(0, 59, 1024, 709));
  View::addSubviewTo(stackOwner->view(), stack->view());
}

void SettingsTest::TearDown() {
  for (AlertView* a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
  delete stackOwner;
  HttpClient::managerForCurrentThread()->clearConnectionCache();
  HttpClient::setReachableOverride(std::nullopt);
  Reachability::setStatusOverride(std::nullopt);
  // The handler set in SetUp captures this fixture, so it must be gone before the fixture is.
  AppDelegate::setOpenUrlHandler({});
  server.stop();
  AppDelegate::resetShared();
  WLDBManager::resetShareInstance();
  Analytics::reset();
}

QStringList SettingsTest::analyticsLabels(const QString& eventId) {
  QStringList labels;
  // One label is added per matching record, empty or not, so the size of the list also counts the
  // events.
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("event").toString() == eventId || r.value("id").toString() == eventId)
      labels << r.value("label").toString();
  return labels;
}

QString SettingsTest::labelText(QWidget* row, const QString& name) {
  if (!row) return {};
  auto* label = row->findChild<Label*>(name);
  return label ? label->text() : QString();
}

void SettingsTest::tap(QWidget* w) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(w);
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  // For a release Qt reports the buttons still held, hence NoButton.
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

void SettingsTest::writeBytes(const QString& path, qint64 bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QByteArray(bytes, 'x'));
}
