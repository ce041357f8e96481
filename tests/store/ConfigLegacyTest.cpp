// Settings left by earlier versions, the daily download counter and the
// server-path rule.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "TestHome.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "store/ConfigLogCapture.h"
#include "store/LegacyPropertyList.h"
#include "store/WenloConfig.h"

namespace {
using W = WenloConfig;

// The tests put a file where an earlier version kept it and then ask only W for the result, so
// docs() and babyStory() must name the folders that W reads under the test home.
class ConfigLegacyTest : public HomeTest {
 protected:
  // The old file goes first because QFile::copy refuses to overwrite one, and some tests install
  // twice to the same target. ASSERT_TRUE inside a helper leaves only the helper, so after a
  // failed copy the test itself runs on.
  void install(const QString& fixture, const QString& target) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(fixturePath("config/" + fixture), target)) << target.toStdString();
  }
  // WriteOnly truncates, so a short text leaves no tail of a longer one written before it. The
  // file is closed when f goes out of scope, which hands the data over before W reads it.
  void writeText(const QString& target, const QByteArray& data) {
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  QString docs(const QString& rel) { return home.path() + "/Documents/" + rel; }
  QString babyStory(const QString& rel) { return home.path() + "/Caches/babyStory/" + rel; }
};

TEST_F(ConfigLegacyTest, ServerPathsBecomeAddresses) {
  UserDefaults::standard().setString("http://files.example.com/", "server_file");
  const std::vector<std::pair<QString, QString>> cases = {
      {"http://a.example.com/x.mp3", "http://a.example.com/x.mp3"},
      {"https://a.example.com/x.mp3", "https://a.example.com/x.mp3"},
      {"HTTP://A.example.com/x.mp3", "HTTP://A.example.com/x.mp3"},
      {"Https://a.example.com/x.mp3", "Https://a.example.com/x.mp3"},
      {"/upload/story.mp3", "http://files.example.com/upload/story.mp3"},
      {"//a/b.mp3", "http://files.example.com//a/b.mp3"},
      // Relative paths that sort after "http://" are server paths too.
      {"upload/a.mp3", "http://files.example.com/upload/a.mp3"},
      {"zoo.jpg", "http://files.example.com/zoo.jpg"},
      {"httpx.jpg", "http://files.example.com/httpx.jpg"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(W::transformSeverUrlString(in), out) << in.toStdString();
}

TEST_F(ConfigLegacyTest, WithoutAServerFileTheApiServerServesThePaths) {
  UserDefaults::standard().setString("http://10.0.0.5:9000/api.php?x=1", "debugUrl");
  EXPECT_EQ(W::transformSeverUrlString("/covers/1.jpg"), "http://10.0.0.5:9000/covers/1.jpg");
  UserDefaults::standard().removeObjectForKey("debugUrl");
  const QString base = W::serverFileBase();
  // With both keys unset a default answers. Its text is not pinned here, only its http start and
  // its closing slash, which lets a relative path be appended as it is.
  EXPECT_TRUE(base.startsWith("http")) << base.toStdString();
  EXPECT_TRUE(base.endsWith("/"));
  EXPECT_EQ(W::transformSeverUrlString("covers/1.jpg"), base + "covers/1.jpg");
}

TEST_F(ConfigLegacyTest, KeyedArchiveOfTheFavouriteListReadsAsStoryMaps) {
  install("favSongList.plist", docs("favSongList.plist"));
  const QVariantList list = W::favSongList();
  ASSERT_EQ(list.size(), 2);
  const QVariantMap first = list[0].toMap();
  EXPECT_EQ(first.value("$class"), "Song");
  EXPECT_EQ(first.value("songId"), "1201");
  EXPECT_EQ(first.value("sid").toLongLong(), 1201);
  EXPECT_EQ(first.value("name"), QString::fromUtf8("小兔子乖乖"));
  // The key stays in the map with an invalid value, so a field archived as nil can still be told
  // from one that was not archived.
  EXPECT_TRUE(first.contains("author"));
  EXPECT_FALSE(first.value("author").isValid());  // "$null"
  EXPECT_DOUBLE_EQ(first.value("downloadProgress").toDouble(), 0.5);
  EXPECT_EQ(first.value("hasLyrics"), true);
  EXPECT_EQ(first.value("isMultichapter"), false);
  EXPECT_EQ(list[1].toMap().value("name"), QString::fromUtf8("三只小猪"));
  EXPECT_EQ(list[1].toMap().value("songId"), "88");
  // The records read the list as stories.
  const QList<std::shared_ptr<Audio>> songs = Audio::decodeList(list);
  ASSERT_EQ(songs.size(), 2);
  EXPECT_EQ(songs[0]->kind(), "Song");
  EXPECT_EQ(songs[0]->songId, "1201");
  EXPECT_EQ(songs[0]->sid, 1201);
  EXPECT_TRUE(songs[0]->hasLyrics);
  EXPECT_FLOAT_EQ(songs[0]->downloadProgress, 0.5f);
  EXPECT_EQ(songs[1]->name, QString::fromUtf8("三只小猪"));
}

TEST_F(ConfigLegacyTest, TheDownloadedListIsFoundBeforeAndAfterTheAudioMove) {
  EXPECT_TRUE(W::localSongList().isEmpty());
  install("favSongList.plist", babyStory("localSongList.plist"));
  EXPECT_EQ(W::localSongList().size(), 2);
  // The first start of this version moves it into the audio folder.
  QDir().mkpath(docs("iMusic"));
  // The target folder must exist before the rename. A rename leaves nothing at the old place, so
  // the second read can only find the list under iMusic.
  ASSERT_TRUE(QFile::rename(babyStory("localSongList.plist"), docs("iMusic/localSongList.plist")));
  EXPECT_EQ(W::localSongList().size(), 2);
}

TEST_F(ConfigLegacyTest, FilesInOtherFormsCountAsAbsentAndAreLogged) {
  // The cases fail at different depths. "binary" and "dict root" are readable property lists, but
  // their root is a dictionary where the favourites need an array. "bad integer" shows that one
  // unreadable value spoils the whole file. In "cycle" object 1 names itself as its class, and in
  // "out of range" the root points at object 7 of an empty table.
  const std::vector<std::pair<const char*, QByteArray>> bad = {
      {"binary", readFixture("config/binary.plist")},
      {"truncated", readFixture("config/favSongList.plist").left(900)},
      {"not xml", "this is not a property list"},
      {"wrong root", "<?xml version=\"1.0\"?><html><body/></html>"},
      {"dict root", "<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>"},
      {"bad integer", "<plist version=\"1.0\"><array><integer>x1</integer></array></plist>"},
      {"cycle", "<plist><dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key>"
                "<dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>"
                "<key>$objects</key><array><string>$null</string><dict><key>$class</key><dict>"
                "<key>CF$UID</key><integer>1</integer></dict></dict></array></dict></plist>"},
      {"out of range", "<plist><dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key>"
                       "<dict><key>root</key><dict><key>CF$UID</key><integer>7</integer></dict></dict>"
                       "<key>$objects</key><array/></dict></plist>"},
  };
  for (const auto& [what, data] : bad) {
    writeText(docs("favSongList.plist"), data);
    // Made anew in each round and after the file is written, so the count of 1 covers just this
    // read: a refused file is reported once, not once per fault found in it.
    ConfigLogCapture log;
    EXPECT_TRUE(W::favSongList().isEmpty()) << what;
    EXPECT_EQ(log.count("favSongList.plist"), 1) << what;
  }
  // The trailer of a binary property list stands at its end, so the first 200 bytes alone cannot
  // be read. The daily count then falls back to 0, the same answer as with no file.
  writeText(babyStory("everyDayDict.plist"), readFixture("config/everyDayDict-binary.plist").left(200));
  ConfigLogCapture log;
  EXPECT_TRUE(W::downloadCountForEveryDayList().isEmpty());
  EXPECT_EQ(W::todayForDownloadCount(), 0);
  EXPECT_TRUE(log.contains("everyDayDict.plist"));
}

TEST_F(ConfigLegacyTest, BinaryFormsReadLikeTheXmlForms) {
  // The same keyed archives as the platform's archiver writes them in binary
  // (strings and classes shared by reference, UIDs as objects).
  install("favSongList.plist", docs("favSongList.plist"));
  const QVariantList fromXml = W::favSongList();
  ASSERT_EQ(fromXml.size(), 2);
  // This replaces the XML file at the same path, so the two reads differ in nothing but the form
  // of the file.
  install("favSongList-binary.plist", docs("favSongList.plist"));
  EXPECT_EQ(W::favSongList(), fromXml);
  install("favSongList-binary.plist", babyStory("localSongList.plist"));
  EXPECT_EQ(W::localSongList(), fromXml);
  EXPECT_EQ(Audio::decodeList(W::localSongList()).at(1)->name, QString::fromUtf8("三只小猪"));

  install("everyDayDict-binary.plist", babyStory("everyDayDict.plist"));
  EXPECT_EQ(W::downloadCountForEveryDayList().value("2016-06-29"), "12");
  // The daily count is looked up under the Clock's date, so the clock has to stand on a day that
  // the fixture has an entry for.
  Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(12, 0)));
  EXPECT_EQ(W::todayForDownloadCount(), 7);

  // A plain binary property list: a dictionary of one text.
  const std::optional<QVariant> plain = LegacyPropertyList::parse(readFixture("config/binary.plist"));
  // The parser is called directly here because favSongList() takes this same file as absent for
  // its dictionary root.
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->toMap(), (QVariantMap{{"key1", "value"}}));
}

