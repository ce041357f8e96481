/*
 * Checks the date, string and pinyin helpers against fixed expected results. The age cases pin the
 * app's clock before asking, and the fixture releases it afterwards, so they don't depend on the
 * day they run. The index letters are tested at two levels: sample names go through both public
 * lookups, then a sweep reads the table behind them character by character.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "Utils/DateHelper.h"
#include "Utils/PinyinHelper.h"
#include "Utils/StringHelper.h"
#include "platform/Clock.h"
#include "store/QivConfigUtil.h"

namespace {
class FixedClock : public ::testing::Test {
 protected:
  // The clock is shared by the whole process; a pinned time left behind would reach the tests that
  // run next.
  void TearDown() override { Clock::reset(); }
  static QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }
};
}  // namespace

// Ages are whole units completed, with the remainder dropped towards zero. Thus one second short
// of four years gives 3 years and 47 months, and a date five months ahead gives -4 until the full
// five months lie between, when it gives -5.
TEST_F(FixedClock, CalendarAges) {
  struct Case {
    const char* now;
    const char* date;
    // Two separate totals, not parts of one age: a fourth birthday is 4 years and also 48 months.
    int years, months;
  } cases[] = {
      {"2016-06-30 10:00:00", "2016-06-30 00:00:00", 0, 0},    // born today
      {"2016-06-30 10:00:00", "2012-06-30 00:00:00", 4, 48},   // fourth birthday today
      {"2016-06-30 10:00:00", "2012-06-30 10:00:01", 3, 47},   // one second short
      {"2016-06-30 10:00:00", "2012-07-01 00:00:00", 3, 47},
      // Adding months clamps to a shorter month's last day, as calendars do.
      {"2016-06-30 10:00:00", "2015-12-31 00:00:00", 0, 6},
      {"2016-06-29 10:00:00", "2015-12-31 00:00:00", 0, 5},
      {"2016-03-01 00:00:00", "2012-02-29 00:00:00", 4, 48},   // leap-day birthday
      {"2016-02-28 12:00:00", "2012-02-29 00:00:00", 3, 47},
      {"2016-03-31 00:00:00", "2016-01-31 00:00:00", 0, 2},
      {"2016-03-30 00:00:00", "2016-01-31 00:00:00", 0, 1},    // 31 Jan + 2 months is 31 Mar
      {"2016-06-30 10:00:00", "2016-11-30 00:00:00", 0, -4},   // five months ahead at midnight
      {"2016-06-30 00:00:00", "2016-11-30 00:00:00", 0, -5},
      {"2016-06-30 10:00:00", "2018-06-30 10:00:00", -2, -24},
      {"2016-06-30 10:00:00", "2018-06-30 11:00:00", -2, -24},
      {"2016-06-30 10:00:00", "2018-06-30 09:00:00", -1, -23},
  };
  for (const auto& c : cases) {
    Clock::setNow(at(c.now));
    const QDateTime d = at(c.date);
    EXPECT_EQ(DateHelper::yearsAgo(d), c.years) << c.now << " / " << c.date;
    EXPECT_EQ(DateHelper::monthsAgo(d), c.months) << c.now << " / " << c.date;
  }
  // An invalid date counts as age 0 rather than as an error.
  EXPECT_EQ(DateHelper::yearsAgo(QDateTime()), 0);
}

TEST(DateHelper, ParsesAndFormats) {
  EXPECT_EQ(DateHelper::dateFormatString(), "yyyy-MM-dd");
  EXPECT_EQ(DateHelper::timestampFormatString(), "yyyy-MM-dd HH:mm:ss");
  EXPECT_EQ(DateHelper::dbFormatString(), DateHelper::timestampFormatString());

  const QDateTime t = DateHelper::dateFromString("2016-07-01 09:30:05");
  ASSERT_TRUE(t.isValid());
  EXPECT_EQ(t.date(), QDate(2016, 7, 1));
  EXPECT_EQ(t.time(), QTime(9, 30, 5));
  // The text carries no zone, so it is read as local time.
  EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(DateHelper::stringWithFormat(t, DateHelper::dateFormatString()), "2016-07-01");
  EXPECT_EQ(DateHelper::stringFromDate(t, "HH:mm"), "09:30");

  const QDateTime day = DateHelper::dateFromString("2012-02-29", DateHelper::dateFormatString());
  ASSERT_TRUE(day.isValid());
  EXPECT_EQ(day.date(), QDate(2012, 2, 29));

  // The text must match the whole default format, date and time. A missing time, an hour of 25 or
  // 30 February makes the result invalid; nothing is rolled over to the next day or month.
  for (const char* bad : {"", "2016-07-01", "2016-02-30 00:00:00", "yesterday", "2016-07-01 25:00:00"})
    EXPECT_FALSE(DateHelper::dateFromString(bad).isValid()) << bad;
  EXPECT_FALSE(DateHelper::dateFromString("2013-02-29", "yyyy-MM-dd").isValid());
  // The result must be a null string; an empty one would fail here.
  EXPECT_TRUE(DateHelper::stringWithFormat(QDateTime(), "yyyy").isNull());
}

// Emptiness means no value: an invalid or null variant, an empty string, or the word "null"
// written wholly in lower or upper case. Zero, an empty list, a lone space and the mixed-case
// "Null" all count as content.
TEST(StringHelper, EmptyAndSpaceChecks) {
  EXPECT_TRUE(StringHelper::isEmpty(QVariant()));
  EXPECT_TRUE(StringHelper::isEmpty(QVariant::fromValue(nullptr)));
  EXPECT_TRUE(StringHelper::isEmpty(QString()));
  EXPECT_TRUE(StringHelper::isEmpty(""));
  EXPECT_TRUE(StringHelper::isEmpty("null"));
  EXPECT_TRUE(StringHelper::isEmpty("NULL"));
  EXPECT_TRUE(StringHelper::isEmpty(QVariant(QStringLiteral("null"))));
  EXPECT_FALSE(StringHelper::isEmpty("Null"));
  EXPECT_FALSE(StringHelper::isEmpty(" "));
  EXPECT_FALSE(StringHelper::isEmpty("0"));
  EXPECT_FALSE(StringHelper::isEmpty(QVariant(0)));
  EXPECT_FALSE(StringHelper::isEmpty(QVariant(QVariantList{})));

  EXPECT_TRUE(StringHelper::isContainSpace("a b"));
  EXPECT_TRUE(StringHelper::isContainSpace(" "));
  // Only the ordinary space U+0020 is looked for, so a tab does not count.
  EXPECT_FALSE(StringHelper::isContainSpace("a\tb"));
  EXPECT_FALSE(StringHelper::isContainSpace(QString::fromUtf8("a\u3000b")));  // ideographic space
  EXPECT_FALSE(StringHelper::isContainSpace(QString()));
}

// The first character alone decides. ASCII letters are upper-cased, digits stay as they are,
// characters from U+4E00 to U+9FA5 take their pinyin initial, and the other samples fall under
// "#".
TEST(PinyinHelper, IndexLetters) {
  struct Case {
    // UTF-16 units, as QString stores them. U+20000 takes two units, and its first, 0xD840, lies
    // outside the table, hence "#".
    const char16_t* name;
    const char* letter;
  } cases[] = {
      {u"", "#"},
      {u"apple", "A"},
      {u"Zoo", "Z"},
      {u"7 dwarfs", "7"},
      {u"#1", "#"},
      {u"\u00c9mile", "#"},      // Latin with accent
      {u"\u4e00", "Y"},          // 一, first of the table
      {u"\u738b\u5b50", "W"},    // 王子
      {u"\u5c0f\u718a", "X"},    // 小熊
      {u"\u897f\u6e38\u8bb0", "X"},  // 西游记
      {u"\u4e09\u53ea\u5c0f\u732a", "S"},  // 三只小猪
      {u"\u7ea2\u5e3d\u5b50", "H"},    // 红帽子
      {u"\u5b89\u5f92\u751f", "A"},    // 安徒生
      {u"\u6b27\u6d32", "O"},          // 欧洲
      {u"\u513f\u6b4c", "E"},          // 儿歌
      {u"\u7eff\u91ce\u4ed9\u8e2a", "L"},  // 绿 (lü)
      {u"\u5973\u5a32", "N"},          // 女娲 (nü)
      {u"\u9f99", "L"},                // 龙
      {u"\u9fa5", "Y"},                // 龥 (yu), last of the table
      {u"\u9fa6", "#"},                // just past the table
      {u"\u4dff", "#"},                // just before it
      {u"\u3042", "#"},                // kana
      {u"\uff21", "#"},                // full-width A
      {u"\U00020000", "#"},            // beyond U+FFFF (a surrogate unit)
  };
  for (const auto& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    EXPECT_EQ(PinyinHelper::getPinyinFirstLetter(name), QString::fromLatin1(c.letter)) << name.toStdString();
    // The second entry point must give the same letters as the helper.
    EXPECT_EQ(QivConfigUtil::getPinyinFirstLetter(name), QString::fromLatin1(c.letter)) << name.toStdString();
  }
}

TEST(PinyinHelper, TableCoversTheWholeRangeWithPinyinInitials) {
  int counts[26] = {};
  // Both ends are included, 20902 characters in all.
  for (char16_t u = 0x4E00; u <= 0x9FA5; ++u) {
    const char c = pinyinFirstLetter(u);
    // This has to be an assertion that stops the test: a letter outside a to z would make the next
    // line write outside counts.
    ASSERT_TRUE(c >= 'a' && c <= 'z') << int(u);
    ++counts[c - 'a'];
  }
  // No pinyin syllable starts with i, u or v.
  EXPECT_EQ(counts['i' - 'a'], 0);
  EXPECT_EQ(counts['u' - 'a'], 0);
  EXPECT_EQ(counts['v' - 'a'], 0);
  // Every other initial is in use.
  for (char c = 'a'; c <= 'z'; ++c) {
    if (c != 'i' && c != 'u' && c != 'v') {
      EXPECT_GT(counts[c - 'a'], 0) << c;
    }
  }
  // The raw lookup gives "#" just outside either end, and for a Latin letter too, so "apple" gets
  // its "A" from getPinyinFirstLetter and not from the table.
  EXPECT_EQ(pinyinFirstLetter(0x4DFF), '#');
  EXPECT_EQ(pinyinFirstLetter(0x9FA6), '#');
  EXPECT_EQ(pinyinFirstLetter(u'a'), '#');
}
