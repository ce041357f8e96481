// Start-up time: from process start to the root screen being shown
// (offscreen), beside a bare Qt Widgets program that opens one 1024 x 768
// window. Each iteration starts a new process (this program in a child mode)
// and waits for the line it prints when its window or root screen shows.
// The launch screen's own 3.6 s wait is compressed in the app's child; its
// splash being shown is measured too.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_app_startup && build-bench/bench/bench_app_startup
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "LaterStart.h"

namespace {

QString g_self;

void announce(const char* what) {
  std::printf("%s\n", what);
  std::fflush(stdout);
  std::_Exit(0);
}

// Child: a bare window.
int bareChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  window.show();
  QTimer::singleShot(0, [] { announce("shown"); });
  return app.exec();
}

// Child: the app's start-up until the splash, or the root screen, shows.
int appChild(int argc, char** argv, bool untilRoot) {
  QApplication app(argc, argv);
  AppDelegate* delegate = bench::launchAsLaterStart(QStringLiteral("http://127.0.0.1:9/api.php"));
  if (!untilRoot) announce("shown");
  auto* poll = new QTimer(&app);
  QObject::connect(poll, &QTimer::timeout, [delegate] {
    if (bench::rootScreenShown(delegate)) announce("shown");
  });
  poll->start(1);
  return app.exec();
}

void runChild(benchmark::State& state, const char* mode) {
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("WENLO_HOME", home.path());
    env.insert("QT_LOGGING_RULES", "*.info=false");
    child.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    child.start(g_self, {QString::fromLatin1(mode)});
    bool shown = false;
    while (child.waitForReadyRead(20000)) {
      if (child.readAllStandardOutput().contains("shown")) {
        shown = true;
        break;
      }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    child.waitForFinished(5000);
    if (!shown) {
      state.SkipWithError("the child never showed its window");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_BareQtWidgetsWindow(benchmark::State& state) { runChild(state, "--child-bare"); }
void BM_AppToLaunchScreen(benchmark::State& state) { runChild(state, "--child-splash"); }
void BM_AppToRootScreen(benchmark::State& state) { runChild(state, "--child-root"); }

BENCHMARK(BM_BareQtWidgetsWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToLaunchScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToRootScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return bareChild(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--child-splash") == 0) return appChild(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--child-root") == 0) return appChild(argc, argv, true);
  QCoreApplication app(argc, argv);
  g_self = QCoreApplication::applicationFilePath();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
