// fuzz_replay TARGET PATH...: runs every file of the given folders (and
// files) through the entry point of the fuzz target TARGET (targets/TARGET.cpp),
// the way libFuzzer replays a corpus. A file whose name ends in
// ".qz" is expanded first (qCompress form): large fault inputs stay small in
// the repository. A crash ends the program;
// an input that takes longer than WENLO_REPLAY_TIMEOUT seconds (default 10)
// ends it too, as a hang. Prints the closing line "N passed, 0 failed".
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "FuzzSupport.h"
#include "ReplayTargets.h"

namespace {
QStringList inputsOf(const QString& path) {
  QStringList files;
  if (QFileInfo(path).isDir()) {
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
  } else if (QFileInfo::exists(path)) {
    files << path;
  } else {
    fprintf(stderr, "replay: %s does not exist\n", qPrintable(path));
    exit(2);
  }
  return files;
}

// Aborts the process when one input runs past the limit.
class Watchdog {
 public:
  explicit Watchdog(int seconds) : seconds_(seconds), thread_([this] { run(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void begin(const QString& name) {
    std::lock_guard<std::mutex> lock(m_);
    current_ = name;
    ++generation_;
    cv_.notify_all();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_);
    while (!done_) {
      const quint64 seen = generation_;
      const bool moved = cv_.wait_for(lock, std::chrono::seconds(seconds_),
                                      [&] { return done_ || generation_ != seen; });
      if (!moved && !current_.isEmpty()) {
        fprintf(stderr, "replay: %s took longer than %d s: a hang\n0 passed, 1 failed\n", qPrintable(current_),
                seconds_);
        fflush(stderr);
        _Exit(1);
      }
    }
  }
  const int seconds_;
  std::mutex m_;
  std::condition_variable cv_;
  QString current_;
  quint64 generation_ = 0;
  bool done_ = false;
  std::thread thread_;
};
}  // namespace

int main(int argc, char** argv) {
  const ReplayTarget* target = kReplayTargets;
  while (target->name && (argc < 2 || qstrcmp(target->name, argv[1]) != 0)) ++target;
  if (!target->name) {
    fprintf(stderr, "usage: fuzz_replay TARGET PATH...\nTARGET is one of:");
    for (const ReplayTarget* t = kReplayTargets; t->name; ++t) fprintf(stderr, " %s", t->name);
    fprintf(stderr, "\n");
    return 2;
  }
  FuzzSupport::start();
  QStringList files;
  for (int i = 2; i < argc; ++i) files << inputsOf(QString::fromLocal8Bit(argv[i]));
  bool ok = false;
  const int limit = qEnvironmentVariableIntValue("WENLO_REPLAY_TIMEOUT", &ok);
  Watchdog watchdog(ok && limit > 0 ? limit : 10);
  int passed = 0;
  for (const QString& file : files) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
      fprintf(stderr, "replay: cannot read %s\n0 passed, 1 failed\n", qPrintable(file));
      return 1;
    }
    QByteArray data = f.readAll();
    if (file.endsWith(QLatin1String(".qz"))) data = qUncompress(data);
    fprintf(stderr, "replay: %s (%lld bytes)\n", qPrintable(file), static_cast<long long>(data.size()));
    watchdog.begin(file);
    QElapsedTimer timer;
    timer.start();
    target->entry(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    if (timer.elapsed() > 1000) fprintf(stderr, "replay:   slow: %lld ms\n", static_cast<long long>(timer.elapsed()));
    ++passed;
  }
  // Waiting for the last input's background work is watched as well.
  watchdog.begin(QStringLiteral("the end of the replay"));
  FuzzSupport::settle();
  printf("%d passed, 0 failed\n", passed);
  FuzzSupport::finish(0);
}
