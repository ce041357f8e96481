#include "FuzzSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#define WENLO_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENLO_FUZZ_ASAN 1
#endif
#endif
#if WENLO_FUZZ_ASAN
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Animator.h"

namespace {
QTemporaryDir* g_home = nullptr;

// Fuzzed answers name any address: nothing leaves this machine. Loopback
// addresses are reached directly; every other goes to a closed port.
class LoopbackOnly : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    const QString host = query.peerHostName();
    if (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1") ||
        query.queryType() == QNetworkProxyQuery::TcpServer)
      return {QNetworkProxy::NoProxy};
    return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 9)};
  }
};
QString g_inputHome;
quint64 g_inputs = 0;

void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    fprintf(stderr, "fatal: %s\n", qPrintable(message));
    abort();
  }
  if (qEnvironmentVariableIsSet("WENLO_FUZZ_VERBOSE")) fprintf(stderr, "%s\n", qPrintable(message));
}
}  // namespace

namespace FuzzSupport {
void start() {
  if (g_home) return;
  static int argc = 1;
  static char name[] = "wenlo-fuzz";
  static char* argv[] = {name, nullptr};
  qInstallMessageHandler(quiet);
  g_home = new QTemporaryDir();
  qputenv("WENLO_HOME", g_home->path().toUtf8());
  Paths::setHome(g_home->path());
  // Readers reach screens too (answers shown in lists, pop-ups): widgets need
  // a GUI application, drawn nowhere.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A web view (the script bridge's) runs its engine without a sandbox and a
  // GPU, as in the tests.
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --proxy-server=127.0.0.1:9");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  new QApplication(argc, argv);
  QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnly());
  QCoreApplication::setApplicationName(QStringLiteral("wenlo-fuzz"));
  // Views change at once, as in the tests: what an input shows (a toast
  // fading out, a pane sliding in) is over, and its animation objects gone,
  // when the input's settle() has run, instead of still running under the
  // next inputs and at the exit's leak check.
  Animator::setSpeedFactor(0);
  // The folder goes when the process ends normally; a crash leaves it for a look.
  std::atexit([] { delete g_home; });
}

QString home() {
  if (!g_inputHome.isEmpty()) return g_inputHome;
  return g_home ? g_home->path() : QString();
}

QString freshHome() {
  if (!g_inputHome.isEmpty()) QDir(g_inputHome).removeRecursively();
  g_inputHome = g_home->path() + QStringLiteral("/input-%1").arg(++g_inputs);
  QDir().mkpath(g_inputHome + QStringLiteral("/Caches"));
  // The pictures the app draws from its own recipes (the screens' buttons
  // and backgrounds) are kept on disk for later runs: all inputs share that
  // one store, as the runs of one installation do. Nothing an input gives
  // reaches it; with a store of its own, every input drew and wrote every
  // picture of its screens again (a large part of a screen's input).
  // The link goes with the input's home; the store stays.
  const QString pictures = g_home->path() + QStringLiteral("/pictures");
  QDir().mkpath(pictures);
  QFile::link(pictures, g_inputHome + QStringLiteral("/Caches/pictures"));
  Paths::setHome(g_inputHome);
  UserDefaults::resetStandard();
  return g_inputHome;
}

QVariantMap readEveryDefault() {
  const UserDefaults& d = UserDefaults::standard();
  QVariantMap values;
  for (const QString& key : d.allKeys()) {
    d.contains(key);
    values.insert(key, d.objectForKey(key));
    d.stringForKey(key);
    d.boolForKey(key);
    d.integerForKey(key);
    d.doubleForKey(key);
    d.dictionaryForKey(key);
    d.arrayForKey(key);
  }
  return values;
}

// Waits for the global queue while this thread keeps running its events:
// work on the queue may wait for this thread (an answer of a loopback server
// here, a call made on the main thread). The pool's own wait is not used: it
// ends every worker thread when the queue is empty, so that each input
// started its workers (and their network managers and connections) anew.
// While no worker runs a task, nothing is queued either.
void waitForGlobalWork() {
  QThreadPool* pool = Dispatch::workers();
  waitUntil([pool] { return pool->activeThreadCount() == 0; }, std::numeric_limits<int>::max());
}

bool waitUntil(const std::function<bool()>& done, int ms) {
  if (done()) return true;
  const QDeadlineTimer deadline(ms);
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.start(1);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    // Waits for the next event (the tick's at the latest); the overload with
    // a time limit would not wait at all, but spin.
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void settle() {
  waitForGlobalWork();
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  waitForGlobalWork();
}

void finish(int code) {
  if (g_home) settle();
#if WENLO_FUZZ_ASAN
  // Leaving skips the sanitizer's own leak check at exit: it runs here.
  __lsan_do_leak_check();
#endif
  fflush(stdout);
  fflush(stderr);
  delete g_home;
  g_home = nullptr;
  std::_Exit(code);
}

QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

void writeFile(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(data);
}
}  // namespace FuzzSupport
