// Start-up time: from process start to the root screen's first frame
// (offscreen), beside a bare Qt Widgets program that opens one 1024 x 768
// window: a program of its own that links Qt Widgets only, and the same
// window opened by this program, which loads the app's libraries at start as
// the app does. Each iteration starts a new process (this program in a child mode)
// and waits for the line it prints once its window's, or the root screen's,
// first frame has been painted. The launch screen's own 3.6 s wait is
// compressed in the app's child; the launch screen's first frame is measured
// too. The app's children start in one home that an untimed start used
// before them, as a later start finds what the earlier ones left.
//
// The hand-over: with the launch screen's wait at a quarter of its length
// (the root screen is made and prepared in it as in the app), from the
// launch screen handing the window over to the root screen's first frame,
// beside a bare window showing a new page in place of its first one.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_app_startup && build-bench/bench/bench_app_startup
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FirstPaint.h"
#include "LaterStart.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace {

QString g_self;


// Child: a bare window, until its first frame.
int bareChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  FirstPaint watch([&window](QObject* o) { return o == &window; });
  window.installEventFilter(&watch);
  window.resize(1024, 768);
  window.show();
  return app.exec();
}

// Child: the app's start-up until the launch screen's first frame, or the
// root screen's first frame after the hand-over.
int appChild(int argc, char** argv, bool untilRoot) {
  QApplication app(argc, argv);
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
  QApplication app(argc, argv);
  AppDelegate* delegate = nullptr;
  PageClock clock;
  EventHook handOver([&delegate, &clock](QObject* o, QEvent* e) {
    if (clock.started() || e->type() != QEvent::Hide || !delegate || !delegate->launchScreen ||
        !delegate->launchScreen->isViewLoaded() || o != delegate->launchScreen->view())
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

// One start of the child: how long it took, or what went wrong. The child
// prints one line: "shown" (the time is then the process's until it was
// read), "shown MS" when it timed a part of its run itself, or what went wrong.
struct Start {
  bool ok = false;
  double seconds = 0;
  QByteArray error;
};

Start startChild(const QString& program, const char* mode, const QString& home, bool endNormally = false) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (endNormally) env.insert("WENLO_BENCH_END_NORMALLY", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("WENLO_HOME", home);
  env.insert("QT_LOGGING_RULES", "*.info=false");
  child.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  child.start(program, mode ? QStringList{QString::fromLatin1(mode)} : QStringList{});
  Start start;
  start.error = "the child never showed its window";
  QByteArray out;
  while (child.waitForReadyRead(20000)) {
    out += child.readAllStandardOutput();
    if (!out.endsWith('\n')) continue;
    const QList<QByteArray> words = out.trimmed().split('\n').last().split(' ');
    if (words == QList<QByteArray>{"shown"}) {
      start.ok = true;
      start.seconds = clock.nsecsElapsed() / 1e9;
    } else if (words.size() == 2 && words.first() == "shown") {
      start.seconds = words.last().toDouble(&start.ok) / 1e3;
    }
    if (!start.ok) start.error = "the child said: " + words.join(' ');
    break;
  }
  child.waitForFinished(endNormally ? 30000 : 5000);
  return start;
}

void runProgram(benchmark::State& state, const QString& program, const char* mode) {
  QTemporaryDir home;
  if (const Start first = startChild(program, mode, home.path(), true); !first.ok) {
    state.SkipWithError(first.error.constData());
    return;
  }
  for (auto _ : state) {
    const Start start = startChild(program, mode, home.path());
    if (!start.ok) {
      state.SkipWithError(start.error.constData());
      break;
    }
    state.SetIterationTime(start.seconds);
  }
}

void runChild(benchmark::State& state, const char* mode) { runProgram(state, g_self, mode); }

// The bare window in a program of its own that links Qt Widgets only, and in
// this program (which loads the app's libraries, as the app does, before its
// window opens).
void BM_BareQtWidgetsProgram(benchmark::State& state) {
  runProgram(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), nullptr);
}
void BM_BareQtWidgetsWindow(benchmark::State& state) { runChild(state, "--child-bare"); }
void BM_AppToLaunchScreen(benchmark::State& state) { runChild(state, "--child-splash"); }
void BM_AppToRootScreen(benchmark::State& state) { runChild(state, "--child-root"); }
void BM_BareWindowNewPage(benchmark::State& state) { runChild(state, "--child-bare-switch"); }
void BM_AppLaunchScreenHandOver(benchmark::State& state) { runChild(state, "--child-hand-over"); }

BENCHMARK(BM_BareQtWidgetsProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareQtWidgetsWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToLaunchScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToRootScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowNewPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppLaunchScreenHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return bareChild(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--child-splash") == 0) return appChild(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--child-root") == 0) return appChild(argc, argv, true);
  if (argc > 1 && std::strcmp(argv[1], "--child-bare-switch") == 0) return bareSwitchChild(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--child-hand-over") == 0) return handOverChild(argc, argv);
  QCoreApplication app(argc, argv);
  g_self = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
