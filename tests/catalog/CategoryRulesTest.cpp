// The store front's pure rules: which categories suit an age, and where the
// tiles of the top-level categories go.
#include <gtest/gtest.h>

#include "catalog/MoreStoriesViewController.h"

namespace {

using MS = MoreStoriesViewController;

QVariantMap cat(const QString& code, const QString& parent = QStringLiteral("0"), const QVariant& scope = "all") {
  return {{"cat_code", code}, {"cat_parent", parent}, {"cat_group_age_scope", scope}};
}

QVariantList smallOnes(int n) {
  QVariantList out;
  for (int i = 0; i < n; ++i) out << cat(QStringLiteral("c%1").arg(i));
  return out;
}

QStringList codes(const QVariantList& list) {
  QStringList out;
  for (const QVariant& r : list) out << r.toMap().value("cat_code").toString();
  return out;
}

}  // namespace

TEST(AgeScope, PassesAndFailsByTheScopeGrammar) {
  struct Case {
    const char* age;
    const char* scope;
    bool suits;
  };
  // The ends of a range belong to it: 3 suits "3+" and 9 suits "3-9". A minus before a single
  // number makes an upper limit, so "-5" takes 3 but not -1, while "-1-3" runs from -1 to 3 and
  // "-3--1" from -3 to -1. Ages "10" and "all" pass even an empty scope, and an empty age passes
  // "4+"; for age 3 an empty scope or the word null fails.
  const Case cases[] = {
      {"3", "3+", true},    {"3", "2-5", true},   {"3", "-5", true},    {"3", "-1-3", true},
      {"3", "all", true},   {"3", "4+", false},   {"3", "4-6", false},  {"3", "5", false},
      {"3", "", false},     {"3", "null", false}, {"3", "NULL", false}, {"-1", "-1-3", true},
      {"-1", "-5", false},  {"-1", "0+", false},  {"-1", "all", true},  {"9", "3-9", true},
      {"10", "", true},     {"all", "", true},    {"", "4+", true},     {"3", "-3--1", false},
      {"6", "6岁+", true},  {"3", "2-4岁", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MS::scopeSuitsAge(QString::fromUtf8(c.scope), QString::fromUtf8(c.age)), c.suits)
        << "age " << c.age << " scope " << c.scope;
}

// Text without a leading number gives 0, which is also a real age. The cases above expect an empty
// age to suit "4+", which 0 would not, so emptiness has to be handled before the conversion.
TEST(AgeScope, IntegerValueTakesTheLeadingNumber) {
  EXPECT_EQ(MS::integerValue("3"), 3);
  EXPECT_EQ(MS::integerValue("-1"), -1);
  EXPECT_EQ(MS::integerValue(QStringLiteral("6岁")), 6);
  EXPECT_EQ(MS::integerValue("3.5"), 3);
  EXPECT_EQ(MS::integerValue("abc"), 0);
  EXPECT_EQ(MS::integerValue(""), 0);
}

TEST(AgeScope, FilterKeepsOrderAndTakesEverythingForAll) {
  // b has a null scope: it drops out for age 3 and comes back for "all" and "10". c lies under a,
  // so child categories go through the filter as well.
  const QVariantList cats{cat("a", "0", "3+"), cat("b", "0", QVariant()), cat("c", "a", "2-5"), cat("d", "0", "4+")};
  EXPECT_EQ(codes(MS::filterCategories(cats, "3")), (QStringList{"a", "c"}));
  EXPECT_EQ(codes(MS::filterCategories(cats, "all")), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(codes(MS::filterCategories(cats, "10")), (QStringList{"a", "b", "c", "d"}));
}

// Twelve records with both big tiles: c0, 6708, c1 ... c9, 6707 in two columns.
TEST(TileLayout, TwelveRecordsPutTheBigTilesInTheirPlaces) {
  // After both inserts 6707 stands fifth and 6708 eighth, so their places in the result come from
  // the layout, not from the input order.
  QVariantList list = smallOnes(10);
  list.insert(4, cat("6707"));
  list.insert(7, cat("6708"));
  const MS::TileLayout l = MS::layoutTiles(list);
  ASSERT_EQ(l.frames.size(), 12);
  EXPECT_EQ(codes(l.order), (QStringList{"c0", "6708", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "6707"}));
  // Small tiles step down by 125 (114 high plus a gap of 11) and columns across by 407 (396 plus
  // 11). A big tile is 239 high, two small ones and their gap, so the next tile starts at 170 +
  // 239 + 11 = 420. Both columns end at 909, and 19 more gives 928.
  EXPECT_EQ(l.frames[0], QRectF(0, 45, 396, 114));
  EXPECT_EQ(l.frames[1], QRectF(0, 170, 396, 239));
  EXPECT_EQ(l.frames[2], QRectF(0, 420, 396, 114));  // below the big tile
  EXPECT_EQ(l.frames[5], QRectF(0, 795, 396, 114));
  EXPECT_EQ(l.frames[6], QRectF(407, 45, 396, 114));
  EXPECT_EQ(l.frames[10], QRectF(407, 545, 396, 114));
  EXPECT_EQ(l.frames[11], QRectF(407, 670, 396, 239));
  EXPECT_EQ(l.areaHeight, 928);
}

TEST(TileLayout, AreaHeightsOfTheSampleSets) {
  struct Case {
    const char* what;
    QVariantList list;
    qreal height;
  };
  QVariantList with6707{cat("c0"), cat("6707")};
  const Case cases[] = {
      {"ten small tiles", smallOnes(10), 678},
      // The row formula alone would give 303 and 178 and cut the big tiles off.
      {"6707 and one other", with6707, 170 + 239 + 19},
      {"only 6708", QVariantList{cat("6708")}, 45 + 239 + 19},
      {"only 6707", QVariantList{cat("6707")}, 45 + 239 + 19},
      {"nothing", QVariantList{}, 0},
  };
  for (const Case& c : cases) {
    const MS::TileLayout l = MS::layoutTiles(c.list);
    // Ten small tiles make five rows, 545 + 114 + 19 = 678. An empty list gives 0, without any
    // margins.
    EXPECT_EQ(l.areaHeight, c.height) << c.what;
    for (const QRectF& f : l.frames) EXPECT_LE(f.bottom(), l.areaHeight) << c.what;
  }
  const MS::TileLayout ten = MS::layoutTiles(smallOnes(10));
  EXPECT_EQ(ten.frames[4], QRectF(0, 545, 396, 114));
  EXPECT_EQ(ten.frames[5], QRectF(407, 45, 396, 114));
  const MS::TileLayout two = MS::layoutTiles(with6707);
  EXPECT_EQ(two.frames[1], QRectF(0, 170, 396, 239));
}

// Three records with 6708 put the big tile at the top of the right column;
// the tile after it stands below it, not over it.
TEST(TileLayout, TilesNeverOverlap) {
  for (int n = 0; n <= 12; ++n) {
    for (int big = 0; big < 4; ++big) {
      // big is a bit mask: 1 adds 6707, 2 adds 6708 and 3 adds both, which gives 13 x 4 = 52
      // layouts of up to 14 records.
      QVariantList list = smallOnes(n);
      if (big & 1) list << cat("6707");
      if (big & 2) list << cat("6708");
      const MS::TileLayout l = MS::layoutTiles(list);
      for (int i = 0; i < l.frames.size(); ++i) {
        EXPECT_LE(l.frames[i].bottom(), l.areaHeight) << n << "/" << big;
        for (int j = i + 1; j < l.frames.size(); ++j)
          EXPECT_FALSE(l.frames[i].intersects(l.frames[j])) << n << "/" << big << ": " << i << " " << j;
      }
    }
  }
}
