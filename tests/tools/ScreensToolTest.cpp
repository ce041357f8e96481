// The screenshot tool renders a web page screen on its own, as root too: it
// sets the web engine's flags itself, as scripts/run does. Its pictures of
// panes and kit views show the app's own root screen and head bar.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QList>
#include <QStringList>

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

// A pane keeps the bar of the screen it opens on as that screen shows it:
// the root screen's head bar on a tab's stack, the personal centre's title
// bar over the centre's tabs.
TEST(ScreensTool, PanesShowTheBarOfTheScreenTheyOpenOn) {
  const QString tool = QStringLiteral(WENLO_BUILD_DIR "/tools/screens/screens");
  if (!QFileInfo::exists(tool)) GTEST_SKIP() << "the screens tool is not built";
  struct Case {
    QString tab;   // the screen on its tab
    QString pane;  // a pane opened on that screen
  };
  const QList<Case> cases{{QStringLiteral("mine-shelf-empty"), QStringLiteral("error-page-no-network")},
                          {QStringLiteral("mine-shelf-empty"), QStringLiteral("kit-list-rows")},
                          {QStringLiteral("mine-shelf-empty"), QStringLiteral("stacked-panes")},
                          {QStringLiteral("home-square"), QStringLiteral("study-entry")},
                          {QStringLiteral("home-square"), QStringLiteral("study-rankings")},
                          {QStringLiteral("home-square"), QStringLiteral("web-activity-error")},
                          {QStringLiteral("centre-settings"), QStringLiteral("settings")},
                          {QStringLiteral("centre-messages"), QStringLiteral("message-centre")}};
  QStringList names;
  for (const Case& c : cases) names << c.tab << c.pane;
  names.removeDuplicates();
  QTemporaryDir out;
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(tool, names + QStringList{QStringLiteral("--out"), out.path()});
  ASSERT_TRUE(run.waitForFinished(180000));
  const QByteArray output = run.readAll();
  ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
  // The bar: the top 59 rows of the window.
  auto headOf = [&out](const QString& name) {
    const QImage shot(out.filePath(name + QStringLiteral(".png")));
    return shot.copy(0, 0, 1024, 59).convertToFormat(QImage::Format_RGB32);
  };
  for (const Case& c : cases) {
    const QImage head = headOf(c.tab);
    ASSERT_FALSE(head.isNull()) << c.tab.toStdString();
    EXPECT_TRUE(headOf(c.pane) == head) << c.pane.toStdString() << " under another bar than "
                                        << c.tab.toStdString();
  }
}
