// How a start-up benchmark's child says that its first frame is out: one
// line on its standard output. Qt only, so that the bare baseline program can
// use it without the app's libraries.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <QEvent>
#include <QObject>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

// Timed starts end at once; the untimed start before them ends as the app
// does, putting in place what it kept for later starts.
inline void announce(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
  if (qEnvironmentVariableIsSet("WENLO_BENCH_END_NORMALLY")) {
    QCoreApplication::quit();
    return;
  }
  std::_Exit(0);
}

// Announces once the paint pass that painted a watched widget has ended (the
// frame is then out): a posted event of high priority comes right after that
// pass, before work the app put off until after a frame.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::function<bool(QObject*)> watched, std::function<void()> done = [] { announce("shown"); })
      : watched_(std::move(watched)), done_(std::move(done)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && !seen_ && watched_(o)) {
      seen_ = true;
      QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
    }
    return false;
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) done_();
    return QObject::event(e);
  }

 private:
  std::function<bool(QObject*)> watched_;
  std::function<void()> done_;
  bool seen_ = false;
};

// A bare Qt Widgets program's run: one 1024 x 768 window, "shown" once its
// first frame is out.
inline int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  FirstPaint watch([&window](QObject* o) { return o == &window; });
  window.installEventFilter(&watch);
  window.resize(1024, 768);
  window.show();
  return app.exec();
}
