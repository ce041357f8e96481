// The app started the way a later start runs (the first start shows the age
// screen instead): for the benchmarks that measure the app in a child process.
#pragma once
#include <benchmark/benchmark.h>

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>

#include "AppLaunch.h"
#ifdef WENLO_HAVE_SANDBOX_SERVER
#include "SandboxServer.h"
#endif

namespace bench {

// Runs the steps one after another, each after its wait (ms).
inline void runSteps(QList<std::pair<int, std::function<void()>>> steps) {
  if (steps.isEmpty()) return;
  auto [ms, step] = steps.takeFirst();
  QTimer::singleShot(ms, [step, steps] {
    step();
    runSteps(steps);
  });
}

// Starts this benchmark program again as a child (args pick its mode) with
// WENLO_HOME at home, offscreen unless WENLO_BENCH_QPA names a platform, and
// waits up to timeoutMs for it to print "ready". Answers false (the child
// killed) when it never did.
inline bool startReadyChild(QProcess& child, const QString& self, const QStringList& args, const QString& home,
                            int timeoutMs) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", env.value("WENLO_BENCH_QPA", "offscreen"));
  env.insert("WENLO_HOME", home);
  env.insert("QT_LOGGING_RULES", "*.info=false");
  env.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(self, args);
  bool isReady = false;
  while (!isReady && child.waitForReadyRead(timeoutMs)) isReady = child.readAllStandardOutput().contains("ready");
  if (isReady) return true;
  child.kill();
  child.waitForFinished(5000);
  return false;
}

// Starts the stand-in server on loopback (without it, an address where nothing
// answers), sets api to its address and runs the benchmarks named on the
// command line while it serves. Answers main's exit status.
inline int runWithStandInServer(int& argc, char** argv, QString& api) {
#ifdef WENLO_HAVE_SANDBOX_SERVER
  SandboxServer server;
  if (!server.start()) return 1;
  api = server.apiUrl();
#else
  api = QStringLiteral("http://127.0.0.1:9/api.php");
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
