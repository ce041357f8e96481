// The archive reader: every type the app archives comes back as written;
// anything else, and every damaged or hostile file, reads as nothing.
#include <QBitArray>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

#include "TestHome.h"
#include "platform/Archiver.h"
#include "platform/NumberCast.h"
#include "platform/Paths.h"

namespace {
QByteArray header() {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s << quint32(0x574e4c41) << quint32(1);
  return out;
}

// An archive whose root Qt itself writes (types the reader must refuse).
QByteArray archiveOf(const QVariant& v) {
  QByteArray out = header();
  QDataStream s(&out, QIODevice::Append);
  s.setVersion(QDataStream::Qt_6_4);
  s << v;
  return out;
}

QByteArray faultInput(const QString& name) {
  QFile f(QStringLiteral(WENLO_FIXTURES_DIR "/../fuzz/faults/archive/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = f.readAll();
  return name.endsWith(".qz") ? qUncompress(data) : data;
}

QByteArray nestedLists(int depth) {
  QByteArray out = header();
  QDataStream s(&out, QIODevice::Append);
  for (int i = 0; i < depth; ++i) s << quint32(QMetaType::QVariantList) << qint8(0) << quint32(i + 1 < depth ? 1 : 0);
  return out;
}
}  // namespace

TEST(Archiver, EveryArchivedTypeComesBackAsWritten) {
  const QList<QVariant> values = {
      QVariant::fromValue(nullptr), QVariant(true), QVariant(-7), QVariant(7u), QVariant(qint64(-1) << 40),
      QVariant(quint64(1) << 63), QVariant(1.5), QVariant(2.5f), QVariant(QString::fromUtf8("小兔子")),
      QVariant(QString()), QVariant(QByteArray("\x00\xff", 2)), QVariant(QStringList{"a", "b"}),
      QVariant(QVariantList{1, "x", QVariantList{}}),
      QVariant(QVariantMap{{"songId", "12"}, {"chapterSongs", QVariantList{QVariantMap{{"n", 3}}}}}),
      QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))),
      QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)),
      QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::OffsetFromUTC, 3600)),
      QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone(-5 * 3600))),
      QVariant(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone("Asia/Shanghai"))), QVariant(QDateTime())};
  for (const QVariant& v : values) {
    SCOPED_TRACE(v.typeName());
    QString why;
    const std::optional<QVariant> back = Archiver::unarchive(Archiver::archivedData(v), &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(back->typeId(), v.typeId());
    EXPECT_EQ(*back, v);
    if (v.typeId() == QMetaType::QDateTime) EXPECT_EQ(back->toDateTime().offsetFromUtc(), v.toDateTime().offsetFromUtc());
  }
  const std::optional<QVariant> invalid = Archiver::unarchive(Archiver::archivedData(QVariant()));
  ASSERT_TRUE(invalid);
  EXPECT_FALSE(invalid->isValid());
}

TEST(Archiver, HostileAndForeignArchivesReadAsNothing) {
  QByteArray countBeyondFile = header();
  countBeyondFile += QByteArray::fromHex("00000009" "00" "7fffffff");  // a list of 2^31 values in 9 bytes
  QByteArray userType = archiveOf(QVariant());
  userType.replace(8, 4, QByteArray::fromHex("00010000"));  // QMetaType::User and a name
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"QBitArray of negative length (crashed Qt's reader)", faultInput("bitarray-negative-length")},
      {"lists 30,000 deep (overflowed the stack)", faultInput("lists-30000-deep.qz")},
      {"chapters 8,000 deep", faultInput("chapters-8000-deep.qz")},
      {"one list past the depth limit", nestedLists(Archiver::kMaxDepth + 1)},
      {"a bit array", archiveOf(QBitArray(5, true))},
      {"an address", archiveOf(QUrl("file:///etc/passwd"))},
      {"a hash", archiveOf(QVariantHash{{"a", 1}})},
      {"a user type", userType},
      {"count beyond the file", countBeyondFile},
      {"odd text length", header() + QByteArray::fromHex("0000000a00" "00000003" "414243")},
      {"bytes after the root", Archiver::archivedData(QVariantList{1}) + "x"},
      {"date far out of range", header() + QByteArray::fromHex("0000001000" "7000000000000000" "00000000" "00")},
      {"time past midnight", header() + QByteArray::fromHex("0000001000" "00000000002584e3" "05265c00" "00")},
      {"foreign time kind", header() + QByteArray::fromHex("0000001000" "00000000002584e3" "00000000" "07")},
  };
  ASSERT_FALSE(faultInput("bitarray-negative-length").isEmpty());
  for (const auto& [what, data] : cases) {
    SCOPED_TRACE(what);
    QString why;
    EXPECT_FALSE(Archiver::unarchive(data, &why).has_value());
    EXPECT_FALSE(why.isEmpty());
  }
  EXPECT_TRUE(Archiver::unarchive(nestedLists(Archiver::kMaxDepth)).has_value());
}

TEST_F(HomeTest, ADamagedArchiveIsKeptAsideAndLogged) {
  const QString path = Paths::documentPath("playlist.tmp");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(faultInput("bitarray-negative-length"));
  f.close();
  EXPECT_FALSE(Archiver::unarchiveObjectWithFile(path).has_value());
  EXPECT_FALSE(QFile::exists(path));
  const QStringList aside = QDir(Paths::documents()).entryList({"playlist.tmp.damaged-*"});
  ASSERT_EQ(aside.size(), 1);
  QFile kept(Paths::documentPath(aside.first()));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), faultInput("bitarray-negative-length"));
  // The next save writes a fresh file that reads as usual.
  ASSERT_TRUE(Archiver::archiveRootObject(QVariantMap{{"playlist", QVariantList{}}}, path));
  EXPECT_TRUE(Archiver::unarchiveObjectWithFile(path).has_value());
}

