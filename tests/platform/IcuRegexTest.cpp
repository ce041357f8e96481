// The regular expressions of the chat's texts: how long a match may take.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "platform/IcuRegex.h"

TEST(IcuRegex, ALongTextIsMatchedToItsEndAndAHostileOneStopped) {
  struct Case {
    const char* what;
    QString pattern;
    QString text;
    QStringList found;
  };
  const Case cases[] = {
      // Some tens of steps at each of 500000 characters: more than the
      // engine's time for a short text, yet work that grows with the text.
      {"a bounded look at every character", QStringLiteral("a{1,30}?b"),
       QString(500000, QLatin1Char('a')) + QLatin1Char('b'), {QString(30, QLatin1Char('a')) + QLatin1Char('b')}},
      // Nested repetition over 40 characters: some 2^40 ways to fail.
      {"nested repetition", QStringLiteral("(a+)+b"), QString(40, QLatin1Char('a')), {}},
  };
  for (const Case& c : cases) {
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(IcuRegex(c.pattern).findAll(c.text).join('|').toStdString(), c.found.join('|').toStdString()) << c.what;
    EXPECT_LT(t.elapsed(), 20000) << c.what;
  }
}

TEST(IcuRegex, APatternThatDoesNotCompileFindsNothing) {
  EXPECT_TRUE(IcuRegex(QStringLiteral("(a")).matches(QStringLiteral("aaa")).isEmpty());
  const IcuRegex tag(QStringLiteral("(?<=color=['\"])\\w+"));
  // One compiled pattern serves many texts.
  EXPECT_EQ(tag.findAll(QStringLiteral("font color='red' x color=\"blue\"")), (QStringList{"red", "blue"}));
  EXPECT_EQ(tag.lastMatch(QStringLiteral("color='a' color='b'")), QStringLiteral("b"));
  EXPECT_EQ(tag.lastMatch(QStringLiteral("none")), QString());
}
