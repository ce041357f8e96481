#pragma once
#include <QMutex>
#include <QStringList>

#include "TestHome.h"

class AppDelegate;

// A fresh hub in a fresh home; everything the shell starts (the poll thread,
// the window, alerts, push presenters) is taken down afterwards.
class ShellTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  AppDelegate* app();
  // The hub with its root controllers built and the root screen shown.
  AppDelegate* appWithRootScreen();
  // Lines logged in the wenlo.app category since the test began.
  QStringList appLog();
  // Just the start-up steps ("start-up: ..." without the prefix).
  QStringList startupSteps();
  void clearLog();
  // External URLs the hub asked to open.
  QStringList openedUrls;
};
