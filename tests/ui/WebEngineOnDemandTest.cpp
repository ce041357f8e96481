#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTimer>
#include <unistd.h>

#include "TestHome.h"
#include "platform/ui/View.h"
#include "platform/ui/WebEngineLibrary.h"
#include "platform/ui/WebView.h"

namespace {

// Libraries of the web engine (and the QML and Quick it pulls in) mapped into this process.
QStringList engineLibrariesMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no maps)")};
  QStringList found;
  const QString text = QString::fromLatin1(maps.readAll());
  for (const char* lib : {"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6Qml.", "libQt6Quick.",
                          "libQt6WebChannel", "libwenlo_webengine"})
    if (text.contains(QLatin1String(lib))) found << QString::fromLatin1(lib);
  return found;
}

// Processes started from this one and from those (the engine's zygotes, its
// page processes forked from them, and its utility processes).
int childProcesses() {
  QHash<qint64, qint64> parentOf;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() >= 2 && f[0] != "Z") parentOf.insert(pid.toLongLong(), f[1].toLongLong());
  }
  int n = 0;
  for (auto it = parentOf.begin(); it != parentOf.end(); ++it) {
    for (qint64 up = it.value(); up > 1; up = parentOf.value(up)) {
      if (up == getpid()) {
        ++n;
        break;
      }
    }
  }
  return n;
}

}  // namespace

// The web engine is loaded with the first web page, not before; once the last
// page has closed (and the engine's wait has passed) its page processes end,
// and the next page brings them back.
TEST(WebEngineOnDemand, LoadsWithTheFirstPageAndEndsItsProcessesAfterTheLast) {
  if (WebEngineLibrary::isLoaded()) {
    // An earlier test of this program made a page: look again in a fresh process.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=WebEngineOnDemand.LoadsWithTheFirstPageAndEndsItsProcessesAfterTheLast")});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0);
    return;
  }
  TestHome home;
  EXPECT_EQ(engineLibrariesMapped(), QStringList());
  EXPECT_EQ(childProcesses(), 0);

  const QString page = QStringLiteral("<html><body><p id='t'>page</p></body></html>");
  WebEngineLibrary::setReleaseDelay(300);
  View window(QRectF(0, 0, 400, 300));
  window.show();
  auto* web = new WebView(QRectF(0, 0, 400, 300), &window);
  bool loaded = false;
  web->didFinishLoad = [&] { loaded = true; };
  web->loadHTMLString(page);
  ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));
  EXPECT_TRUE(engineLibrariesMapped().contains(QStringLiteral("libQt6WebEngineCore")));
  const int withPage = childProcesses();
  EXPECT_GT(withPage, 0);

  // The page's own process ends. Without the sandbox (as here, run as root
  // or with it turned off) no process of the engine stays; with it, the
  // zygotes that set it up for each page do.
  delete web;
  const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const bool unsandboxed =
      flags.simplified().split(' ').contains("--no-sandbox") || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
  const int left = unsandboxed ? 0 : withPage - 1;
  EXPECT_TRUE(waitUntil([&] { return childProcesses() <= left; }, 30000)) << childProcesses() << " processes left";

  // A new page after that works as the first did.
  auto* again = new WebView(QRectF(0, 0, 400, 300), &window);
  bool loadedAgain = false;
  again->didFinishLoad = [&] { loadedAgain = true; };
  again->loadHTMLString(page);
  EXPECT_TRUE(waitUntil([&] { return loadedAgain; }, 60000));
  QString text;
  again->evaluateJavaScript(QStringLiteral("document.getElementById('t').textContent"),
                            [&](const QVariant& v) { text = v.toString(); });
  EXPECT_TRUE(waitUntil([&] { return !text.isEmpty(); }, 10000));
  EXPECT_EQ(text, QStringLiteral("page"));
  delete again;
  WebEngineLibrary::setReleaseDelay(60000);
}

// The app's window, with the pages it shows, is still there as the app ends;
// the engine ends with the application object and must find those pages
// closed by then, or it tears its profile down under them.
TEST(WebEngineOnDemand, PagesStillOpenAsTheAppEndsCloseBeforeTheEngine) {
  if (qEnvironmentVariableIsSet("WENLO_TEST_LEAVE_A_PAGE_OPEN")) {
    // The child: a page in a window that is never deleted, as in the app.
    auto* window = new View(QRectF(0, 0, 400, 300));
    window->show();
    auto* web = new WebView(QRectF(0, 0, 400, 300), window);
    bool loaded = false;
    web->didFinishLoad = [&] { loaded = true; };
    web->loadHTMLString(QStringLiteral("<html><body>left open</body></html>"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));
    web->didFinishLoad = nullptr;
    // The app ends as its event loop is told to quit.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    return;
  }
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("WENLO_TEST_LEAVE_A_PAGE_OPEN"), QStringLiteral("1"));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WebEngineOnDemand.PagesStillOpenAsTheAppEndsCloseBeforeTheEngine")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString said = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << qPrintable(said);
  EXPECT_TRUE(said.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(said);
  EXPECT_FALSE(said.contains(QStringLiteral("still not deleted"))) << qPrintable(said);
}
