// The settings file of earlier versions (QSettings' INI form) carried over
// once by the first start of this one: every value that reads back sanely
// comes over, values QSettings would build from damaged bytes (a count of
// billions of list elements, a type the app never stored) stay behind however
// the INI form spells their '@', and the file stays as it was.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include "TestHome.h"
#include "platform/LegacySettingsFile.h"
#include "platform/UserDefaults.h"
#include "TestFiles.h"

namespace {

// Values of every kind the app stored, written as earlier versions wrote
// them: by QSettings in its INI form.
QString writeEarlierSettings() {
  UserDefaults::resetStandard();
  const QString path = UserDefaults::standard().legacyFilePath();
  QFile::remove(UserDefaults::standard().filePath());
  UserDefaults::resetStandard();
  QFile::remove(path);
  QSettings s(path, QSettings::IniFormat);
  s.setValue("name", QStringLiteral("文乐"));
  s.setValue("at", "@at the start");
  s.setValue("big", 1234567890123LL);
  s.setValue("flag", true);
  s.setValue("dict", QVariantMap{{"a", 1}, {"list", QVariantList{"x", 2.5, true}}});
  s.setValue("history", QVariantList{QStringLiteral("搜索"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))});
  s.setValue("books", QStringList{"b1", "b2"});
  s.setValue("one_word", QStringList{"xiong"});
  s.setValue("no_words", QStringList{});
  s.setValue("refreshed", QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
  s.setValue("app_token", "tk-4711");
  s.setValue("qiv_device_id", "6F1C2E7A-0B1D-4C3E-9A8F-1234567890AB");
  s.setValue("kid_nickname", QStringLiteral("小文"));
  s.sync();
  return path;
}

void expectEarlierSettings() {
  auto& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("name"), QStringLiteral("文乐"));
  EXPECT_EQ(d.stringForKey("at"), "@at the start");
  EXPECT_EQ(d.integerForKey("big"), 1234567890123LL);
  EXPECT_TRUE(d.boolForKey("flag"));
  EXPECT_EQ(d.dictionaryForKey("dict").value("a").toInt(), 1);
  EXPECT_EQ(d.dictionaryForKey("dict").value("list").toList(), (QVariantList{"x", 2.5, true}));
  const QVariantList history = d.arrayForKey("history");
  ASSERT_EQ(history.size(), 2);
  EXPECT_EQ(history[0].toString(), QStringLiteral("搜索"));
  EXPECT_EQ(history[1].toDateTime(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  EXPECT_EQ(d.objectForKey("books").toStringList(), (QStringList{"b1", "b2"}));
  // A list of one word was spelled as that word, an empty one as nothing.
  EXPECT_EQ(d.arrayForKey("one_word"), QVariantList{QStringLiteral("xiong")});
  EXPECT_EQ(d.arrayForKey("no_words"), QVariantList());
  EXPECT_EQ(d.objectForKey("refreshed").toDateTime(), QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)));
  EXPECT_EQ(d.stringForKey("qiv_device_id"), "6F1C2E7A-0B1D-4C3E-9A8F-1234567890AB");
  EXPECT_EQ(d.stringForKey("kid_nickname"), QStringLiteral("小文"));
}

}  // namespace

