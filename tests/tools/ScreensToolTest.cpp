// The screenshot tool renders a web page screen on its own, as root too: it
// sets the web engine's flags itself, as scripts/run does.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "TestHome.h"

TEST(ScreensTool, RendersAWebPageWithoutFlagsFromTheEnvironment) {
  const QString tool = QStringLiteral(WENLO_BUILD_DIR "/tools/screens/screens");
  if (!QFileInfo::exists(tool)) GTEST_SKIP() << "the screens tool is not built";
  QTemporaryDir out;
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(tool, {QStringLiteral("announcement-detail"), QStringLiteral("--out"), out.path()});
  ASSERT_TRUE(run.waitForFinished(120000));
  const QByteArray output = run.readAll();
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
  EXPECT_FALSE(output.contains("without --no-sandbox"));
  const QImage shot(out.filePath(QStringLiteral("announcement-detail.png")));
  EXPECT_FALSE(shot.isNull());
}
