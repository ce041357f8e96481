// The scanner's rules: which codes are book numbers, the timing labels, and
// the list of books added from this device.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "platform/UserDefaults.h"
#include "study/BarCodeViewController.h"
#include "study/ScannedBookList.h"

namespace {
QVariantMap entry(const QString& code, const QString& status, const QString& scans) {
  return {{"barcode", code}, {"bookstatus", status}, {"numofscan", scans}};
}
}  // namespace

TEST(ScannerRules, BookNumbers) {
  const struct {
    const char* code;
    bool book;
  } cases[] = {
      {"9787530100003", true},  {"7531001346239", true}, {"23010390", true},
      {"9797530100003", false},  // 979 is not a book number here
      {"978753010000", false},   // 12 characters
      {"13010390", false},       // 8 characters starting with 1
      {"97875301000031", false}, {"", false}, {"7", false}, {"2301039", false},
      {"978753010000X", true},   // no check digit is computed
  };
  for (const auto& c : cases)
    EXPECT_EQ(BarCodeViewController::checkBookWithBarcode(QString::fromLatin1(c.code)), c.book) << c.code;
}

TEST(ScannerRules, TimingLabels) {
  const struct {
    double t;
    int w, cap;
    const char* label;
  } cases[] = {
      {0.4, 1, 30, "0~1"},  {3.5, 1, 30, "3~4"},   {14.99, 1, 15, "14~15"}, {15, 1, 15, "15+"},
      {7, 5, 60, "5~10"},   {65, 10, 60, "60+"},   {25.2, 5, 30, "25~30"},  {-0.1, 1, 30, ""},
      {0, 10, 60, "0~10"},  {29.999, 1, 30, "29~30"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BarCodeViewController::timeLabel(c.t, c.w, c.cap), QString::fromLatin1(c.label)) << c.t;
}

TEST(ScannerRules, AddDecisions) {
  using D = ScannedBookList::Decision;
  const QString a = "9787530100003";
  const struct {
    const char* name;
    QVariantList list;
    D decision;
  } cases[] = {
      {"empty list", {}, D::Add},
      {"another code only", {entry("9787530101010", "noremoved", "1")}, D::Add},
      {"in the room", {entry(a, "noremoved", "1")}, D::AlreadyAdded},
      {"removed after 5 additions", {entry(a, "removed", "5")}, D::Add},
      {"removed after 6 additions", {entry(a, "removed", "6")}, D::TooOften},
      {"removed after 9 additions", {entry(a, "removed", "9")}, D::TooOften},
      {"an older removed entry is passed over", {entry(a, "removed", "2"), entry(a, "noremoved", "3")}, D::AlreadyAdded},
  };
  for (const auto& c : cases) EXPECT_EQ(ScannedBookList::decide(c.list, a), c.decision) << c.name;
}

TEST(ScannerRules, ListAfterAnAddition) {
  const QString a = "9787530100003";
  // New code: a new entry "1".
  QVariantList list = ScannedBookList::afterAdd({}, a);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].toMap(), entry(a, "noremoved", "1"));
  // Removed 5 times, added again: its entry counts 6 and is in the room.
  list = ScannedBookList::afterAdd({entry("1", "noremoved", "1"), entry(a, "removed", "5")}, a);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[1].toMap(), entry(a, "noremoved", "6"));
  // 11 entries and a new code: the oldest goes, the new one is the eleventh.
  QVariantList full;
  for (int i = 0; i < 11; ++i) full << entry(QString::number(i), "noremoved", "1");
  list = ScannedBookList::afterAdd(full, a);
  ASSERT_EQ(list.size(), 11);
  EXPECT_EQ(list.first().toMap().value("barcode").toString(), "1");
  EXPECT_EQ(list.last().toMap(), entry(a, "noremoved", "1"));
  // 11 entries, one of them the code: that entry is updated, nothing dropped,
  // and the code still has one entry.
  full[4] = entry(a, "removed", "2");
  list = ScannedBookList::afterAdd(full, a);
  ASSERT_EQ(list.size(), 11);
  EXPECT_EQ(list[4].toMap(), entry(a, "noremoved", "3"));
  EXPECT_EQ(list.first().toMap().value("barcode").toString(), "0");
  // A list that holds the code twice keeps only the first entry.
  list = ScannedBookList::afterAdd({entry(a, "removed", "1"), entry("x", "noremoved", "1"), entry(a, "removed", "4")}, a);
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toMap(), entry(a, "noremoved", "2"));
}

TEST(ScannerRules, ListAfterARemoval) {
  const QString a = "9787530100003";
  const auto marked = ScannedBookList::afterRemoval({entry("x", "noremoved", "1"), entry(a, "noremoved", "4")}, a);
  ASSERT_TRUE(marked.has_value());
  EXPECT_EQ((*marked)[1].toMap(), entry(a, "removed", "4"));
  EXPECT_EQ((*marked)[0].toMap(), entry("x", "noremoved", "1"));
  EXPECT_FALSE(ScannedBookList::afterRemoval({entry("x", "noremoved", "1")}, a).has_value());
}

TEST(ScannerRules, ListIsStoredInTheUserDefaults) {
  TestHome home;
  EXPECT_FALSE(UserDefaults::standard().contains("cachkey"));
  ScannedBookList::ensureExists();
  EXPECT_TRUE(UserDefaults::standard().contains("cachkey"));
  EXPECT_TRUE(ScannedBookList::load().isEmpty());
  ScannedBookList::save({entry("1", "noremoved", "1")});
  UserDefaults::resetStandard();
  ASSERT_EQ(ScannedBookList::load().size(), 1);
  EXPECT_EQ(ScannedBookList::load()[0].toMap(), entry("1", "noremoved", "1"));
}
