// Replays the checked-in inputs of the chat markup through the bubble's text
// machinery: no input may crash it, hang it or break its checks.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include "ChatMarkupInput.h"
#include "TestHome.h"

TEST(MarkupReplayTest, CorpusInputsKeepTheChecks) {
  const QDir dir(fixturePath(QStringLiteral("markup")));
  const QStringList files = dir.entryList(QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(runChatMarkupInput(f.readAll()).toStdString(), "") << name.toStdString();
    EXPECT_LT(t.elapsed(), 20000) << name.toStdString();
  }
}
