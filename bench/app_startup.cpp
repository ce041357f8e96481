// Start-up time: from process start to the root screen's first frame
// (offscreen, on a desktop-sized screen, or on the X display of
// WENLO_BENCH_QPA=xcb and DISPLAY), with a stored launch advertisement as a
// returning user has, beside a bare Qt Widgets program
// that opens one 1024 x 768 window: a program of its own that links Qt
// Widgets only, and the same window opened by the app's children's program
// (children/), which links the app's code and loads its libraries at start
// as the app does. Each iteration starts a new process (a child program in
// one of its modes) and waits for the line it prints once its window's, or
// the root screen's, first frame has been painted. The launch screen's own 3.6 s wait is
// compressed in the app's child; the launch screen's first frame is measured
// too. The app's children start in one home that an untimed start used
// before them, as a later start finds what the earlier ones left.
//
// The library: the root screen's first frame of a later start in the default
// layout (no WENLO_HOME: the data under HOME's XDG folders), in a home whose
// Documents/iMusic holds 20,000 downloaded stories, beside the same start in
// an empty home of that layout (both after an untimed start in that home).
//
// The hand-over: with the launch screen's wait at a quarter of its length
// (the root screen is made and prepared in it as in the app), from the
// launch screen handing the window over to the root screen's first frame,
// beside a bare window showing a new page in place of its first one.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_app_startup bench_app_startup_child bench_bare_window
//   build-bench/bench/bench_app_startup
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QList>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <functional>

namespace {

// One start of the child: how long it took, or what went wrong. The child
// prints one line: "shown" (the time is then the process's until it was
// read), "shown MS" when it timed a part of its run itself, or what went wrong.
struct Start {
  bool ok = false;
  double seconds = 0;
  QByteArray error;
};

// The children's screen: a desktop's (1280 x 1024), on which the app's
// window opens at its layout's size (1024 x 768) as the bare window does. On
// the offscreen platform's own screen (800 x 600) the app would scale its
// window and pictures down to fit, which the bare window does not.
QString offscreenDesktop() {
  static QTemporaryDir folder;
  static const QString platform = [] {
    const QString path = folder.filePath(QStringLiteral("screen.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("offscreen");
    f.write(R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return QStringLiteral("offscreen:configfile=") + path;
  }();
  return platform;
}

// Where a child keeps its data: under WENLO_HOME, or as the app does without
// it (HOME's XDG data and cache folders).
enum class Layout { WenloHome, Default };

Start startChild(const QString& program, const char* mode, const QString& home, bool endNormally = false,
                 Layout layout = Layout::WenloHome) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The untimed start ends as the app does, and leaves a launch
  // advertisement stored, as a returning user has one.
  if (endNormally) {
    env.insert("WENLO_BENCH_END_NORMALLY", "1");
    env.insert("WENLO_BENCH_STORE_LAUNCH_AD", "1");
  }
  // WENLO_BENCH_QPA=xcb (with DISPLAY): on an X display, e.g. Xvfb.
  env.insert("QT_QPA_PLATFORM", env.value("WENLO_BENCH_QPA", offscreenDesktop()));
  if (layout == Layout::WenloHome) {
    env.insert("WENLO_HOME", home);
  } else {
    env.remove("WENLO_HOME");
    for (const char* xdg : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) env.remove(QString::fromLatin1(xdg));
    env.insert("HOME", home);
  }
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

void runProgram(benchmark::State& state, const QString& program, const char* mode, Layout layout = Layout::WenloHome,
                const std::function<bool(const QString&)>& fill = {}) {
  QTemporaryDir home;
  if (fill && !fill(home.path())) {
    state.SkipWithError("the home could not be filled");
    return;
  }
  if (const Start first = startChild(program, mode, home.path(), true, layout); !first.ok) {
    state.SkipWithError(first.error.constData());
    return;
  }
  for (auto _ : state) {
    const Start start = startChild(program, mode, home.path(), false, layout);
    if (!start.ok) {
      state.SkipWithError(start.error.constData());
      break;
    }
    state.SetIterationTime(start.seconds);
  }
}

// The app's children run in a program of their own (children/), which loads
// the app's libraries only.
void runChild(benchmark::State& state, const char* mode, Layout layout = Layout::WenloHome,
              const std::function<bool(const QString&)>& fill = {}) {
  runProgram(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench_app_startup_child"), mode, layout,
             fill);
}

// A library of downloaded stories in the default layout's documents folder
// (HOME/.local/share/wenlo/Documents/iMusic), as an older version of the app
// left it: files open to others (0644), and the folders too.
bool fillLibrary(const QString& home, int stories) {
  const QString library = home + QStringLiteral("/.local/share/wenlo/Documents/iMusic");
  if (!QDir().mkpath(library)) return false;
  const QByteArray audio(4096, '\x55');
  for (int i = 0; i < stories; ++i) {
    QFile f(library + QStringLiteral("/%1.mp3").arg(100000 + i));
    if (!f.open(QIODevice::WriteOnly) || f.write(audio) != audio.size()) return false;
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  return true;
}

// The bare window in a program of its own that links Qt Widgets only, and in
// the children's program (which loads the app's libraries, as the app does,
// before its window opens).
void BM_BareQtWidgetsProgram(benchmark::State& state) {
  runProgram(state, QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), nullptr);
}
void BM_BareQtWidgetsWindow(benchmark::State& state) { runChild(state, "--child-bare"); }
void BM_AppToLaunchScreen(benchmark::State& state) { runChild(state, "--child-splash"); }
void BM_AppToRootScreen(benchmark::State& state) { runChild(state, "--child-root"); }
void BM_AppToRootScreenDefaultLayoutEmptyHome(benchmark::State& state) {
  runChild(state, "--child-root", Layout::Default);
}
void BM_AppToRootScreenDefaultLayout20000Stories(benchmark::State& state) {
  runChild(state, "--child-root", Layout::Default, [](const QString& home) { return fillLibrary(home, 20000); });
}
void BM_BareWindowNewPage(benchmark::State& state) { runChild(state, "--child-bare-switch"); }
void BM_AppLaunchScreenHandOver(benchmark::State& state) { runChild(state, "--child-hand-over"); }

BENCHMARK(BM_BareQtWidgetsProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareQtWidgetsWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToLaunchScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToRootScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToRootScreenDefaultLayoutEmptyHome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppToRootScreenDefaultLayout20000Stories)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BareWindowNewPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppLaunchScreenHandOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
