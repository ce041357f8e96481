// The settings file against damage: a damaged byte costs only the value it
// falls in, what the app keeps is what the next start reads, and the damaged
// files kept aside do not pile up.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <functional>

#include "TestHome.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsFile.h"
#include "TestFiles.h"

namespace {

struct Stored {
  QString key;
  QVariant value;
};

// What a signed-in family keeps: 47 values of every kind the app stores.
QList<Stored> familySettings() {
  QList<Stored> s = {
      {"app_token", "tk-4711-abcdef"},
      {"qiv_device_id", "6F1C2E7A-0B1D-4C3E-9A8F-1234567890AB"},
      {"nickname", QStringLiteral("小熊的妈妈")},
      {"kid_birthday", "2021-05-06"},
      {"user_login_type", 4},
      {"setting_more_switch", true},
      {"launchAdDictionary", QVariantMap{{"url", "http://x/ad"}, {"objtype", "webopen"}, {"n", 3}}},
      {"cachkey", QVariantList{QVariantMap{{"barcode", "9787"}, {"bookstatus", "noremoved"}}}},
      {"hotKeywordsArray", QVariantList{QStringLiteral("[\"熊\"]"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))}},
      {"rec_search", QStringList{QStringLiteral("熊"), QStringLiteral("兔子")}},
  };
  for (int i = 0; i < 37; ++i) s << Stored{QStringLiteral("fill_%1").arg(i, 2, 10, QChar('0')), QString("v%1").arg(i)};
  return s;
}

// Whether the value read means what was stored (numbers, flags and dates may
// come back as their texts).
bool same(const QVariant& read, const QVariant& stored) {
  const QJsonValue a = QJsonValue::fromVariant(read);
  const QJsonValue b = QJsonValue::fromVariant(stored);
  if (a.isArray() || a.isObject() || b.isArray() || b.isObject()) return a == b;
  return read.toString() == stored.toString();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList damagedCopies(const QString& settingsPath) {
  return QDir(QFileInfo(settingsPath).absolutePath())
      .entryList({QStringLiteral("UserDefaults.*.damaged-*")}, QDir::Files, QDir::Time);
}

// The key a line of the settings file keeps, if it is one of the family's.
QString keyOfLine(const QByteArray& line) {
  for (const Stored& s : familySettings())
    if (line.startsWith("{\"" + s.key.toUtf8() + "\":")) return s.key;
  return {};
}

QByteArray nested(int depth) {
  return "{\"deep\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}\n";
}

}  // namespace

