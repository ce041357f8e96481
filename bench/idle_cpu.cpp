// CPU the app uses while nobody touches it, over a fixed time, read from
// /proc/<pid>/stat (user + system time of the process and its threads) of a
// child process; each figure beside its baseline measured in the same run:
//  - BM_BareWindowIdle: a bare Qt Widgets program showing one 1024 x 768 window;
//  - BM_StoreFrontIdle: the app on its store front (the banner carousel slides
//    every 7 s), against the stand-in server on loopback;
//  - BM_WebTabsVisitedIdle: the app back on its store front after the square
//    and video tabs (web pages) were opened;
//  - BM_RestoredQueueIdle: a later start after a session that played: the
//    queue it saved comes back paused, the store front showing;
//  - BM_BarePlayerPlaying: a bare QMediaPlayer playing a local MP3 story
//    (a tone made with lame, mono, 32 kbit/s, as the catalogue's files are);
//  - BM_AppPlayingLocalFile: the app playing the same file ("--play"), the
//    store front showing.
// The counter "cpu_percent" is the share of one core over the measured time.
// The machine's load adds a little to every figure: read the ratios.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_idle_cpu
//   build-bench/bench/bench_idle_cpu --seconds=60
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDataStream>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtMath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "LaterStart.h"
#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "model/Song.h"
#include "platform/Archiver.h"
#include "platform/Paths.h"
#include "store/QivFileUtil.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "player/PlayCommandLine.h"

namespace {

QString g_self;
QString g_api;
QString g_sound;
int g_seconds = 20;

void ready() {
  std::printf("ready\n");
  std::fflush(stdout);
}

// A sine tone of the given length as 16-bit mono WAV.
bool writeTone(const QString& path, int seconds) {
  constexpr int kRate = 22050;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&f);
  out.setByteOrder(QDataStream::LittleEndian);
  const quint32 samples = quint32(kRate) * quint32(seconds);
  out.writeRawData("RIFF", 4);
  out << quint32(36 + samples * 2);
  out.writeRawData("WAVEfmt ", 8);
  out << quint32(16) << quint16(1) << quint16(1) << quint32(kRate) << quint32(kRate * 2) << quint16(2) << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(samples * 2);
  for (quint32 i = 0; i < samples; ++i) out << qint16(3000 * qSin(2 * M_PI * 440 * i / kRate));
  return true;
}

// --- children ------------------------------------------------------------------------

int bareIdleChild(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  window.show();
  QTimer::singleShot(500, [] { ready(); });
  return app.exec();
}

int barePlayChild(int argc, char** argv, const QString& file) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(1024, 768);
  window.show();
  QMediaPlayer player;
  QAudioOutput output;
  player.setAudioOutput(&output);
  player.setSource(QUrl::fromLocalFile(file));
  bool told = false;
  QObject::connect(&player, &QMediaPlayer::positionChanged, [&](qint64 ms) {
    if (ms > 500 && !told) {
      told = true;
      ready();
    }
  });
  player.play();
  return app.exec();
}

enum class AppMode { StoreFront, WebTabsVisited, Playing, RestoredQueue };

// The queue an earlier session saved when it went to the background: one
// story of the stand-in server's catalogue, streamed, as the current item.
void saveQueueOfAnEarlierSession(const QString& api) {
  Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
  auto story = std::make_shared<Song>();
  story->sid = 1002;
  story->songId = QStringLiteral("1002");
  story->name = QStringLiteral("小熊过河");
  story->url = QUrl(api).resolved(QUrl(QStringLiteral("/files/audio/1002.mp3"))).toString();
  Archiver::archiveRootObject(
      QVariantMap{{"playingsong", story->encodeWithCoder()}, {"playlist", Audio::encodeList({story})}},
      QivFileUtil::documentDirectory() + QStringLiteral("/playlist.tmp"));
}

