// The start-up benchmark's baseline program: a bare Qt Widgets program that
// opens one 1024 x 768 window and prints "shown" once the paint pass of its
// first frame has ended. It links Qt Widgets only, so its start pays for no
// library of the app.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
    return false;
  }
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    std::printf("shown\n");
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("WENLO_BENCH_END_NORMALLY"))
      QCoreApplication::quit();
    else
      std::_Exit(0);
    return true;
  }

 private:
  bool seen_ = false;
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  FirstPaint watch;
  window.installEventFilter(&watch);
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
