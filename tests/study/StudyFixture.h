#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "SandboxServer.h"
#include "TestHome.h"
#include "platform/ui/StackedViewController.h"

class StackedViewController;

// A fresh home, the stand-in server on loopback as the API endpoint, the
// network reported reachable and the demo family signed in (user 10001).
class StudyTest : public HomeTest {
 public:
  // A camera frame (1280 x 720, grey) with the code drawn in its middle.
  static QImage frameWithCode(const QString& type, const QString& text, const QPoint& center = QPoint(640, 360));

 protected:
  void SetUp() override;
  void TearDown() override;
  static void signIn(const QString& uid = QStringLiteral("10001"));
  // Calls of a method the server received.
  int callsOf(const QString& method) const;
  // A stack to push panes on, on screen.
  StackedViewController* stack();
  SandboxServer server;
  class Window* window = nullptr;

 private:
  std::unique_ptr<StackedViewController> stack_;
};
