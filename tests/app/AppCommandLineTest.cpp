#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestHome.h"
#include "app/AppCommandLine.h"
#include "platform/services/SingleInstance.h"

namespace {

TEST(AppCommandLineTest, ReadsTheOptionsInBothForms) {
  const auto o = AppCommandLine::parse({"wenlo", "--api", "http://127.0.0.1:9/api.php", "--open=wx1://oauth?code=2",
                                        "--play", "a.mp3"});
  EXPECT_EQ(o.api, "http://127.0.0.1:9/api.php");
  EXPECT_EQ(o.openUrl, "wx1://oauth?code=2");
  EXPECT_TRUE(o.error.isEmpty());
  EXPECT_FALSE(AppCommandLine::handOverMessage(AppCommandLine::parse({"wenlo", "--api", "x"})).has_value());
  EXPECT_FALSE(AppCommandLine::parse({"wenlo", "--open"}).error.isEmpty());
}

TEST(AppCommandLineTest, APushFileTravelsAsItsPayload) {
  QTemporaryDir dir;
  const QString path = dir.filePath("push.json");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"objtype":"catlist","objid":"12","objname":"睡前故事"})");
  f.close();
  const auto o = AppCommandLine::parse({"wenlo", "--push", path, "--open", "tencent100424468://x"});
  ASSERT_TRUE(o.error.isEmpty());
  const auto message = AppCommandLine::handOverMessage(o);
  ASSERT_TRUE(message.has_value());
  const auto m = AppCommandLine::readMessage(*message);
  EXPECT_EQ(m.payload.value("objtype").toString(), "catlist");
  EXPECT_EQ(m.payload.value("objname").toString(), QString::fromUtf8("睡前故事"));
  EXPECT_EQ(m.url, "tencent100424468://x");

  EXPECT_FALSE(AppCommandLine::parse({"wenlo", "--push", dir.filePath("missing.json")}).error.isEmpty());
  const auto foreign = AppCommandLine::readMessage("not json");
  EXPECT_TRUE(foreign.url.isEmpty());
  EXPECT_TRUE(foreign.payload.isEmpty());
}

// A payload file is refused for what is wrong with it, and what a second
// start would send must fit what the running instance takes: a file near the
// limit that grows when written into the message is refused by any start.
TEST(AppCommandLineTest, PushPayloadsBeyondTheHandOverLimitAreRefusedAsTooLarge) {
  QTemporaryDir dir;
  const qint64 limit = SingleInstance::kMaxMessageBytes;
  // A compact object of exactly n bytes.
  auto payloadOf = [](qint64 n) {
    const QByteArray head = R"({"objtype":"catlist","objid":"12","pad":")", tail = R"("})";
    return head + QByteArray(n - head.size() - tail.size(), 'p') + tail;
  };
  struct Case {
    const char* what;
    QByteArray content;
    const char* error;  // a part of the error; empty: accepted
  };
  const Case cases[] = {
      {"10 MB file", payloadOf(10 * 1024 * 1024), "is too large"},
      {"a byte over the limit", payloadOf(limit + 1), "is too large"},
      {"at the limit, growing when handed over", payloadOf(limit), "is too large to hand over"},
      {"fits as sent", payloadOf(limit - 64), ""},
      {"damaged", "{\"objtype\":", "is not a JSON object"},
  };
  for (const Case& c : cases) {
    const QString path = dir.filePath("push.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.content);
    f.close();
    const auto o = AppCommandLine::parse({"wenlo", "--push", path});
    if (*c.error == 0) {
      EXPECT_TRUE(o.error.isEmpty()) << c.what << ": " << o.error.toStdString();
      const auto message = AppCommandLine::handOverMessage(o);
      ASSERT_TRUE(message.has_value()) << c.what;
      EXPECT_LE(message->size(), limit) << c.what;
    } else {
      EXPECT_TRUE(o.error.contains(QLatin1String(c.error))) << c.what << ": " << o.error.toStdString();
    }
  }
  // An URL too long to hand over is refused the same way.
  const auto o = AppCommandLine::parse({"wenlo", "--open", "wx1://oauth?code=" + QString(limit, 'c')});
  EXPECT_TRUE(o.error.contains("too large to hand over")) << o.error.toStdString();
}

}  // namespace