TEST_F(ConfigLegacyTest, DamagedBinaryFilesReadAsNothing) {
  const QByteArray good = readFixture("config/favSongList-binary.plist");
  // The undamaged file must parse first; otherwise the copies made from it would be refused
  // whatever was changed in them.
  ASSERT_TRUE(LegacyPropertyList::parse(good));
  // Overwrites one byte of the 32-byte trailer, counted from the trailer's start. Its numbers are
  // stored with the highest byte first, so position 23 is the lowest byte of the root index and
  // 120 there means object 120.
  auto withTrailer = [&](int at, char value) {
    QByteArray b = good;
    b[b.size() - 32 + at] = value;
    return b;
  };
  // Object 0 an array holding itself; object 0 an array naming object 5 of 1.
  const QByteArray selfArray = QByteArray("bplist00\xa1\x00", 10) + QByteArray("\x08", 1) +
                               QByteArray(6, '\0') + QByteArray("\x01\x01", 2) + QByteArray(7, '\0') +
                               QByteArray("\x01", 1) + QByteArray(8, '\0') + QByteArray(7, '\0') + QByteArray("\x0a", 1);
  // The header takes bytes 0 to 7 and the array marker byte 8, so byte 9 is the array's only
  // reference. It was 0, the array itself, and becomes 5 although the trailer announces a single
  // object.
  QByteArray outOfRange = selfArray;
  outOfRange[9] = 5;
  const std::vector<std::pair<const char*, QByteArray>> bad = {
      {"truncated", good.left(good.size() - 1)},
      {"header only", "bplist00"},
      {"offset size 0", withTrailer(6, 0)},
      {"reference size 9", withTrailer(7, 9)},
      {"root beyond the objects", withTrailer(23, 120)},
      {"table beyond the file", withTrailer(30, 0x7f)},
      {"array inside itself", selfArray},
      {"reference out of range", outOfRange},
  };
  for (const auto& [what, data] : bad) {
    // A refusal must come with a reason, since that is what the callers can log. The text is new
    // in each round, so a reason left from the case before cannot pass for this one.
    QString why;
    EXPECT_FALSE(LegacyPropertyList::parse(data, &why).has_value()) << what;
    EXPECT_FALSE(why.isEmpty()) << what;
  }
}

