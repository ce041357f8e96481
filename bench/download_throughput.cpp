// Downloads one large file through the app's download queue and, in the same
// run, with `curl -o`, and compares their throughput and the queue's memory.
//
//   bench_download_throughput [--mb 200] [--url URL] [--rounds 3]
//
// Without --url the file comes from the stand-in server, started on a free
// loopback port in a child process (so that its memory is not counted here)
// with one extra route for the large file; with --url it comes from that
// address.
// Reports MB/s of both, their ratio, and the peak resident memory of this
// process while the queue downloads, against its resident memory before.

#include <httplib.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>
#include <fstream>
#include <string>

#include "app/AppCommandLine.h"
#include "platform/Crypto.h"
#ifdef WENLO_HAVE_SANDBOX_SERVER
#include "SandboxRegistry.h"
#include "SandboxServer.h"
#endif
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/DownloadQueueRequest.h"

namespace {

qint64 procStatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::stoll(line.substr(n + 1));
  return -1;
}

void resetPeakRss() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// Serves the file at `path` under /files/bench/big.bin, read from disk as it goes.
void addBigFileRoute(httplib::Server& server, const std::string& file) {
  server.Get("/files/bench/big.bin", [file](const httplib::Request&, httplib::Response& res) {
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    in->seekg(0, std::ios::end);
    const size_t size = size_t(in->tellg());
    res.set_content_provider(size, "application/octet-stream",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               static thread_local std::string buf(1 << 20, '\0');
                               const size_t n = std::min(length, buf.size());
                               in->seekg(std::streamoff(offset));
                               in->read(buf.data(), std::streamsize(n));
                               return sink.write(buf.data(), size_t(in->gcount()));
                             });
  });
}

// A child process with the server; answers its port through a pipe.
pid_t startFileServer(const QString& path, int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string file = path.toStdString();
    int p = 0;
#ifdef WENLO_HAVE_SANDBOX_SERVER
    int argc = 1;
    char name[] = "sandbox-server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    SandboxRegistry::addRoutes([file](httplib::Server& http, SandboxServer&) { addBigFileRoute(http, file); });
    SandboxServer server;
    if (server.start()) p = server.port();
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    for (;;) pause();
#else
    httplib::Server server;
    addBigFileRoute(server, file);
    p = server.bind_to_any_port("127.0.0.1");
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    server.listen_after_bind();
#endif
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], port, sizeof *port) != sizeof *port) *port = 0;
  close(fds[0]);
  return pid;
}

struct Done : DownloadQueueDelegate {
  bool ended = false;
  bool ok = false;
  void requestFinished(DownloadQueueRequest*) override { ended = ok = true; }
  void requestFailed(DownloadQueueRequest* r) override {
    ended = true;
    std::fprintf(stderr, "queue download failed: %s\n", qPrintable(r->errorString()));
  }
};

double mbPerSecond(qint64 bytes, qint64 ms) { return ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0; }

}  // namespace

int main(int argc, char** argv) {
  // The process as the app runs it (its memory settings above all: every
  // block Qt reads from the socket comes from them).
  AppCommandLine::prepareProcess(argc, argv);
  int megabytes = 200;
  int rounds = 3;
  QString url;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--mb")) megabytes = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--url")) url = QString::fromLocal8Bit(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }

  QTemporaryDir work;
  pid_t server = -1;
  if (url.isEmpty()) {
    const QString source = work.filePath("big.bin");
    {
      QFile f(source);
      if (!f.open(QIODevice::WriteOnly)) return 1;
      QByteArray chunk(1 << 20, '\0');
      for (int i = 0; i < chunk.size(); ++i) chunk[i] = char((i * 7919) >> 3);
      for (int i = 0; i < megabytes; ++i) {
        chunk[0] = char(i);
        f.write(chunk);
      }
    }
    int port = 0;
    server = startFileServer(source, &port);
    if (server <= 0 || port <= 0) return 1;
    url = QStringLiteral("http://127.0.0.1:%1/files/bench/big.bin").arg(port);
  }

  QCoreApplication app(argc, argv);
  std::printf("file: %s\n", qPrintable(url));
  std::printf("%-6s %12s %12s %8s %16s %16s\n", "round", "queue MB/s", "curl MB/s", "ratio",
              "RSS before (MB)", "peak RSS (MB)");

  DownloadQueue queue;
  std::vector<double> ratios, queueRates, curlRates;
  qint64 worstPeakGrowthKb = 0;
  for (int round = 1; round <= rounds; ++round) {
    // curl, same file, same run.
    const QString curlOut = work.filePath("curl.bin");
    QElapsedTimer t;
    t.start();
    QProcess curl;
    curl.start("curl", {"-s", "-o", curlOut, url});
    curl.waitForFinished(-1);
    const qint64 curlMs = t.elapsed();
    const qint64 bytes = QFileInfo(curlOut).size();
    QFile::remove(curlOut);
    if (curl.exitCode() != 0 || bytes <= 0) {
      std::fprintf(stderr, "curl failed\n");
      break;
    }

    // The download queue.
    const QString dest = work.filePath("queue.bin");
    QFile::remove(dest);
    Done done;
    DownloadQueueRequest request{QUrl(url)};
    request.setDownloadDestinationPath(dest);
    request.setTemporaryFileDownloadPath(dest + ".download");
    request.setAllowResumeForFileDownloads(true);
    request.setNumberOfTimesToRetryOnTimeout(5);
    request.setDelegate(&done);
    QCoreApplication::processEvents();
    const qint64 before = procStatusKb("VmRSS");
    resetPeakRss();
    qint64 sampledPeak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { sampledPeak = qMax(sampledPeak, procStatusKb("VmRSS")); });
    sampler.start(20);
    t.restart();
    queue.addOperation(&request);
    while (!done.ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 queueMs = t.elapsed();
    sampler.stop();
    const qint64 peak = qMax(procStatusKb("VmHWM"), sampledPeak);
    if (!done.ok || QFileInfo(dest).size() != bytes) {
      std::fprintf(stderr, "queue download incomplete\n");
      break;
    }
    QFile::remove(dest);

    const double q = mbPerSecond(bytes, queueMs), c = mbPerSecond(bytes, curlMs);
    ratios.push_back(q / c);
    queueRates.push_back(q);
    curlRates.push_back(c);
    worstPeakGrowthKb = qMax(worstPeakGrowthKb, peak - before);
    std::printf("%-6d %12.1f %12.1f %7.0f%% %16.1f %16.1f\n", round, q, c, 100 * q / c, before / 1024.0,
                peak / 1024.0);
    std::fflush(stdout);
  }
  if (!ratios.empty()) {
    // Other work on the machine slows single rounds down: the best round of
    // each and the median ratio say more than the mean.
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    const double best = *std::max_element(queueRates.begin(), queueRates.end()) /
                        *std::max_element(curlRates.begin(), curlRates.end());
    std::printf("best queue %.1f MB/s, best curl %.1f MB/s (%.0f%%); median ratio %.0f%%\n",
                *std::max_element(queueRates.begin(), queueRates.end()),
                *std::max_element(curlRates.begin(), curlRates.end()), 100 * best,
                100 * sorted[sorted.size() / 2]);
  }
  std::printf("peak RSS grew by at most %.1f MB while downloading %d MB\n", worstPeakGrowthKb / 1024.0,
              megabytes);
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  return 0;
}
