#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "SandboxServer.h"
#include "TestHome.h"

namespace {

// A time zone in which it is now 10 o'clock, inside the jingle's morning hours.
QString zoneAtTen() {
  int offset = 10 - QDateTime::currentDateTimeUtc().time().hour();
  if (offset > 12) offset -= 24;
  if (offset < -12) offset += 24;
  // POSIX: "WEN-5" is five hours east of UTC.
  return QStringLiteral("WEN%1%2").arg(offset >= 0 ? QLatin1Char('-') : QLatin1Char('+')).arg(qAbs(offset));
}

// The real program's first start in the family's layout (HOME alone, no
// WENLO_HOME) in the jingle's hours, against the stand-in server, up to its
// end: every file it made, in its folders and in its runtime folder, is its
// owner's alone from the moment it was made, those it copies from its own
// resources too.
TEST(OwnFilesTest, EveryFileTheProgramMakesIsItsOwnersAlone) {
  const QString program = QStringLiteral(WENLO_BUILD_DIR) + "/wenlo";
  ASSERT_TRUE(QFile::exists(program));
  SandboxServer server;
  ASSERT_TRUE(server.start());
  QTemporaryDir home, runtime;  // both 0700
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"WENLO_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
    env.remove(QString::fromLatin1(name));
  env.insert("HOME", home.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("TZ", zoneAtTen());
  env.insert("LANG", "zh_CN.UTF-8");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QT_LOGGING_RULES", "wenlo.*.info=true");

  const QString data = home.path() + "/.local/share/wenlo";
  const QString caches = home.path() + "/.cache/wenlo";
  const QStringList expected = {data + "/instance.lock", data + "/Documents/WenloSong.db",
                                data + "/Documents/catlist.tmp", caches + "/brevinMusic.mp3"};
  QProcess app;
  app.setProcessEnvironment(env);
  app.start(program, {"--api", server.apiUrl()});
  QString log;
  const bool started = waitUntil([&] {
    log += QString::fromUtf8(app.readAllStandardError());
    if (!log.contains("start-up: status poll")) return false;
    for (const QString& path : expected)
      if (!QFile::exists(path)) return false;
    return true;
  }, 60000);
  // What it made, as it was while it ran (the instance lock and socket go at its end).
  auto walk = [&](QStringList* seen) {
    QStringList open;
    for (const QString& root : {home.path(), runtime.path()}) {
      QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const mode_t mode = st.st_mode & 07777;
        const bool own = S_ISREG(st.st_mode)   ? mode == 0600
                         : S_ISDIR(st.st_mode) ? mode == 0700
                                               : (mode & 077) == 0;  // a socket: the user's alone
        if (!own) open << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path);
        if (seen) *seen << path;
      }
    }
    return open;
  };
  QStringList seen;
  const QStringList openWhileRunning = walk(&seen);
  app.terminate();
  ASSERT_TRUE(app.waitForFinished(30000));
  ASSERT_TRUE(started) << log.toStdString();
  for (const QString& path : expected) EXPECT_TRUE(seen.contains(path)) << path.toStdString();
  EXPECT_TRUE(openWhileRunning.isEmpty()) << openWhileRunning.join('\n').toStdString();
  const QStringList openAfterwards = walk(nullptr);
  EXPECT_TRUE(openAfterwards.isEmpty()) << openAfterwards.join('\n').toStdString();
}

}  // namespace
