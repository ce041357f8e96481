#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
  int runSecond(const QStringList& args) {
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program(), args);
    if (!second.waitForFinished(15000)) return -1;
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

}  // namespace
