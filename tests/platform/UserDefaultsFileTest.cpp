// A damaged settings file: values QSettings would build from damaged bytes
// (a count of billions of list elements, a type the app never stores) are
// dropped before it reads the file, however the INI form spells the '@'.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "TestHome.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsFile.h"

namespace {

// Values of every kind the app stores, written by the app itself.
void writeSoundValues() {
  auto& d = UserDefaults::standard();
  d.setString(QStringLiteral("文乐"), "name");
  d.setString("@at the start", "at");
  d.setInteger(1234567890123LL, "big");
  d.setObject(QVariantMap{{"a", 1}, {"list", QVariantList{"x", 2.5, true}}}, "dict");
  d.setObject(QVariantList{QStringLiteral("搜索"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))}, "history");
  d.setObject(QStringList{"b1", "b2"}, "books");
  d.setObject(QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)), "refreshed");
  d.synchronize();
  UserDefaults::resetStandard();
}

void expectSoundValues() {
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("name"), QStringLiteral("文乐"));
  EXPECT_EQ(d.stringForKey("at"), "@at the start");
  EXPECT_EQ(d.integerForKey("big"), 1234567890123LL);
  EXPECT_EQ(d.dictionaryForKey("dict").value("a").toInt(), 1);
  EXPECT_EQ(d.dictionaryForKey("dict").value("list").toList().size(), 3);
  const QVariantList history = d.arrayForKey("history");
  ASSERT_EQ(history.size(), 2);
  EXPECT_EQ(history[0].toString(), QStringLiteral("搜索"));
  EXPECT_EQ(history[1].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  EXPECT_EQ(d.objectForKey("books").toStringList(), (QStringList{"b1", "b2"}));
  EXPECT_EQ(d.objectForKey("refreshed").toDateTime(), QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
}

void appendLine(const QString& path, const QByteArray& line) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(line + "\n");
}

QStringList damagedCopies(const QString& settingsPath) {
  const QFileInfo info(settingsPath);
  return QDir(info.absolutePath()).entryList({info.fileName() + ".damaged-*"}, QDir::Files);
}

}  // namespace

TEST_F(HomeTest, SoundSettingsReadBackUnchanged) {
  writeSoundValues();
  const QString path = UserDefaults::standard().filePath();
  EXPECT_TRUE(UserDefaultsFile::unreadableKeys(path).isEmpty());
  UserDefaults::resetStandard();
  expectSoundValues();
  EXPECT_TRUE(damagedCopies(path).isEmpty());
}

