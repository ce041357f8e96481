// From a download tap to the finished, MD5-checked file, beside curl on the
// same address in the same run.
//
// The stand-in server runs in a child process (as a real server is not in the
// app's process) and serves a large story, 50 MB by default, through its
// audio route. Each iteration calls the hub's single download entry, the call
// that a story's download button makes, with the story's record as the
// server's story-info answer gives it, and waits until the task has left the
// registry: the transfer through the download queue, the file moved in place,
// its MD5 compared with the server's and the story linked into the downloaded
// folder. Before each such tap, `curl -o` fetches the same file: the pairs run
// back to back, so that the load of the machine weighs on both alike.
//
//   BM_TapToCheckedFile: manual time = tap to checked file. Counters:
//     app_ms, curl_ms (medians of the pairs), ratio (median of app/curl per pair),
//     first_byte_ms (tap to the answer's headers), curl_first_byte_ms
//     (curl's time_starttransfer).
//   BM_Curl: the baseline alone, manual time = curl's whole run.
//
//   cmake -S . -B build -DWENLO_BUILD_BENCH=ON && cmake --build build --target bench_download_tap_to_file
//   build/bench/bench_download_tap_to_file [--benchmark_...]   (WENLO_BENCH_MB=200 for a larger story)
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "SandboxServer.h"
#include "app/AppCommandLine.h"
#include "app/AppDelegate.h"
#include "catalogue/CatalogueService.h"
#include "download/Downloader.h"
#include "model/Song.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/net/DownloadQueueRequest.h"
#include "platform/services/Analytics.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {

constexpr qint64 kStoryId = 1002;

QString g_base;      // the stand-in server's address
SongPtr g_story;     // the story as the server describes it
QWidget* g_view = nullptr;

bool runUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A file of `megabytes` that does not compress and repeats nowhere.
bool makeStoryFile(const QString& path, int megabytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  quint32 x = 2463534242u;
  for (int m = 0; m < megabytes; ++m) {
    for (int i = 0; i < chunk.size(); i += 4) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      std::memcpy(chunk.data() + i, &x, 4);
    }
    if (f.write(chunk) != chunk.size()) return false;
  }
  return true;
}

// The stand-in server in a child process, serving `file` as the story's
// audio; its port comes back through a pipe.
pid_t startServer(const QString& file, int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int argc = 1;
    char name[] = "sandbox-server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int p = 0;
    SandboxServer server;
    if (CatalogueService::instance().useAudioFile(QString::number(kStoryId), file) && server.start()) p = server.port();
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    for (;;) pause();
  }
  close(fds[1]);
  if (read(fds[0], port, sizeof *port) != sizeof *port) *port = 0;
  close(fds[0]);
  return pid;
}

QString storyUrl() { return QStringLiteral("%1/files/audio/%2.mp3").arg(g_base).arg(kStoryId); }

struct CurlRun {
  double ms = -1;
  double firstByteMs = -1;
};

CurlRun runCurl(const QString& out) {
  QFile::remove(out);
  QElapsedTimer t;
  t.start();
  QProcess curl;
  curl.start(QStringLiteral("curl"), {"-s", "-o", out, "-w", "%{time_starttransfer}", storyUrl()});
  curl.waitForFinished(-1);
  CurlRun r;
  if (curl.exitCode() != 0 || QFileInfo(out).size() != g_story->filesize) return r;
  r.ms = t.nsecsElapsed() / 1e6;
  r.firstByteMs = QString::fromLatin1(curl.readAllStandardOutput()).trimmed().toDouble() * 1000.0;
  QFile::remove(out);
  return r;
}

struct TapRun {
  double ms = -1;
  double firstByteMs = -1;
  bool checked = false;
};

// The story is not downloaded: no file, no link into the downloaded folder.
void forgetStory() {
  QivFileUtil::removeFileAtSong(g_story->songId);
  QivFileUtil::removeTempFileAtSong(g_story->songId);
  QivDBUtil::removeSong(g_story, -1);
  Analytics::reset();
}

TapRun tapDownload() {
  AppDelegate* hub = AppDelegate::shared();
  TapRun r;
  QElapsedTimer t;
  QObject observer;
  // The headers callback posts this notification once the answer's headers are in.
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::DownloadingListChanged,
                                                  [&](const Notification&) {
    if (r.firstByteMs >= 0) return;
    DownloaderPtr task = hub->downloaders().value(g_story->songId);
    if (task && task->request() && !task->request()->responseHeaders().isEmpty())
      r.firstByteMs = t.nsecsElapsed() / 1e6;
  });
  t.start();
  hub->downloadSong(g_story, g_view, 4, QStringLiteral("story_list"), nullptr);
  const bool done = runUntil([&] { return !hub->downloaders().contains(g_story->songId); }, 600000);
  if (done) r.ms = t.nsecsElapsed() / 1e6;
  NotificationCenter::defaultCenter().removeObserver(&observer);
  for (const QVariantMap& e : Analytics::pendingRecords())
    if (e.value("id") == QStringLiteral("audio_validate") && e.value("label") == QStringLiteral("succeed"))
      r.checked = true;
  r.checked = r.checked && QFileInfo(QivFileUtil::filePathAtSong(g_story->songId)).size() == g_story->filesize;
  return r;
}

