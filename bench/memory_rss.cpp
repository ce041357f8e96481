// Memory of the app, read from /proc of a child process (VmRSS of the
// process; Pss of it and of the web engine's processes it started, from
// smaps_rollup), each figure beside its baseline measured in the same run:
//  - BM_BareWindowMemory: a bare Qt Widgets program showing one 1024 x 768 window;
//  - BM_AppAtStartMemory: the app on its store front after start, against the
//    stand-in server on loopback;
//  - BM_BareWindowWithPlayerMemory: the bare window with the platform's media
//    player made, as the app's playback engine makes it during the launch wait
//    (the media framework's part);
//  - BM_AppAtStartWithoutMediaMemory: the app on its store front with a player
//    that loads no media framework in place of the platform's;
//  - BM_AppAfterEveryScreenMemory: the app back on its store front after every
//    tab (the mine tab, the video and square web tabs, the search tab) and the
//    now-playing view were opened and closed, and the web engine's wait after
//    its last page has passed.
// Counters in MB. Under X: WENLO_BENCH_QPA=xcb DISPLAY=:N.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_memory_rss && build-bench/bench/bench_memory_rss
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "LaterStart.h"
#include "app/AppCommandLine.h"
#include "app/HeadViewController.h"
#include "platform/ui/Button.h"
#include "platform/media/MoviePlayer.h"
#include "platform/ui/WebEngineLibrary.h"
#include "player/SongViewController.h"

namespace {

QString g_self;
QString g_api;

void ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

int bareChild(int argc, char** argv, bool withPlayer) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  window.show();
  if (withPlayer) MoviePlayer::create(&window);
  QTimer::singleShot(2000, [] { ready(); });
  return app.exec();
}

int appChild(int argc, char** argv, bool everyScreen, bool withMedia = true) {
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  // Without its library, the players play nothing and load no media framework.
  if (!withMedia) qputenv("WENLO_MULTIMEDIA_LIBRARY", "/nonexistent/libwenlo_multimedia.so");
  // The engine's wait after its last page, shortened.
  WebEngineLibrary::setReleaseDelay(3000);
  AppDelegate* delegate = bench::launchAsLaterStart(g_api);
  auto* poll = new QTimer(&app);
  QObject::connect(poll, &QTimer::timeout, [=] {
    if (!bench::rootScreenShown(delegate)) return;
    poll->stop();
    HeadViewController* head = delegate->headVC;
    auto tap = [head](QPointer<Button> HeadViewController::*button) {
      return [head, button] {
        if (head && (head->*button)) (head->*button)->sendActionsForEvent();
      };
    };
    auto nowPlaying = [delegate] {
      if (delegate->songVC) delegate->songVC->toShowPlayView();
    };
    QList<std::pair<int, std::function<void()>>> steps;
    if (everyScreen) {
      steps << std::pair{1000, tap(&HeadViewController::mineBtn)}
            << std::pair{2000, tap(&HeadViewController::videoBtn)}
            << std::pair{8000, tap(&HeadViewController::squareBtn)}
            << std::pair{8000, tap(&HeadViewController::searchBtn)}
            << std::pair{3000, nowPlaying} << std::pair{2000, nowPlaying}
            << std::pair{2000, tap(&HeadViewController::moreStoriesBtn)};
    }
    // The store front's pictures arrive (and the engine's wait passes), then the measuring.
    steps << std::pair{everyScreen ? 8000 : 4000, [] { ready(); }};
    bench::runSteps(steps);
  });
  poll->start(20);
  return app.exec();
}

// --- the parent ----------------------------------------------------------------------

qint64 kbField(const QString& file, const QByteArray& field) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Processes started by pid, and theirs.
QList<qint64> descendants(qint64 pid) {
  QHash<qint64, QList<qint64>> children;
  for (const QString& p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() > 1) children[f[1].toLongLong()] << p.toLongLong();
  }
  QList<qint64> out, todo{pid};
  while (!todo.isEmpty()) {
    for (qint64 c : children.value(todo.takeFirst())) {
      out << c;
      todo << c;
    }
  }
  return out;
}

void measure(benchmark::State& state, const QStringList& args) {
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess child;
    if (!bench::startReadyChild(child, g_self, args, home.path(), 90000)) {
      state.SkipWithError("the child never got ready");
      break;
    }
    const qint64 pid = child.processId();
    const qint64 rss = kbField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:");
    const qint64 pss = kbField(QStringLiteral("/proc/%1/smaps_rollup").arg(pid), "Pss:");
    qint64 others = 0;
    const QList<qint64> helpers = descendants(pid);
    for (qint64 p : helpers) others += qMax<qint64>(0, kbField(QStringLiteral("/proc/%1/smaps_rollup").arg(p), "Pss:"));
    child.kill();
    child.waitForFinished(5000);
    state.SetIterationTime(1);
    state.counters["rss_mb"] = rss / 1024.0;
    state.counters["pss_mb"] = pss / 1024.0;
    state.counters["helpers"] = helpers.size();
    state.counters["helpers_pss_mb"] = others / 1024.0;
  }
}

void BM_BareWindowMemory(benchmark::State& state) { measure(state, {"--child-bare"}); }
void BM_BareWindowWithPlayerMemory(benchmark::State& state) { measure(state, {"--child-bare-player"}); }
void BM_AppAtStartMemory(benchmark::State& state) { measure(state, {"--child-app-start", g_api}); }
void BM_AppAtStartWithoutMediaMemory(benchmark::State& state) {
  measure(state, {"--child-app-start-no-media", g_api});
}
void BM_AppAfterEveryScreenMemory(benchmark::State& state) { measure(state, {"--child-app-every", g_api}); }

BENCHMARK(BM_BareWindowMemory)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BareWindowWithPlayerMemory)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AppAtStartMemory)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AppAtStartWithoutMediaMemory)->UseManualTime()->Iterations(1);
BENCHMARK(BM_AppAfterEveryScreenMemory)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child-bare") == 0) return bareChild(argc, argv, false);
  if (argc > 1 && std::strcmp(argv[1], "--child-bare-player") == 0) return bareChild(argc, argv, true);
  if (argc > 2 && std::strcmp(argv[1], "--child-app-start") == 0) {
    g_api = QString::fromLocal8Bit(argv[2]);
    return appChild(argc, argv, false);
  }
  if (argc > 2 && std::strcmp(argv[1], "--child-app-start-no-media") == 0) {
    g_api = QString::fromLocal8Bit(argv[2]);
    return appChild(argc, argv, false, false);
  }
  if (argc > 2 && std::strcmp(argv[1], "--child-app-every") == 0) {
    g_api = QString::fromLocal8Bit(argv[2]);
    return appChild(argc, argv, true);
  }
  QCoreApplication app(argc, argv);
  g_self = QCoreApplication::applicationFilePath();
  return bench::runWithStandInServer(argc, argv, g_api);
}