TEST_F(HomeTest, AnEarlierVersionsSettingsAreCarriedOverOnceAndLeftInPlace) {
  const QString legacy = writeEarlierSettings();
  const QByteArray before = readAll(legacy);
  expectEarlierSettings();
  EXPECT_EQ(UserDefaults::standard().stringForKey("app_token"), "tk-4711");
  EXPECT_TRUE(QFile::exists(UserDefaults::standard().filePath()));
  EXPECT_EQ(readAll(legacy), before);
  // Read from this version's file from now on: a change stays, the earlier
  // file is not read again.
  UserDefaults::standard().setString("tk-new", "app_token");
  UserDefaults::resetStandard();
  expectEarlierSettings();
  EXPECT_EQ(UserDefaults::standard().stringForKey("app_token"), "tk-new");
  EXPECT_EQ(readAll(legacy), before);
  EXPECT_FALSE(QFile::permissions(UserDefaults::standard().filePath()) & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(HomeTest, DamagedValuesOfAnEarlierVersionStayBehind) {
  // A list, a map and a text list that claim ~4 billion elements, in the
  // forms QSettings turns into values: "@Variant(" (old stream form) and
  // "@DateTime(" (newer form), spelled out, escaped, quoted or in a list.
  // QSettings builds the values of entries it does not list too: one with
  // no key, the first of a key given twice. A damaged section line, a line
  // longer than any value, or a value nested deeper than any the app kept.
  QByteArray nested;
  for (int i = 0; i < 40; ++i) nested += "\\0\\0\\0\\t\\0\\0\\0\\x1";
  const struct {
    const char* what;
    QByteArray line;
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
      {"nested 40 deep", "bad=@Variant(" + nested + "\\0\\0\\0\\x2\\0\\0\\0\\x1)"},
      {"no key", R"x(=@DateTime(\0\0\0\t\0\xff\xff\xff\xf0))x"},
      {"key given twice", "twice=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xf0)\ntwice=fine"},
      {"section name read as another", "[s@\\]\na=1\nbad=@DateTime(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)"},
      {"no key after a section with an '@'", "[s@]\na=1\nb=2\n=@DateTime(\\0\\0\\0\\t\\0\\xff\\xff\\xff\\xf0)"},
      {"a line of 9 MB", "bad=" + QByteArray(9 * 1024 * 1024, 'a')},
      {"a key under a section's name", "kid\\bad=1"},
      {"a key under a section's name with a slash", "kid/bad=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = writeEarlierSettings();
    {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::Append));
      f.write(c.line + "\n");
    }
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(UserDefaults::standard().contains("bad"));
    EXPECT_LT(t.elapsed(), 5000);
    expectEarlierSettings();
  }
}

TEST_F(HomeTest, ADamagedByteOfAnEarlierVersionsFileCostsOnlyTheValueOfItsLine) {
  // Each byte of the section line, and the first, middle and last byte and
  // the line break of each value's line, replaced by bytes that mean something
  // to the INI form (a quote runs on over line breaks, a backslash at a line's
  // end joins the next line, a section line names the keys under it, a
  // semicolon starts a comment) or by none of them: every value on another
  // line comes over as the sound file gives it (a damaged line break joins
  // the two lines it stood between).
  const QString path = writeEarlierSettings();
  const QByteArray sound = readAll(path);
  QStringList dropped;
  const QVariantMap intact = LegacySettingsFile::read(path, &dropped);
  ASSERT_TRUE(dropped.isEmpty());
  ASSERT_EQ(intact.size(), 12);  // the empty list comes over as nothing
  const QList<QByteArray> lines = sound.split('\n');
  ASSERT_EQ(lines.first(), "[General]");
  const char replacements[] = {'\xEE', '\0', '"', '\\', '/', '[', ']', ';', '=', '@', '%', '\r', '\n'};
  qsizetype begin = 0;
  for (qsizetype l = 0; l + 1 < lines.size(); begin += lines[l].size() + 1, ++l) {
    const qsizetype size = lines[l].size();
    QList<qsizetype> offsets{0, size / 2, size - 1, size};  // the last: its line break
    if (l == 0)
      for (qsizetype i = 1; i < size - 1; ++i) offsets << i;
    for (const qsizetype offset : offsets)
      for (const char byte : replacements) {
        SCOPED_TRACE(::testing::Message() << "line " << l << ", byte " << offset << " made " << int(uchar(byte)));
        QStringList costs;
        for (qsizetype k : {l, offset == size ? l + 1 : l})
          costs << QString::fromUtf8(lines[k].left(lines[k].indexOf('=')));
        QByteArray damaged = sound;
        damaged[begin + offset] = byte;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
        f.close();
        const QVariantMap read = LegacySettingsFile::read(path, &dropped);
        for (auto it = intact.cbegin(); it != intact.cend(); ++it) {
          if (!costs.contains(it.key())) {
            EXPECT_EQ(read.value(it.key()), it.value()) << it.key().toStdString();
          }
        }
      }
  }
}

// An '=' put into (or in place of) any byte of an earlier version's file: the
// push token's line is not read over by another line that damage named like
// it (an '=' in "qiv_device_token_store_ok" leaves a key "qiv_device_token").
TEST_F(HomeTest, AnEqualsSignPutAnywhereDoesNotReadAnotherLineAsTheDeviceToken) {
  const QString path = writeEarlierSettings();
  {
    QSettings s(path, QSettings::IniFormat);
    s.setValue("qiv_device_token", "8f3a2b");
    s.setValue("qiv_device_token_store_ok", "1");
    s.setValue("qiv_device_token_x", "a=b");
    s.sync();
  }
  const QByteArray sound = readAll(path);
  const qsizetype line = sound.indexOf("\nqiv_device_token=") + 1;
  ASSERT_GT(line, 0);
  const qsizetype lineEnd = sound.indexOf('\n', line);
  QStringList dropped;
  ASSERT_EQ(LegacySettingsFile::read(path, &dropped).value("qiv_device_token").toString(), "8f3a2b");
  // QSettings quotes a value with an '=' in it: such a value still reads.
  ASSERT_EQ(LegacySettingsFile::read(path, &dropped).value("qiv_device_token_x").toString(), "a=b");
  QStringList wrong;
  for (qsizetype at = 0; at <= sound.size(); ++at) {
    for (const bool inserted : {true, false}) {
      if (!inserted && at == sound.size()) continue;
      // Damage in the token's own line may cost its value, but not give it another.
      const bool own = at >= line - 1 && at <= lineEnd;
      QByteArray damaged = sound;
      if (inserted) damaged.insert(at, '=');
      else damaged[at] = '=';
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(damaged);
      f.close();
      const QVariantMap read = LegacySettingsFile::read(path, &dropped);
      const bool has = read.contains("qiv_device_token");
      const QString token = read.value("qiv_device_token").toString();
      if (own ? has && token != "8f3a2b" : token != "8f3a2b")
        wrong << QStringLiteral("%1 at %2: %3").arg(inserted ? "inserted" : "replaced").arg(at).arg(token);
    }
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " damages misread the token, e.g. " << wrong.mid(0, 6).join("; ").toStdString();
}