TEST_F(HomeTest, EveryIntactSettingSurvivesADamagedByteElsewhere) {
  struct Damage {
    const char* what;
    int line;  // counted from the end when negative
    int at;    // within the line; from its end when negative; -1000 for its middle
    int removed;  // the whole line when negative
    QByteArray inserted;
    bool costsItsLine;
  };
  const Damage damages[] = {
      {"the first line's last byte (the section line's bracket in the earlier form)", 0, -1, 1, "\xEE", true},
      {"a byte in the middle of a value", 3, -1000, 1, "\xEE", true},
      {"a line's bytes zeroed (as a crash can leave a block)", 6, 0, -1, "", true},
      {"a line cut in two", 8, -1000, 0, "\n", true},
      {"a stray line of garbage between two", 2, 0, 0, "\x01\xEE garbage = = [\n", false},
      {"a line nested deeper than any reader goes", 5, 0, 0, nested(5000), false},
      {"a line of 9 MB", 7, 0, 0, "{\"huge\":\"" + QByteArray(9 * 1024 * 1024, 'a') + "\"}\n", false},
      {"the file cut short in its last line", -1, -1000, 1 << 20, "", true},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    UserDefaults::resetStandard();
    const QString path = UserDefaults::standard().filePath();
    for (const QString& f : damagedCopies(path)) QFile::remove(QFileInfo(path).absolutePath() + "/" + f);
    QFile::remove(path);
    UserDefaults::resetStandard();
    for (const Stored& s : familySettings()) UserDefaults::standard().setObject(s.value, s.key);
    UserDefaults::standard().synchronize();
    UserDefaults::resetStandard();

    QByteArray bytes = readAll(path);
    QList<qsizetype> starts{0};
    for (qsizetype i = bytes.indexOf('\n'); i >= 0 && i + 1 < bytes.size(); i = bytes.indexOf('\n', i + 1))
      starts << i + 1;
    const qsizetype lineIndex = d.line >= 0 ? d.line : starts.size() + d.line;
    ASSERT_LT(lineIndex, starts.size());
    const qsizetype begin = starts[lineIndex];
    const qsizetype end = bytes.indexOf('\n', begin) < 0 ? bytes.size() : bytes.indexOf('\n', begin);
    const QByteArray line = bytes.mid(begin, end - begin);
    const qsizetype at = d.at == -1000 ? begin + line.size() / 2 : d.at < 0 ? end + d.at : begin + d.at;
    if (d.removed < 0)
      bytes.replace(at, line.size(), QByteArray(line.size(), '\0'));
    else
      bytes.replace(at, qMin<qsizetype>(d.removed, bytes.size() - at), d.inserted);
    writeAll(path, bytes);
    const QString lost = d.costsItsLine ? keyOfLine(line) : QString();

    auto& defaults = UserDefaults::standard();
    for (const Stored& s : familySettings()) {
      if (s.key == lost) continue;
      EXPECT_TRUE(same(defaults.objectForKey(s.key), s.value)) << s.key.toStdString();
    }
    EXPECT_FALSE(defaults.contains("deep"));
    EXPECT_FALSE(defaults.contains("huge"));
    // The damaged file is kept aside as it was found, once: the next start
    // finds a sound file.
    const QStringList copies = damagedCopies(path);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readAll(QFileInfo(path).absolutePath() + "/" + copies[0]), bytes);
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey("app_token"), lost == "app_token" ? "" : "tk-4711-abcdef");
    EXPECT_EQ(damagedCopies(path).size(), 1);
    EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther));
  }
}

// Each byte of a family's settings file damaged in turn, zeroed or with a
// bit flipped: at most one of the family's values is lost or changed
// (a damaged line break does not cost the two lines it stood between).
TEST_F(HomeTest, EachDamagedByteOfTheSettingsFileCostsAtMostOneValue) {
  UserDefaults::resetStandard();
  const QString path = UserDefaults::standard().filePath();
  for (const Stored& s : familySettings()) UserDefaults::standard().setObject(s.value, s.key);
  UserDefaults::standard().synchronize();
  UserDefaults::resetStandard();
  const QByteArray sound = readAll(path);
  ASSERT_GT(sound.count('\n'), 40);
  const QString copy = path + ".test";
  QStringList costly;
  for (qsizetype at = 0; at < sound.size(); ++at) {
    for (const int mode : {-1, 0, 5}) {  // -1 zeroes the byte, else flips that bit (a low one, and the case bit)
      QByteArray damaged = sound;
      damaged[at] = mode < 0 ? '\0' : char(damaged[at] ^ (1 << mode));
      if (damaged == sound) continue;
      writeAll(copy, damaged);
      const UserDefaultsFile::Contents read = UserDefaultsFile::read(copy);
      QStringList lost;
      for (const Stored& s : familySettings()) {
        const auto it = read.entries.constFind(s.key);
        if (it == read.entries.cend() || !same(it->value, s.value)) lost << s.key;
      }
      // A damaged key that spells the name of another key is not told from
      // it (the two lines are alike): those cost both, and are left out here.
      const qsizetype begin = sound.lastIndexOf('\n', at - 1) + 1;
      const qsizetype end = sound.indexOf('\n', at);
      const auto renamed = UserDefaultsFile::readLine(damaged.mid(begin, (end < 0 ? damaged.size() : end) - begin));
      if (renamed && renamed->key != keyOfLine(sound.mid(begin, end - begin)) && !keyOfLine("{\"" + renamed->key.toUtf8() + "\":").isEmpty())
        continue;
      if (lost.size() > 1)
        costly << QStringLiteral("byte %1 (%2) %3: %4")
                      .arg(at)
                      .arg(mode < 0 ? QStringLiteral("zeroed") : QStringLiteral("bit %1").arg(mode))
                      .arg(QString::fromLatin1(sound.mid(qMax<qsizetype>(0, at - 8), 16).toPercentEncoding()), lost.join(','));
    }
  }
  EXPECT_TRUE(costly.isEmpty()) << costly.size() << " damages cost more than one value, e.g. "
                                << costly.mid(0, 8).join("\n").toStdString();
}

