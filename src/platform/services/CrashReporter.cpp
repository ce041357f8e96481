/*
 * Leaves a text report when a fatal signal kills the process, and logs it at the next start.
 * startWithAppId first logs and files away older reports, then fills two static buffers with the
 * new report's path and header, and installs the handlers last. The handler finds both ready and
 * has no strings to build.
 */
#include "platform/services/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
char g_reportPath[4096];
char g_header[512];

// write() may take only part of the text, so the loop advances by what was accepted. An error or a
// zero result ends it and leaves the text cut short.
void writeAll(int fd, const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w <= 0) return;
    s += w;
    n -= size_t(w);
  }
}

void onFatal(int sig) {
  // Only async-signal-safe calls from here on.
  int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd >= 0) {
    writeAll(fd, g_header);
    writeAll(fd, "signal: ");
    writeAll(fd, sigabbrev_np(sig) ? sigabbrev_np(sig) : "?");
    writeAll(fd, "\nbacktrace:\n");
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
  }
  // With the default action restored, raising the signal again ends the process with the original
  // signal as its cause. The signal is blocked while this handler runs, so it takes effect on
  // return.
  signal(sig, SIG_DFL);
  raise(sig);
}
}  // namespace

QString CrashReporter::reportsFolder() {
  const QString dir = Paths::caches() + "/crash-reports";
  Paths::makePrivateFolder(dir);
  return dir;
}

// Matched by hand: a name filter would compile a pattern on every start.
QStringList CrashReporter::pendingReports() {
  const QString folder = reportsFolder();
  QStringList out;
  // Names carry the start time, so name order puts the oldest first. Reports under "seen" stay out
  // because entryList does not descend into folders.
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
    if (name.startsWith(QLatin1String("crash-")) && name.endsWith(QLatin1String(".txt"))) out << folder + "/" + name;
  return out;
}

void CrashReporter::startWithAppId(const QString& appId) {
  const QString folder = reportsFolder();
  const QString seen = folder + "/seen";
  const QStringList pending = pendingReports();
  if (!pending.isEmpty()) Paths::makePrivateFolder(seen);
  for (const QString& path : pending) {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
      qCWarning(lcPlatform).noquote() << "the last run crashed; report" << path << ":\n"
                                      << QString::fromUtf8(f.readAll().left(8192));
    }
    f.close();
    QFile::rename(path, seen + "/" + QFileInfo(path).fileName());
  }

  // The process id separates two runs started within one second, as in
  // crash-20250102-030405-1234.txt. The prefix and suffix must keep matching pendingReports.
  const QString path = folder + "/crash-" +
                       QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss") + "-" +
                       QString::number(::getpid()) + ".txt";
  qstrncpy(g_reportPath, QFile::encodeName(path).constData(), sizeof g_reportPath);
  const QByteArray header = "app: " + appId.toUtf8() + "\nstarted: " +
                            QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
  qstrncpy(g_header, header.constData(), sizeof g_header);

  struct sigaction sa {};
  sa.sa_handler = onFatal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) sigaction(sig, &sa, nullptr);
}
