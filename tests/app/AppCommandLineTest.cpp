#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "TestHome.h"
#include "app/AppCommandLine.h"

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

}  // namespace