TEST(NumberCast, EveryDoubleBecomesADefinedInteger) {
  const double inf = std::numeric_limits<double>::infinity();
  const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
  const std::vector<std::pair<double, qint64>> cases = {
      {0.0, 0},   {-0.0, 0},  {2.9, 2},     {-2.9, -2},  {1e300, max},          {-1e300, min},
      {inf, max}, {-inf, min}, {std::nan(""), 0}, {9223372036854775807.0, max}, {-9223372036854775808.0, min},
      {4503599627370497.0, 4503599627370497}};
  for (const auto& [in, out] : cases) EXPECT_EQ(NumberCast::saturatedInteger(in), out) << in;
  EXPECT_EQ(NumberCast::saturatedInteger(std::nan(""), -1), -1);
  EXPECT_EQ(NumberCast::boundedInteger(1e300, 0, 100), 100);
  EXPECT_EQ(NumberCast::boundedInteger(-inf, 0, 100), 0);
  EXPECT_EQ(NumberCast::boundedInteger(42.7, 0, 100), 42);
}

// The download list as the app saves it (a list of story records, some with
// their chapters), each byte after the list's kind damaged in turn (a low
// bit, the top bit, zeroed) and read by two starts: the first keeps every
// record the damage does not fall in, as it was and in its order, the
// damaged file is kept aside once, and the next start reads what the first
// saved again.
TEST_F(HomeTest, ADamagedByteOfASavedListCostsAtMostTheRecordItFallsIn) {
  QVariantList records;
  for (int i = 0; i < 9; ++i) {
    QVariantMap r{{"songId", QString::number(700 + i)},
                  {"name", QStringLiteral("故事%1").arg(i)},
                  {"filesize", qint64(1000000) * (i + 1)},
                  {"downloadProgress", 0.1 * i},
                  {"isMultichapter", i % 4 == 1}};
    if (i % 4 == 1)
      r.insert("chapterSongs", QVariantList{QVariantMap{{"songId", QString::number(700 + i) + "_1"}, {"audioIndex", 1}},
                                            QVariantMap{{"songId", QString::number(700 + i) + "_2"}, {"audioIndex", 2}}});
    records << r;
  }
  const QByteArray sound = Archiver::archivedData(records);
  // Where each record lies in the file: after the header (8 bytes), the
  // list's kind (5) and its count (4), one after the other.
  QList<qsizetype> starts{17};
  for (const QVariant& r : records) starts << starts.last() + Archiver::archivedData(r).size() - 8;
  ASSERT_EQ(starts.last(), sound.size());
  const QString path = Paths::documentPath("downloaders.tmp");
  const QString folder = Paths::documents();
  QStringList costly;
  for (qsizetype at = 13; at < sound.size(); ++at) {
    for (const int mode : {-1, 0, 7}) {
      QByteArray damaged = sound;
      damaged[at] = mode < 0 ? '\0' : char(damaged[at] ^ (1 << mode));
      if (damaged == sound) continue;
      for (const QString& f : QDir(folder).entryList({"downloaders.tmp*"})) QFile::remove(folder + "/" + f);
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ASSERT_EQ(f.write(damaged), damaged.size());
      f.close();
      const qsizetype hit = std::upper_bound(starts.begin(), starts.end(), at) - starts.begin() - 1;
      const std::optional<QVariant> first = Archiver::unarchiveObjectWithFile(path);
      QVariantList expected = records;
      QVariantList read = first ? first->toList() : QVariantList();
      // The damaged record may come back changed, or not at all.
      if (hit >= 0) {
        expected.removeAt(hit);
        if (read.size() == records.size()) read.removeAt(hit);
      }
      if (read != expected && read != records)
        costly << QStringLiteral("byte %1 (%2, record %3): %4 of %5 records")
                      .arg(at)
                      .arg(mode < 0 ? QStringLiteral("zeroed") : QStringLiteral("bit %1").arg(mode))
                      .arg(hit)
                      .arg(first ? first->toList().size() : -1)
                      .arg(records.size());
      // What the app saves of it is what the next start reads; the damaged
      // file stays aside once.
      if (first) {
        ASSERT_TRUE(Archiver::archiveRootObject(*first, path));
        EXPECT_EQ(Archiver::unarchiveObjectWithFile(path), first);
      }
      EXPECT_EQ(QDir(folder).entryList({"downloaders.tmp.damaged-*"}).size(), Archiver::unarchive(damaged) ? 0 : 1);
    }
  }
  EXPECT_TRUE(costly.isEmpty()) << costly.size() << " damages cost more than their record, e.g. "
                                << costly.mid(0, 8).join("\n").toStdString();
}

// A list whose first record is damaged and whose last byte is, with 200,000
// records between that each read on to just before the end: the search for
// the records after the damage gives up within its share of work instead of
// trying each of them to the end (the start would hang for hours).
TEST(Archiver, TheSearchAfterADamagedRecordIsBounded) {
  QByteArray data = header() + QByteArray::fromHex("0000000900" "00030d42") + QByteArray::fromHex("0000000800" "7fffffff");
  const QByteArray emptyRecord = QByteArray::fromHex("0000000800" "00000000");
  for (int i = 0; i < 200000; ++i) data += emptyRecord;
  data += 'x';
  const std::optional<QVariantList> records = Archiver::salvageList(data);
  ASSERT_TRUE(records);
  // Given up: no record is taken from a search that did not reach the end.
  EXPECT_TRUE(records->isEmpty());
}
