#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  // The web engine runs as root in CI: without a sandbox and a GPU. (CTest's
  // list-valued ENVIRONMENT property does not reach the discovered tests.)
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  // The web engine's shared graphics context is made with the first web page,
  // as in the app.
  QApplication app(argc, argv);
  QApplication::setApplicationName("wenlo-tests");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
