#include <QApplication>
#include <QWidget>

#include "BuildConfig.h"
#include "platform/UnixSignals.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("wenlo");
  QApplication::setApplicationDisplayName(QString::fromUtf8(WENLO_APP_NAME));
  QApplication::setApplicationVersion(WENLO_APP_VERSION);
  UnixSignals::quitOnTerminate();

  QWidget window;
  window.setWindowTitle(QString::fromUtf8(WENLO_APP_NAME));
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