TEST_F(ConfigLegacyTest, SharedObjectsAreReadOnceAndCapped) {
  // Each object refers to the next one twice: 2^levels values once expanded.
  auto keyed = [](int levels) {
    // Object 0 is the null entry and object 1 the shared class, so the array of level i is object
    // i + 2 and points twice at i + 3. With 10 levels the arrays are objects 2 to 11, and the last
    // one points at 12, the leaf appended after the loop.
    QByteArray objects = "<string>$null</string><dict><key>$classname</key><string>NSArray</string></dict>";
    for (int i = 0; i < levels; ++i)
      objects += QStringLiteral("<dict><key>$class</key><dict><key>CF$UID</key><integer>1</integer></dict>"
                                "<key>NS.objects</key><array><dict><key>CF$UID</key><integer>%1</integer></dict>"
                                "<dict><key>CF$UID</key><integer>%1</integer></dict></array></dict>")
                     .arg(i + 3)
                     .toUtf8();
    objects += "<string>leaf</string>";
    return "<plist><dict><key>$archiver</key><string>NSKeyedArchiver</string><key>$top</key><dict><key>root"
           "</key><dict><key>CF$UID</key><integer>2</integer></dict></dict><key>$objects</key><array>" +
           objects + "</array></dict></plist>";
  };
  // Small enough: read whole, every place filled.
  const std::optional<QVariant> ten = LegacyPropertyList::parse(keyed(10));
  ASSERT_TRUE(ten);
  QVariant v = *ten;
  // The second place is followed at each level because it is the one that meets an object already
  // read. A reader that filled only the first place of a shared object would fail here.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(v.toList().size(), 2) << i;
    v = v.toList().at(1);
  }
  EXPECT_EQ(v, "leaf");
  // 22 levels took 13 s and 1.1 GB, 30 exhausted memory: now refused at once.
  auto faultFile = [](const char* name) {
    QFile f(QStringLiteral(WENLO_FIXTURES_DIR "/../fuzz/faults/legacy_plist/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  QElapsedTimer timer;
  timer.start();
  for (const QByteArray& data : {keyed(30), faultFile("shared-references-22-levels.xml"),
                                 faultFile("shared-references-40-levels.bplist"),
                                 faultFile("plain-binary-shared-40-levels.bplist")}) {
    // faultFile() returns empty data when the file cannot be opened. Without this check a missing
    // file would be refused too, and look like a pass until the reason is compared.
    ASSERT_FALSE(data.isEmpty());
    QString why;
    EXPECT_FALSE(LegacyPropertyList::parse(data, &why).has_value());
    // The 40-level keyed archive also nests past the depth limit.
    EXPECT_TRUE(why.contains("too many values") || why.contains("nested too deeply")) << why.toStdString();
  }
  // One limit for the four inputs together. It is far above what an early refusal takes and far
  // below a full expansion, as 30 levels stand for 2^30 values, over a billion.
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(ConfigLegacyTest, NumbersBeyondRangeNeverBecomeUndefinedIntegers) {
  // Archived dates of 1e300, NaN and infinity were cast to integers.
  QFile dates(QStringLiteral(WENLO_FIXTURES_DIR "/../fuzz/faults/legacy_plist/dates-beyond-range.xml"));
  ASSERT_TRUE(dates.open(QIODevice::ReadOnly));
  const std::optional<QVariant> list = LegacyPropertyList::parse(dates.readAll());
  ASSERT_TRUE(list);
  // A date beyond range keeps its place in the list as an invalid QDateTime, so the entries around
  // it do not shift and the file as a whole still reads.
  ASSERT_EQ(list->toList().size(), 4);
  for (const QVariant& d : list->toList()) {
    EXPECT_EQ(d.typeId(), QMetaType::QDateTime);
    EXPECT_FALSE(d.toDateTime().isValid());
  }
  EXPECT_EQ(LegacyPropertyList::dateFromReferenceSeconds(0).toUTC(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
  // A day count of "1e300" was cast to an integer as well.
  const qint64 most = W::kMaxDownloadCount;
  // Too large becomes the maximum; negative, not a number or not numeric becomes 0; a fraction is
  // cut off and spaces around the digits are ignored. The entry 1 << 63 is one more than a qint64
  // can hold, so a plain cast would turn it negative and then into 0 instead of the maximum.
  const std::vector<std::pair<QVariant, qint64>> counts = {
      {"1e300", most},  {"inf", most},  {"nan", 0},          {"-inf", 0},         {" 12 ", 12},
      {"-3", 0},        {1e300, most},  {std::nan(""), 0},   {qint64(9), 9},      {QVariant(), 0},
      {quint64(1) << 63, most},         {"3.9", 3},          {QVariantList{1}, 0}};
  for (const auto& [entry, n] : counts) EXPECT_EQ(W::downloadCountValue(entry), n) << entry.toString().toStdString();
}

TEST_F(ConfigLegacyTest, PlainPropertyListValues) {
  const QByteArray xml =
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
      "<key>s</key><string>a &amp; b</string><key>i</key><integer>-4</integer>"
      "<key>r</key><real>2.5</real><key>t</key><true/><key>d</key><data>AAEC</data>"
      "<key>when</key><date>2016-06-30T08:00:00Z</date>"
      "<key>list</key><array><string>x</string><dict/></array></dict></plist>";
  const std::optional<QVariant> v = LegacyPropertyList::parse(xml);
  ASSERT_TRUE(v);
  const QVariantMap m = v->toMap();
  EXPECT_EQ(m.value("s"), "a & b");
  EXPECT_EQ(m.value("i").toLongLong(), -4);
  EXPECT_DOUBLE_EQ(m.value("r").toDouble(), 2.5);
  EXPECT_EQ(m.value("t"), true);
  // The length is given because the first byte is zero: built from the bare literal, the expected
  // array would end there and be empty.
  EXPECT_EQ(m.value("d").toByteArray(), QByteArray("\x00\x01\x02", 3));
  EXPECT_EQ(m.value("when").toDateTime().toUTC(), QDateTime(QDate(2016, 6, 30), QTime(8, 0), Qt::UTC));
  EXPECT_EQ(m.value("list").toList().size(), 2);
}

TEST_F(ConfigLegacyTest, DailyCounterFollowsTheLocalDate) {
  EXPECT_EQ(W::todayForDownloadCount(), 0);  // no file
  install("everyDayDict.plist", babyStory("everyDayDict.plist"));
  EXPECT_EQ(W::downloadCountForEveryDayList().value("2016-06-29"), "12");
  // Ten seconds before midnight, so the 20 seconds added below lead to 00:00:10 on 1 July. Nothing
  // is reset at midnight: the count changes because another entry is looked up, and a negative or
  // missing entry reads as 0.
  Clock::setNow(QDateTime(QDate(2016, 6, 30), QTime(23, 59, 50)));
  EXPECT_EQ(W::todayForDownloadCount(), 7);
  Clock::advance(20 * 1000);  // past midnight: the entry of 1 July is "-3"
  EXPECT_EQ(W::todayForDownloadCount(), 0);
  Clock::advance(24 * 3600 * 1000);  // no entry for 2 July
  EXPECT_EQ(W::todayForDownloadCount(), 0);
}

TEST_F(ConfigLegacyTest, BabyStoryFolderIsCreatedOnceAndGenericReads) {
  const QString first = W::babyStoryDirectory();
  EXPECT_EQ(first, home.path() + "/Caches/babyStory");
  EXPECT_TRUE(QFileInfo(first).isDir());
  QDir(first).removeRecursively();
  // The path is still returned after the folder is gone, so code that writes there later cannot
  // rely on this call to bring the folder back.
  EXPECT_EQ(W::babyStoryDirectory(), first);
  EXPECT_FALSE(QFileInfo::exists(first));  // not created a second time
  EXPECT_EQ(W::documentDirectory(), home.path() + "/Documents");

  // A key that was never set gives an invalid variant, not an empty text, and despite the method's
  // name a stored number can be read as one.
  EXPECT_FALSE(W::getNSStringForKey("wifiOnly").isValid());
  UserDefaults::standard().setInteger(3, "n");
  EXPECT_EQ(W::getNSStringForKey("n").toInt(), 3);
}
}  // namespace