TEST_F(HomeTest, DamagedValuesAreDroppedBeforeQSettingsBuildsThem) {
  // A list, a map and a text list that claim ~4 billion elements, in the
  // forms QSettings turns into values: "@Variant(" (old stream form) and
  // "@DateTime(" (newer form), spelled out, escaped, quoted or in a list.
  // QSettings builds the values of entries it does not list too: one with
  // no key, the first of a key given twice.
  const QString unlisted = QStringLiteral("(entries without a readable key)");
  const struct {
    const char* what;
    QByteArray line;
    QString reported = QStringLiteral("bad");
  } cases[] = {
      {"list count", R"x(bad=@Variant(\0\0\0\t\xff\xff\xff\xf0))x"},
      {"map count", R"x(bad=@Variant(\0\0\0\b\x7f\xff\xff\xff))x"},
      {"text list count", R"x(bad=@Variant(\0\0\0\v\xf0\0\0\0))x"},
      {"nested list", R"x(bad=@Variant(\0\0\0\t\0\0\0\x1\0\0\0\t\xff\xff\xff\0))x"},
      {"newer form", R"x(bad=@DateTime(\0\0\0\t\0\xff\xff\xff\xf0))x"},
      {"hex escape", R"x(bad=\x40Variant(\0\0\0\t\xff\xff\xff\xf0))x"},
      {"long hex escape", R"x(bad=\x10040Variant(\0\0\0\t\xff\xff\xff\xf0))x"},
      {"octal escape", R"x(bad=\100Variant(\0\0\0\t\xff\xff\xff\xf0))x"},
      {"quoted", R"x(bad="@Variant(\0\0\0\t\xff\xff\xff\xf0)")x"},
      {"list element", R"x(bad=a, @Variant(\0\0\0\t\xff\xff\xff\xf0))x"},
      {"foreign type", R"x(bad=@Variant(\0\0\0\x7f\0\0\0\x6QFont\0\0\0\0\0))x"},
      {"text past the end", R"x(bad=@Variant(\0\0\0\n\0\0\x10\0\0a))x"},
      {"bytes after the value", R"x(bad=@Variant(\0\0\0\x2\0\0\0\x1\0))x"},
      {"no key", R"x(=@DateTime(\0\0\0\t\0\xff\xff\xff\xf0))x", unlisted},
      {"key given twice", "twice=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xf0)\ntwice=fine", unlisted},
      // A section whose name does not lead back to its keys: each key of it
      // is listed, but its value cannot be asked for by that name.
      {"section name read as another", "[s@\\]\na=1\nbad=@DateTime(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)", unlisted},
      // An '@' in a section's name is one '@' however many keys it holds.
      {"no key after a section with an '@'", "[s@]\na=1\nb=2\n=@DateTime(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)",
       unlisted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UserDefaults::resetStandard();
    for (const QString& f : damagedCopies(UserDefaults::standard().filePath()))
      QFile::remove(QFileInfo(UserDefaults::standard().filePath()).absolutePath() + "/" + f);
    QFile::remove(UserDefaults::standard().filePath());
    UserDefaults::resetStandard();
    writeSoundValues();
    const QString path = UserDefaults::standard().filePath();
    UserDefaults::resetStandard();
    appendLine(path, c.line);
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray damaged = raw.readAll();
    raw.close();
    EXPECT_EQ(UserDefaultsFile::unreadableKeys(path), QStringList{c.reported});

    QElapsedTimer t;
    t.start();
    auto& d = UserDefaults::standard();
    EXPECT_FALSE(d.contains("bad"));
    EXPECT_LT(t.elapsed(), 5000);
    expectSoundValues();
    // The damaged file is kept as it was; the new one holds no damage.
    const QStringList copies = damagedCopies(path);
    ASSERT_EQ(copies.size(), 1);
    QFile kept(QFileInfo(path).absolutePath() + "/" + copies[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(UserDefaultsFile::unreadableKeys(path).isEmpty());
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
  }
}

TEST_F(HomeTest, AnOversizedValueInTheSettingsFileCostsOnlyItself) {
  // One value of megabytes among the account's settings (as an answer once
  // grew it), before and after the others: only that value goes.
  writeSoundValues();
  const QString path = UserDefaults::standard().filePath();
  UserDefaults::resetStandard();
  appendLine(path, "launchAdDictionary=" + QByteArray(UserDefaultsFile::kMaxFileSize, 'a'));
  appendLine(path, "app_token=tk-4711");
  EXPECT_EQ(UserDefaultsFile::unreadableKeys(path), QStringList{"*"});
  auto& d = UserDefaults::standard();
  EXPECT_FALSE(d.contains("launchAdDictionary"));
  EXPECT_EQ(d.stringForKey("app_token"), "tk-4711");
  expectSoundValues();
  EXPECT_EQ(damagedCopies(path).size(), 1);
  EXPECT_LT(QFileInfo(path).size(), 64 * 1024);
  EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
  d.setString("v", "after");
  d.synchronize();
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().stringForKey("after"), "v");
  EXPECT_EQ(UserDefaults::standard().stringForKey("app_token"), "tk-4711");
}

TEST_F(HomeTest, ASettingsFileTooLargeEvenWithoutItsLargestValuesIsSetAside) {
  // Many values just under the bound of one entry: nothing to keep them by.
  const QString path = UserDefaults::standard().filePath();
  UserDefaults::resetStandard();
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\n");
    for (int i = 0; UserDefaultsFile::kMaxEntrySize * i <= UserDefaultsFile::kMaxFileSize; ++i)
      f.write("key" + QByteArray::number(i) + "=" + QByteArray(UserDefaultsFile::kMaxEntrySize - 100, 'a') + "\n");
  }
  auto& d = UserDefaults::standard();
  EXPECT_FALSE(d.contains("key0"));
  EXPECT_EQ(damagedCopies(path).size(), 1);
  d.setString("v", "after");
  d.synchronize();
  UserDefaults::resetStandard();
  EXPECT_EQ(UserDefaults::standard().stringForKey("after"), "v");
}

// A list of one text (a search history of one word) as an earlier run of the
// app left it in the file, which spells it as that text: it reads back as
// that one word, not as a list of its letters; an empty one as no words.
TEST_F(HomeTest, AListOfOneWordFromAnEarlierRunReadsBackAsThatWord) {
  writeSoundValues();
  const QString path = UserDefaults::standard().filePath();
  UserDefaults::resetStandard();
  appendLine(path, "rec_search=xiong");
  appendLine(path, "no_words=");
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.arrayForKey("rec_search"), QVariantList{QStringLiteral("xiong")});
  EXPECT_EQ(d.arrayForKey("no_words"), QVariantList());
  expectSoundValues();
}
