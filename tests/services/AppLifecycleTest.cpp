/*
 * Drives a real widget through minimise, restore, hide and show, and counts the background and
 * foreground signals that the shared lifecycle object sends for it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "TestHome.h"
#include "platform/AppLifecycle.h"

TEST(AppLifecycle, MinimiseRestoreAndCloseAreReportedOnceEach) {
  auto* life = AppLifecycle::shared();
  QWidget window;
  life->watch(&window);
  int bg = 0, fg = 0;
  auto c1 = QObject::connect(life, &AppLifecycle::didEnterBackground, [&] { ++bg; });
  auto c2 = QObject::connect(life, &AppLifecycle::willEnterForeground, [&] { ++fg; });
  window.show();
  window.setWindowState(Qt::WindowMinimized);
  // Minimising a window that is minimised already must not count again.
  window.setWindowState(Qt::WindowMinimized);
  EXPECT_EQ(bg, 1);
  window.setWindowState(Qt::WindowNoState);
  EXPECT_EQ(fg, 1);
  window.hide();  // hidden by the program: background too
  EXPECT_EQ(bg, 2);
  window.show();
  EXPECT_EQ(fg, 2);
  EXPECT_EQ(life->state(), AppLifecycle::State::Active);
  const int id = life->beginBackgroundTask();
  EXPECT_EQ(life->runningBackgroundTasks(), 1);
  life->endBackgroundTask(id);
  EXPECT_EQ(life->runningBackgroundTasks(), 0);
  // The lifecycle object is shared and the window is a local, so it is let go before the window is
  // destroyed.
  life->watch(nullptr);
  QObject::disconnect(c1);
  QObject::disconnect(c2);
}
