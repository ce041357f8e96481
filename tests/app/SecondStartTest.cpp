#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "TestHome.h"
#include "app/AppServiceKeys.h"

namespace {

// The real program: a second start hands --push and --open to the first.
class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("WENLO_HOME", home.path());
    env.insert("QT_LOGGING_RULES", "wenlo.*.info=true");
  }
  void TearDown() override {
    if (first.state() != QProcess::NotRunning) {
      first.terminate();
      if (!first.waitForFinished(10000)) first.kill();
    }
  }
  QString program() const { return QStringLiteral(WENLO_BUILD_DIR) + "/wenlo"; }
  // Waits until the first instance has logged text.
  bool firstLogs(const QString& text, int ms = 15000) {
    return waitUntil([&] {
      log += QString::fromUtf8(first.readAllStandardError());
      return log.contains(text);
    }, ms);
  }
  int runSecond(const QStringList& args, QString* errors = nullptr) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program(), args);
    if (!second.waitForFinished(15000)) return -1;
    if (errors) *errors = QString::fromUtf8(second.readAllStandardError());
    return second.exitCode();
  }

  QTemporaryDir home;
  QProcessEnvironment env;
  QProcess first;
  QString log;
};

TEST_F(SecondStartTest, PushAndOpenReachTheRunningInstance) {
  ASSERT_TRUE(QFile::exists(program()));
  first.setProcessEnvironment(env);
  first.start(program(), {"--api", "http://127.0.0.1:9/api.php"});
  ASSERT_TRUE(firstLogs("start-up: status poll"));

  const QString payload = home.filePath("push.json");
  QFile f(payload);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"objtype":"catlist","objid":"12","objname":"x"})");
  f.close();
  EXPECT_EQ(runSecond({"--push", payload}), 0);
  EXPECT_TRUE(firstLogs("push \"catlist\" \"12\""));

  EXPECT_EQ(runSecond({"--open", AppServiceKeys::kWeChatAppId + "://oauth?code=42&state=s"}), 0);
  EXPECT_TRUE(firstLogs("WeChat answer"));

  // A damaged payload file is refused by the second start itself.
  EXPECT_EQ(runSecond({"--push", home.filePath("missing.json")}), 2);
  EXPECT_EQ(first.state(), QProcess::Running);
}

// A payload near the hand-over limit that grows when written into the
// message: refused by a second start for its size, not taken for an instance
// that does not answer.
TEST_F(SecondStartTest, APayloadTooLargeToHandOverIsSaidToBeSo) {
  first.setProcessEnvironment(env);
  first.start(program(), {"--api", "http://127.0.0.1:9/api.php"});
  ASSERT_TRUE(firstLogs("start-up: status poll"));
  const QString payload = home.filePath("large.json");
  QFile f(payload);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray head = R"({"objtype":"catlist","objid":"12","pad":")", tail = R"("})";
  f.write(head + QByteArray(1024 * 1024 - head.size() - tail.size(), 'p') + tail);
  f.close();
  QString errors;
  EXPECT_EQ(runSecond({"--push", payload}, &errors), 2);
  EXPECT_TRUE(errors.contains("too large to hand over")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("does not answer")) << errors.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}

// Two starts at once: one runs, the other hands over to it and ends.
TEST_F(SecondStartTest, OfTwoStartsAtOnceOneRunsAndTheOtherHandsOver) {
  QProcess other;
  for (QProcess* p : {&first, &other}) p->setProcessEnvironment(env);
  first.start(program(), {"--api", "http://127.0.0.1:9/api.php"});
  other.start(program(), {"--api", "http://127.0.0.1:9/api.php", "--open",
                          AppServiceKeys::kWeChatAppId + "://oauth?code=42&state=s"});
  ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning; },
                        15000));
  QProcess* ended = first.state() == QProcess::NotRunning ? &first : &other;
  QProcess* runs = ended == &first ? &other : &first;
  EXPECT_EQ(ended->exitCode(), 0) << ended->readAllStandardError().toStdString();
  // The one that runs took the URL: its own, or handed over.
  QString runsLog;
  EXPECT_TRUE(waitUntil([&] {
    runsLog += QString::fromUtf8(runs->readAllStandardError());
    return runsLog.contains("WeChat answer");
  }, 15000)) << runsLog.toStdString();
  EXPECT_EQ(runs->state(), QProcess::Running);
  runs->terminate();
  runs->waitForFinished(10000);
}

// No private place with room for the socket never keeps the app from
// starting: a runtime folder of 113 bytes is passed over for the data folder;
// with a long data folder whose name in the temporary folder another user took
// first, the app runs without the hand-over and a second start says why.
TEST_F(SecondStartTest, NoRoomForTheSocketNeverKeepsTheAppFromStarting) {
  QTemporaryDir runtime;
  QString deep = runtime.path();
  while (QFile::encodeName(deep).size() < 113)
    deep += QLatin1Char('/') + QString(qMin<qsizetype>(40, 113 - QFile::encodeName(deep).size() - 1), QLatin1Char('r'));
  ASSERT_TRUE(QDir().mkpath(deep));
  ASSERT_EQ(QFile::encodeName(deep).size(), 113);
  QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", deep);
  first.setProcessEnvironment(env);
  first.start(program(), {"--api", "http://127.0.0.1:9/api.php"});
  ASSERT_TRUE(firstLogs("start-up: status poll")) << log.toStdString();
  EXPECT_EQ(runSecond({"--open", AppServiceKeys::kWeChatAppId + "://oauth?code=42&state=s"}), 0);
  EXPECT_TRUE(firstLogs("WeChat answer"));
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));

  QTemporaryDir tmp;
  const QString taken = tmp.filePath(QStringLiteral("wenlo-%1").arg(::getuid()));
  ASSERT_TRUE(QDir().mkpath(taken));
  if (::getuid() == 0) ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
  else ::chmod(QFile::encodeName(taken).constData(), 0777);
  const QString longHome = home.filePath(QString(100, QLatin1Char('h')));
  ASSERT_TRUE(QDir().mkpath(longHome));
  env.insert("WENLO_HOME", longHome);
  env.insert("TMPDIR", tmp.path());
  env.remove("XDG_RUNTIME_DIR");
  log.clear();
  first.setProcessEnvironment(env);
  first.start(program(), {"--api", "http://127.0.0.1:9/api.php"});
  ASSERT_TRUE(firstLogs("start-up: status poll")) << log.toStdString();
  EXPECT_EQ(log.count("not handed over to this one"), 1) << log.toStdString();
  QString errors;
  EXPECT_EQ(runSecond({"--open", AppServiceKeys::kWeChatAppId + "://oauth?code=42&state=s"}, &errors), 1);
  EXPECT_TRUE(errors.contains("no private folder")) << errors.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
