#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // The web engine runs as root in CI: without a sandbox and a GPU. (CTest's
  // list-valued ENVIRONMENT property does not reach the discovered tests.)
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // Tests that give themselves no home of their own keep what they write (the
  // drawn pictures, caches) in one of the test program's, not in the user's.
  QTemporaryDir processHome;
  if (qEnvironmentVariableIsEmpty("WENLO_HOME")) qputenv("WENLO_HOME", processHome.path().toUtf8());
  // The web engine's shared graphics context is made with the first web page,
  // as in the app.
  QApplication app(argc, argv);
  QApplication::setApplicationName("wenlo-tests");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
