#pragma once
#include <QPoint>
#include <QPointer>
#include <QStringList>

#include "SandboxServer.h"
#include "TestHome.h"

class HeadViewController;
class MoreStoriesViewController;
class StackedViewController;
class Window;

// A fresh home and hub, the stand-in server on loopback as the API endpoint,
// a window to present in, and the usage events recorded since the test began.
class CatalogTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The store front shown as the window's root (its view built).
  MoreStoriesViewController* storeFront();
  // The hub's root screen in the window, as the app shows it after start-up:
  // the head bar on top with the store front chosen. Screens are reached
  // from here the way a person reaches them.
  HeadViewController* rootScreen();
  // A left click at a point of the window (window coordinates), delivered to
  // whatever lies there, as a finger's tap would be.
  void tapWindowAt(const QPoint& at);
  // Closes the top pane of a stack as a person does: once the taps that
  // opened it are over, a tap on the dimming beside it. False when it did
  // not close.
  bool closeTopPane(StackedViewController* stack);
  // Labels of one usage event, in order.
  static QStringList analyticsLabels(const QString& eventId);
  // Stores the age the chooser would ("3~4岁" and 3).
  static void chooseAge(const QString& title, qint64 filterAge);
  // Lets pending animations and deferred deletions finish.
  static void settle(int ms = 400);

  SandboxServer server;
  Window* window = nullptr;
  QPointer<MoreStoriesViewController> front;
  QStringList openedUrls;
};
