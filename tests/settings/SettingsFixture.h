#pragma once
#include <QStringList>

#include "SandboxServer.h"
#include "TestHome.h"

class StackedViewController;
class ViewController;

// A fresh home, the stand-in server on loopback as the API endpoint, a pane
// stack standing in for the personal centre's, and the URLs the app asked
// to open outside.
class SettingsTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Labels of the queued analytics events of that name.
  static QStringList analyticsLabels(const QString& eventId);
  // The text of the pane's label with that object name in the row, or "".
  static QString labelText(QWidget* row, const QString& name);
  static void writeBytes(const QString& path, qint64 bytes);
  // A touch that begins and ends in the middle of the widget.
  static void tap(QWidget* w);

  SandboxServer server;
  StackedViewController* stack = nullptr;
  ViewController* stackOwner = nullptr;
  QStringList openedUrls;
};