TEST_F(HomeTest, ASettingIsKeptOnlyAsTheNextStartReadsIt) {
  // One rule for saving and reading: a value the next start would refuse is
  // not kept (the one before stays), and a value kept reads back the same.
  auto deep = [](int depth) {
    QVariant v = QStringLiteral("底");
    for (int i = 0; i < depth; ++i) v = QVariantMap{{"k", v}};
    return v;
  };
  QVariantMap fiveLargeTexts;
  for (int i = 0; i < 5; ++i) fiveLargeTexts.insert(QString::number(i), QString(63 * 1024, QChar('x')));
  const struct {
    const char* what;
    QVariant value;
    bool kept;
  } cases[] = {
      {"a text", QStringLiteral("文乐"), true},
      {"a text starting with an at sign", "@Variant(\\0)", true},
      {"the largest integer", QVariant(std::numeric_limits<qint64>::max()), true},
      {"a fraction", 2.5, true},
      {"a flag", true, true},
      {"a list with a date", QVariantList{"x", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))}, true},
      {"a date", QDateTime(QDate(2025, 5, 6), QTime(7, 8, 9)), true},
      {"a map nested 900 deep", deep(900), true},
      {"a map nested 1100 deep", deep(1100), false},
      {"a member answer with five texts of 63 KB", fiveLargeTexts, false},
      {"a text of 60 000 letters", QString(60000, QChar('a')), true},
      {"a text of 70 000 letters", QString(70000, QChar('a')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& d = UserDefaults::standard();
    d.setString("before", "value");
    d.setObject(c.value, "value");
    const QVariant inThisRun = d.objectForKey("value");
    if (c.kept)
      EXPECT_TRUE(same(inThisRun, c.value));
    else
      EXPECT_EQ(inThisRun, QVariant("before"));
    d.synchronize();
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().objectForKey("value"), inThisRun);
    EXPECT_TRUE(damagedCopies(UserDefaults::standard().filePath()).isEmpty());
  }
}

TEST_F(HomeTest, DamagedSettingsFilesKeptAsideAreBounded) {
  // Damage found at every start, beside copies an earlier version kept.
  const QString path = UserDefaults::standard().filePath();
  const QString folder = QFileInfo(path).absolutePath();
  UserDefaults::resetStandard();
  for (int i = 0; i < 4; ++i) writeAll(folder + QStringLiteral("/UserDefaults.ini.damaged-2025010%1120000").arg(i), "old");
  QByteArray last;
  for (int start = 0; start < 6; ++start) {
    UserDefaults::standard().setString(QString::number(start), "start");
    UserDefaults::standard().synchronize();
    UserDefaults::resetStandard();
    last = readAll(path) + "\xEE damaged at start " + QByteArray::number(start) + "\n";
    writeAll(path, last);
    EXPECT_EQ(UserDefaults::standard().stringForKey("start"), QString::number(start));
    UserDefaults::resetStandard();
  }
  const QStringList copies = damagedCopies(path);
  EXPECT_EQ(copies.size(), UserDefaults::kKeptDamagedFiles);
  ASSERT_FALSE(copies.isEmpty());
  EXPECT_EQ(readAll(folder + "/" + copies.first()), last);
}