void BM_TapToCheckedFile(benchmark::State& state) {
  QTemporaryDir work;
  std::vector<double> app, curl, ratios, appFirst, curlFirst;
  for (auto _ : state) {
    state.PauseTiming();
    forgetStory();
    const CurlRun c = runCurl(work.filePath("curl.mp3"));
    runUntil([] { return false; }, 200);  // the list save of the last tap, the heaps at rest
    state.ResumeTiming();
    const TapRun a = tapDownload();
    if (c.ms < 0 || a.ms < 0 || !a.checked) {
      state.SkipWithError(c.ms < 0 ? "curl failed" : "the download did not end with a checked file");
      break;
    }
    state.SetIterationTime(a.ms / 1000.0);
    app.push_back(a.ms);
    curl.push_back(c.ms);
    ratios.push_back(a.ms / c.ms);
    appFirst.push_back(a.firstByteMs);
    curlFirst.push_back(c.firstByteMs);
    std::fprintf(stderr, "pair %zu: tap to checked file %.0f ms (first byte %.0f ms), curl %.0f ms (first byte %.0f ms), %.2fx\n",
                 app.size(), a.ms, a.firstByteMs, c.ms, c.firstByteMs, a.ms / c.ms);
  }
  if (app.empty()) return;
  state.counters["app_ms"] = median(app);
  state.counters["curl_ms"] = median(curl);
  state.counters["ratio"] = median(ratios);
  state.counters["first_byte_ms"] = median(appFirst);
  state.counters["curl_first_byte_ms"] = median(curlFirst);
  state.counters["MB"] = double(g_story->filesize) / (1024 * 1024);
}

void BM_Curl(benchmark::State& state) {
  QTemporaryDir work;
  std::vector<double> first;
  for (auto _ : state) {
    const CurlRun c = runCurl(work.filePath("curl.mp3"));
    if (c.ms < 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(c.ms / 1000.0);
    first.push_back(c.firstByteMs);
  }
  if (!first.empty()) state.counters["curl_first_byte_ms"] = median(first);
}

BENCHMARK(BM_TapToCheckedFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Curl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
  const int megabytes = qEnvironmentVariableIsSet("WENLO_BENCH_MB") ? qEnvironmentVariableIntValue("WENLO_BENCH_MB") : 50;
  QTemporaryDir home;
  const QString storyFile = home.filePath("story.mp3");
  if (!makeStoryFile(storyFile, megabytes)) return 1;
  // Before any thread of this process starts: the child is forked from it.
  int port = 0;
  const pid_t server = startServer(storyFile, &port);
  if (server <= 0 || port <= 0) {
    std::fprintf(stderr, "the stand-in server did not start\n");
    return 1;
  }
  g_base = QStringLiteral("http://127.0.0.1:%1").arg(port);

  qputenv("WENLO_HOME", home.path().toLocal8Bit());
  AppCommandLine::prepareProcess(argc, argv);
  QApplication app(argc, argv);
  Paths::setHome(home.path());
  UserDefaults::resetStandard();
  // The story record as the server's story-info answer gives it (its size
  // and MD5 those of the large file).
  CatalogueService::instance().useAudioFile(QString::number(kStoryId), storyFile);
  const QJsonObject answer = CatalogueService::instance().methods().call(
      QStringLiteral("wenlo.getAudioInfo"), QJsonObject{{"audio_id", QString::number(kStoryId)}}, g_base);
  g_story = Song::buildSongObjectForDict(answer.value("audio").toObject().toVariantMap(),
                                         answer.value("audio_domain").toString());
  if (!g_story || g_story->md5hash.isEmpty() || g_story->filesize <= 0) {
    std::fprintf(stderr, "no story record\n");
    return 1;
  }
  // A machine in a container may have no network information: the loopback
  // server counts as reachable.
  if (Reachability::currentStatus() == Reachability::Status::NotReachable)
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
  AppDelegate::shared()->selectedAPIURL = g_base + QStringLiteral("/api.php");
  QWidget view;
  view.resize(1024, 768);
  view.show();
  g_view = &view;
  std::printf("story: %s, %.1f MB\n", qPrintable(storyUrl()), g_story->filesize / 1048576.0);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_view = nullptr;
  AppDelegate::resetShared();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}
