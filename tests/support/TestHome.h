#pragma once
#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>

// Gives a test a fresh, empty WENLO_HOME (documents, caches and user
// defaults), a system clock, and puts everything back afterwards.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

// Base fixture for tests that touch the app's files or user defaults.
class HomeTest : public ::testing::Test {
 protected:
  TestHome home;
};

// Runs the event loop until pred() holds or timeoutMs passes; answers pred().
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Path of a file under tests/fixtures.
QString fixturePath(const QString& relative);
QByteArray readFixture(const QString& relative);
