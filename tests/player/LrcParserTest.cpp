/*
 * Pins down how lyrics text becomes rows and which row belongs to a playing time. Timed files are
 * parsed from a table of inputs and compared with rows built by a small helper; text without
 * usable time tags must come back as plain lines instead. The row lookup is then tried on ordered,
 * single, empty and unordered lists.
 */
#include <gtest/gtest.h>

#include "player/LrcParser.h"

namespace {
QList<LyricLine> rows(std::initializer_list<std::pair<const char*, const char*>> list) {
  QList<LyricLine> out;
  for (const auto& [key, text] : list) {
    const QString k = QString::fromLatin1(key);
    // The seconds are worked out from the key: "12:05" gives 12 * 60 + 5 = 725.
    out << LyricLine{k, k.left(2).toInt() * 60 + k.mid(3, 2).toInt(), QString::fromUtf8(text)};
  }
  return out;
}
}  // namespace

TEST(LrcParser, TimedTextsFromRealLookingFiles) {
  struct Case {
    const char* name;
    const char* text;
    QList<LyricLine> expected;
  };
  // Fractions are cut, not rounded: 00:05.80 belongs to 00:05 and 10:59.99 to 10:59.
  const Case cases[] = {
      {"header tags are skipped, rows keep the text's order",
       "[ti:小星星]\n[ar:儿歌]\n[by:]\n[offset:0]\n[00:01.20]一闪一闪亮晶晶\n[00:05.80]满天都是小星星\n",
       rows({{"00:01", "一闪一闪亮晶晶"}, {"00:05", "满天都是小星星"}})},
      {"CRLF line ends are not part of the text",
       "[00:00.00]小兔子乖乖\r\n[00:04.50]把门儿开开\r\n",
       rows({{"00:00", "小兔子乖乖"}, {"00:04", "把门儿开开"}})},
      {"two tags on one line keep both times and the text",
       "[00:12.34][00:20.00]Chorus\n[00:15.00]Verse",
       rows({{"00:12", "Chorus"}, {"00:20", "Chorus"}, {"00:15", "Verse"}})},
      {"two lines with the same time keep both texts",
       "[00:10.00]第一行\n[00:10.00]第二行",
       rows({{"00:10", "第一行"}, {"00:10", "第二行"}})},
      {"malformed and short tags are skipped",
       "[01:02.5]Hi\n[00:12]no fraction\n[0a:12.00]letters\n[00:12.34 unclosed\n[00:30.00]ok\nfree text",
       rows({{"00:30", "ok"}})},
      {"a byte-order mark does not hide the first line",
       "\xEF\xBB\xBF[00:02.00]开始", rows({{"00:02", "开始"}})},
      {"minutes above nine and an empty text",
       "[12:05.00]\n[10:59.99]end", rows({{"12:05", ""}, {"10:59", "end"}})},
  };
  for (const Case& c : cases) {
    const LrcParser::Result r = LrcParser::parse(QString::fromUtf8(c.text));
    EXPECT_TRUE(r.timed) << c.name;
    EXPECT_EQ(r.lines, c.expected) << c.name;
  }
}

TEST(LrcParser, PlainTextKeepsEveryLine) {
  const LrcParser::Result r = LrcParser::parse(QString::fromUtf8("从前有座山\r\n\r\n[ti:故事]\r\n山里有座庙"));
  EXPECT_FALSE(r.timed);
  EXPECT_TRUE(r.lines.isEmpty());
  // Plain text is split at the line feed alone, so carriage returns, blank lines and even header
  // tags stay in the result.
  EXPECT_EQ(r.plainLines, (QStringList{QString::fromUtf8("从前有座山\r"), "\r", QString::fromUtf8("[ti:故事]\r"),
                                       QString::fromUtf8("山里有座庙")}));
  EXPECT_FALSE(LrcParser::parse(QString()).timed);
}

TEST(LrcParser, RowForPosition) {
  const QList<LyricLine> three = rows({{"00:00", "a"}, {"00:10", "b"}, {"00:20", "c"}});
  // A row begins just after its time, not on it: 10 still gives row 0 and 20 still gives row 1,
  // while 20.5 gives row 2.
  const std::pair<double, int> cases[] = {{5, 0}, {10, 0}, {15, 1}, {20, 1}, {20.5, 2}};
  for (const auto& [t, row] : cases) EXPECT_EQ(LrcParser::rowForPosition(three, t), row) << t;
  const QList<LyricLine> late = rows({{"00:05", "a"}, {"00:10", "b"}});
  EXPECT_EQ(LrcParser::rowForPosition(late, 2), 0);
  const QList<LyricLine> single = rows({{"00:10", "a"}});
  // With a single row, a time before it gives no row (-1), unlike the longer list above, where an
  // early time gives row 0.
  EXPECT_EQ(LrcParser::rowForPosition(single, 9), -1);
  EXPECT_EQ(LrcParser::rowForPosition(single, 11), 0);
  EXPECT_EQ(LrcParser::rowForPosition({}, 3), -1);
  const QList<LyricLine> unordered = rows({{"00:30", "a"}, {"00:10", "b"}, {"00:40", "c"}});
  EXPECT_EQ(LrcParser::rowForPosition(unordered, 35), 1);  // the first bracketing pair wins
  // 20 lies before the first row's 30, so row 0 is given although the time of row 1 has passed.
  EXPECT_EQ(LrcParser::rowForPosition(unordered, 20), 0);
}
