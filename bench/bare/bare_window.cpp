// The start-up benchmark's baseline program: a bare Qt Widgets program that
// opens one 1024 x 768 window and prints "shown" once the paint pass of its
// first frame has ended. It links Qt Widgets only, so its start pays for no
// library of the app.
#include <QApplication>
#include <QWidget>

#include "../FirstPaint.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  FirstPaint watch([&window](QObject* o) { return o == &window; });
  window.installEventFilter(&watch);
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