int appChild(int argc, char** argv, AppMode mode, const QString& api, const QString& file) {
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  if (mode == AppMode::RestoredQueue) saveQueueOfAnEarlierSession(api);
  AppDelegate* delegate = bench::launchAsLaterStart(api);
  auto* poll = new QTimer(&app);
  QObject::connect(poll, &QTimer::timeout, [=] {
    if (!bench::rootScreenShown(delegate)) return;
    poll->stop();
    HeadViewController* head = delegate->headVC;
    // The tabs are changed with the head bar's own buttons.
    auto tap = [head](QPointer<Button> HeadViewController::*button) {
      return [head, button] {
        if (head && (head->*button)) (head->*button)->sendActionsForEvent();
      };
    };
    QList<std::pair<int, std::function<void()>>> steps;
    if (mode == AppMode::WebTabsVisited) {
      steps << std::pair{1000, tap(&HeadViewController::squareBtn)}
            << std::pair{8000, tap(&HeadViewController::videoBtn)}
            << std::pair{8000, tap(&HeadViewController::moreStoriesBtn)};
    } else if (mode == AppMode::Playing) {
      steps << std::pair{1000, [=] {
        PlayCommandLine::apply({QStringLiteral("--play"), file}, delegate->window);
      }};
    }
    // The store front's pictures arrive, then the measuring starts.
    steps << std::pair{4000, [] { ready(); }};
    bench::runSteps(steps);
  });
  poll->start(20);
  return app.exec();
}

// --- the parent ----------------------------------------------------------------------

// User + system time of a process, in seconds.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // Fields after the command name (which is in parentheses and may hold spaces).
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (f.size() < 13) return -1;
  return (f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void measure(benchmark::State& state, const QStringList& args) {
  for (auto _ : state) {
    QTemporaryDir home;
    QProcess child;
    if (!bench::startReadyChild(child, g_self, args, home.path(), 60000)) {
      state.SkipWithError("the child never got ready");
      break;
    }
    const double before = cpuSeconds(child.processId());
    QThread::sleep(g_seconds);
    const double after = cpuSeconds(child.processId());
    child.kill();
    child.waitForFinished(5000);
    if (before < 0 || after < 0) {
      state.SkipWithError("no /proc figures for the child");
      break;
    }
    state.SetIterationTime(g_seconds);
    state.counters["cpu_percent"] = 100.0 * (after - before) / g_seconds;
  }
}

void BM_BareWindowIdle(benchmark::State& state) { measure(state, {"--child-bare-idle"}); }
void BM_StoreFrontIdle(benchmark::State& state) { measure(state, {"--child-app-store", g_api}); }
void BM_WebTabsVisitedIdle(benchmark::State& state) { measure(state, {"--child-app-web", g_api}); }
void BM_RestoredQueueIdle(benchmark::State& state) { measure(state, {"--child-app-restored", g_api}); }
void BM_BarePlayerPlaying(benchmark::State& state) { measure(state, {"--child-bare-play", g_sound}); }
void BM_AppPlayingLocalFile(benchmark::State& state) { measure(state, {"--child-app-play", g_api, g_sound}); }

BENCHMARK(BM_BareWindowIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_StoreFrontIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WebTabsVisitedIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_RestoredQueueIdle)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BarePlayerPlaying)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_AppPlayingLocalFile)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  auto arg = [&](int i) { return i < argc ? QString::fromLocal8Bit(argv[i]) : QString(); };
  if (argc > 1 && std::strcmp(argv[1], "--child-bare-idle") == 0) return bareIdleChild(argc, argv);
  if (argc > 2 && std::strcmp(argv[1], "--child-bare-play") == 0) return barePlayChild(argc, argv, arg(2));
  if (argc > 2 && std::strcmp(argv[1], "--child-app-store") == 0)
    return appChild(argc, argv, AppMode::StoreFront, arg(2), QString());
  if (argc > 2 && std::strcmp(argv[1], "--child-app-web") == 0)
    return appChild(argc, argv, AppMode::WebTabsVisited, arg(2), QString());
  if (argc > 2 && std::strcmp(argv[1], "--child-app-restored") == 0)
    return appChild(argc, argv, AppMode::RestoredQueue, arg(2), QString());
  if (argc > 3 && std::strcmp(argv[1], "--child-app-play") == 0)
    return appChild(argc, argv, AppMode::Playing, arg(2), arg(3));
  // --seconds=N: the measured time of each figure (20 s when not given).
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      g_seconds = qMax(1, std::atoi(argv[i] + 10));
      for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  QCoreApplication app(argc, argv);
  g_self = QCoreApplication::applicationFilePath();
  QTemporaryDir work;
  // The story as the catalogue's files are: MP3, made with lame from a tone.
  const QString wav = work.filePath(QStringLiteral("tone.wav"));
  g_sound = work.filePath(QStringLiteral("story.mp3"));
  if (!writeTone(wav, g_seconds + 30)) return 1;
  if (QProcess::execute(QStringLiteral("lame"), {"--quiet", "-m", "m", "-b", "32", wav, g_sound}) != 0) {
    std::fprintf(stderr, "lame is needed to make the MP3 story (scripts/setup-deps installs it)\n");
    return 1;
  }
  return bench::runWithStandInServer(argc, argv, g_api);
}
