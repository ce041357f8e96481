// The start-up benchmark's children: the app's start-up until the launch
// screen's or the root screen's first frame, the launch screen's hand-over,
// and the bare window opened by a program that loads the app's libraries.
// A program of its own that links the app's code and libraries only (not
// the benchmark's), so that its start loads what the app's start loads.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <functional>

#include "../AppLaunch.h"
#include "../FirstPaint.h"
#include "app/AppCommandLine.h"
#include "platform/services/SingleInstance.h"
#include "platform/ui/Window.h"
#include "store/QivFileUtil.h"

namespace {

// What the program does before the launch, as it does it: the process's
// settings, then (with the application object) the single-instance check.
// Runs in a home of its own, so finds no other instance.
void startAsTheProgram(int argc, char** argv) { AppCommandLine::prepareProcess(argc, argv); }
void checkSingleInstance(SingleInstance& instance) {
  if (instance.start() == SingleInstance::Start::AnotherRuns) announce("another instance runs");
}

// With WENLO_BENCH_STORE_LAUNCH_AD set (the untimed start before the timed
// ones), a launch advertisement's picture is stored in the home, as a
// returning user has one from an earlier start: the launch screen shows it.
void storeLaunchAdvertisementWhenAsked() {
  if (!qEnvironmentVariableIsSet("WENLO_BENCH_STORE_LAUNCH_AD")) return;
  Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
  QImage picture(2048, 1536, QImage::Format_RGB32);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, picture.width(), picture.height());
  gradient.setColorAt(0, QColor(255, 180, 60));
  gradient.setColorAt(1, QColor(60, 140, 255));
  painter.fillRect(picture.rect(), gradient);
  painter.end();
  QivFileUtil::saveImage(picture, QStringLiteral("launchAD.png"));
}

// Child: the app's start-up until the launch screen's first frame, or the
// root screen's first frame after the hand-over.
int appChild(int argc, char** argv, bool untilRoot) {
  startAsTheProgram(argc, argv);
  QApplication app(argc, argv);
  SingleInstance instance;
  checkSingleInstance(instance);
  AppDelegate* delegate = nullptr;
  FirstPaint watch([&delegate, untilRoot](QObject* o) {
    if (!delegate || !delegate->window) return false;
    // A view drawn into a picture (QWidget::render of a hidden view) gets
    // paint events too; only views on screen make a frame.
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isVisible()) return false;
    if (!untilRoot) return w == delegate->window->rootView() || delegate->window->rootView()->isAncestorOf(w);
    if (!bench::rootScreenShown(delegate)) return false;
    QWidget* root = delegate->homeVC->view();
    return w == root || root->isAncestorOf(w);
  });
  app.installEventFilter(&watch);
  storeLaunchAdvertisementWhenAsked();
  delegate = bench::launchAsLaterStart(QStringLiteral("http://127.0.0.1:9/api.php"));
  return app.exec();
}

// Announces the time from start() to a page's first frame, in ms.
class PageClock {
 public:
  void start() { clock_.start(); }
  bool started() const { return clock_.isValid(); }
  void announceElapsed() const {
    const QByteArray line = "shown " + QByteArray::number(clock_.nsecsElapsed() / 1e6, 'f', 3);
    announce(line.constData());
  }

 private:
  QElapsedTimer clock_;
};

// Child: a bare window that shows a new 1024 x 768 page in place of its first
// one a while after its first frame, until the new page's first frame.
int bareSwitchChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  auto* first = new QWidget(&window);
  first->setGeometry(window.rect());
  PageClock clock;
  QWidget* next = nullptr;
  FirstPaint watch([&next](QObject* o) { return next && o == next; }, [&clock] { clock.announceElapsed(); });
  QTimer::singleShot(300, [&] {
    clock.start();
    next = new QWidget(&window);
    next->setAutoFillBackground(true);
    next->setGeometry(window.rect());
    next->installEventFilter(&watch);
    first->hide();
    next->show();
  });
  window.show();
  return app.exec();
}

// Calls back with every event of the application.
class EventHook : public QObject {
 public:
  explicit EventHook(std::function<void(QObject*, QEvent*)> seen) : seen_(std::move(seen)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    seen_(o, e);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> seen_;
};

// Child: the app's start-up with the launch screen's wait at a quarter of its
// length, from the hand-over (the launch screen's view hidden) to the root
// screen's first frame. Says "unprepared" when the root screen was not made
// in the wait, so that the figure would not be the hand-over's.
int handOverChild(int argc, char** argv) {
  startAsTheProgram(argc, argv);
  QApplication app(argc, argv);
  SingleInstance instance;
  checkSingleInstance(instance);
  AppDelegate* delegate = nullptr;
  PageClock clock;
  EventHook handOver([&delegate, &clock](QObject* o, QEvent* e) {
    // The launch screen's own view hidden, not the root area around it
    // (which moves onto the window's stage after the first frame).
    if (clock.started() || e->type() != QEvent::Hide || !delegate || !delegate->launchScreen ||
        !delegate->launchScreen->isViewLoaded() || o != delegate->launchScreen->view() ||
        !delegate->launchScreen->view()->isHidden())
      return;
    if (!delegate->homeVC || !delegate->homeVC->isViewLoaded()) announce("unprepared");
    clock.start();
  });
  FirstPaint watch(
      [&delegate, &clock](QObject* o) {
        if (!clock.started() || !delegate->homeVC || !delegate->homeVC->isViewLoaded()) return false;
        QWidget* root = delegate->homeVC->view();
        auto* w = qobject_cast<QWidget*>(o);
        return w && w->isVisible() && (w == root || root->isAncestorOf(w));
      },
      [&clock] { clock.announceElapsed(); });
  app.installEventFilter(&handOver);
  app.installEventFilter(&watch);
  delegate = bench::launchAsLaterStart(QStringLiteral("http://127.0.0.1:9/api.php"), 0.25);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "--child-bare") == 0) return runBareWindow(argc, argv);
  if (std::strcmp(mode, "--child-splash") == 0) return appChild(argc, argv, false);
  if (std::strcmp(mode, "--child-root") == 0) return appChild(argc, argv, true);
  if (std::strcmp(mode, "--child-bare-switch") == 0) return bareSwitchChild(argc, argv);
  if (std::strcmp(mode, "--child-hand-over") == 0) return handOverChild(argc, argv);
  std::fprintf(stderr, "usage: %s --child-bare|--child-splash|--child-root|--child-bare-switch|--child-hand-over\n", argv[0]);
  return 2;
}
