#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <functional>

#include "DbTestSupport.h"
#include "StoreTestFiles.h"
#include "model/Chapter.h"
#include "model/FeedbackMessage.h"
#include "model/Scene.h"
#include "model/Song.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"
#include "store/WLDBSalvage.h"

// A family's whole library in the real store (about 7,000 rows on about
// 1,100 pages), damaged in the ways files are damaged, and salvaged by the
// start that finds it. What the salvage keeps is held against a reader of the
// test's own, which walks the b-trees of the sound file by hand and lists the
// rows whose pages (leaf and overflow pages) the damaged copy still holds
// unchanged: every one of those rows must come back as it was, and no row
// the family never had.

namespace {

using StoreTestFiles::readAll;
using StoreTestFiles::writeAll;

SongPtr libraryStory(qint64 id) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  s->audioId = QString::number(id);
  s->name = QStringLiteral("故事%1").arg(id);
  s->author = QStringLiteral("讲述人%1").arg(id % 37);
  s->taxonomy = QStringLiteral("童话,睡前");
  s->faceUrl = QStringLiteral("http://files/face/%1.jpg").arg(id);
  s->downUrl = QStringLiteral("http://files/%1.mp3").arg(id);
  s->url = QStringLiteral("http://stream/%1.mp3").arg(id);
  s->text = QStringLiteral("第%1个故事的简介：").arg(id) + QString(int(280 + id % 200), QChar(u'讲'));
  s->filesize = 1000000 + id;
  s->time = QStringLiteral("05:%1").arg(id % 60, 2, 10, QChar('0'));
  return s;
}

// The library of a family that used the app for years, in the real store:
// downloads, favourites, recent plays, scenes, stories with chapters and a
// long feedback chat.
void fillLibrary() {
  QList<SongPtr> downloaded, favourites, recent;
  for (qint64 id = 10000; id < 11600; ++id) downloaded << libraryStory(id);
  for (qint64 id = 11600; id < 12000; ++id) favourites << libraryStory(id);
  for (qint64 id = 10500; id < 10800; ++id) recent << libraryStory(id);
  QivDBUtil::addSongsList(downloaded, -1);
  QivDBUtil::addSongsList(favourites, -4);
  QivDBUtil::addSongsList(recent, -3);
  QList<ScenePtr> scenes;
  for (int i = 0; i < 5; ++i) {
    auto sc = std::make_shared<Scene>();
    sc->sceneId = QStringLiteral("scene%1").arg(i);
    sc->sceneName = QStringLiteral("场景%1").arg(i);
    scenes << sc;
  }
  QivDBUtil::addSceneList(scenes);
  for (int i = 0; i < 5; ++i) {
    QList<SongPtr> list;
    for (qint64 id = 12000 + i * 80; id < 12000 + (i + 1) * 80; ++id) list << libraryStory(id);
    QivDBUtil::addSongsList(list, QivDBUtil::SceneFolderId(scenes[i]->sceneId));
  }
  QList<ChapterPtr> chapters;
  for (qint64 id = 13000; id < 13060; ++id) {
    SongPtr story = libraryStory(id);
    story->isMultichapter = true;
    story->chapterNumber = QStringLiteral("10");
    for (int c = 1; c <= 10; ++c) {
      auto ch = std::make_shared<Chapter>();
      ch->sid = id * 100 + c;
      ch->audioId = QString::number(id);
      ch->songId = Chapter::chapterSongId(ch->audioId, ch->sid);
      ch->name = QStringLiteral("%1 第%2集").arg(story->name).arg(c);
      ch->downUrl = QStringLiteral("http://files/%1.mp3").arg(ch->sid);
      ch->audioIndex = c;
      ch->isChapter = true;
      ch->basedSong = story;
      story->chapterSongs << ch;
      chapters << ch;
    }
    QivDBUtil::addSong(story, -1);
  }
  QivDBUtil::addChapterList(chapters);
  for (const ChapterPtr& ch : chapters) QivDBUtil::insertAtFolderID(-7, ch->sid);
  for (int n = 1; n <= 600; ++n)
    QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId(
        "g", n % 2, "u", QStringLiteral("r%1").arg(n), QStringLiteral("第%1条留言").arg(n) + QString(n % 50, QChar(u'话')),
        QStringLiteral("t%1").arg(n)));
}

// ---- the test's own reader of the file's pages

quint32 be16(const QByteArray& b, qint64 at) { return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]); }
quint32 be32(const QByteArray& b, qint64 at) { return (be16(b, at) << 16) | be16(b, at + 2); }

qint64 varint(const QByteArray& b, qint64 at, qint64* value) {
  quint64 v = 0;
  for (int i = 0; i < 8; ++i) {
    const quint8 c = quint8(b[at + i]);
    v = (v << 7) | (c & 0x7f);
    if (!(c & 0x80)) {
      *value = qint64(v);
      return at + i + 1;
    }
  }
  *value = qint64((v << 8) | quint8(b[at + 8]));
  return at + 9;
}

struct StoredRow {
  QString table;
  qint64 rowid = 0;
  QList<qint64> pages;  // its leaf page, then its overflow pages
};

// Every row of every table of a sound file, with the pages that hold it.
QList<StoredRow> rowsOnPages(const QByteArray& file, const QMap<QString, qint64>& roots) {
  const qint64 pageSize = be16(file, 16) == 1 ? 65536 : be16(file, 16);
  const qint64 usable = pageSize - quint8(file[20]);
  auto page = [&](qint64 n) { return file.mid((n - 1) * pageSize, pageSize); };
  QList<StoredRow> out;
  for (auto it = roots.begin(); it != roots.end(); ++it) {
    QList<qint64> todo{it.value()};
    while (!todo.isEmpty()) {
      const qint64 n = todo.takeLast();
      const QByteArray p = page(n);
      const qint64 h = n == 1 ? 100 : 0;
      const int type = quint8(p[h]);
      const int cells = int(be16(p, h + 3));
      if (type == 0x05) {
        for (int i = 0; i < cells; ++i) todo << be32(p, be16(p, h + 12 + 2 * i));
        todo << be32(p, h + 8);
        continue;
      }
      EXPECT_EQ(type, 0x0D) << "page " << n << " of " << it.key().toStdString();
      for (int i = 0; i < cells; ++i) {
        qint64 payload = 0, rowid = 0;
        const qint64 at = varint(p, varint(p, be16(p, h + 8 + 2 * i), &payload), &rowid);
        StoredRow row{it.key(), rowid, {n}};
        const qint64 maxLocal = usable - 35;
        if (payload > maxLocal) {
          const qint64 minLocal = (usable - 12) * 32 / 255 - 23;
          qint64 local = minLocal + (payload - minLocal) % (usable - 4);
          if (local > maxLocal) local = minLocal;
          for (qint64 o = be32(p, at + local); o; o = be32(page(o), 0)) row.pages << o;
        }
        out << row;
      }
    }
  }
  return out;
}

QMap<QString, qint64> tableRoots(const QString& path) {
  QMap<QString, qint64> roots;
  SqlDatabase db(path);
  if (!db.openReadOnly()) return roots;
  SqlResultSet rs = db.executeQuery("SELECT name, rootpage FROM sqlite_master WHERE type = 'table'");
  while (rs.next()) roots.insert(rs.stringForColumnIndex(0), rs.longLongIntForColumnIndex(1));
  return roots;
}

// table → rowid → the row's values as text.
using TableRows = QMap<QString, QMap<qint64, QString>>;

TableRows rowsOf(SqlDatabase& db, const QStringList& tables) {
  TableRows out;
  for (const QString& t : tables) {
    SqlResultSet rs = db.executeQuery(QStringLiteral("SELECT rowid, * FROM %1").arg(t));
    QMap<qint64, QString>& rows = out[t];
    while (rs.next()) {
      QStringList values;
      for (int i = 1; i < rs.columnCount(); ++i)
        values << (rs.columnIsNull(i) ? QStringLiteral("<null>") : rs.stringForColumnIndex(i));
      rows.insert(rs.longLongIntForColumnIndex(0), values.join(QLatin1Char('|')));
    }
  }
  return out;
}

// The interior pages of a table's tree, top down.
QList<qint64> interiorPagesOf(const QByteArray& file, qint64 root) {
  const qint64 pageSize = be16(file, 16);
  QList<qint64> out, todo{root};
  while (!todo.isEmpty()) {
    const qint64 n = todo.takeFirst();
    const QByteArray p = file.mid((n - 1) * pageSize, pageSize);
    if (quint8(p[0]) != 0x05) continue;
    out << n;
    for (int i = 0; i < int(be16(p, 3)); ++i) todo << be32(p, be16(p, 12 + 2 * i));
    todo << be32(p, 8);
  }
  return out;
}

struct Damage {
  const char* name;
  // Damages the file's bytes; the sound file's bytes and its tables' roots
  // are at hand.
  std::function<QByteArray(const QByteArray&, const QMap<QString, qint64>&)> apply;
};

QByteArray cutAt(const QByteArray& file, qint64 pages) { return file.left(pages * be16(file, 16)); }

QByteArray zeroPages(QByteArray file, const QList<qint64>& pages) {
  const qint64 size = be16(file, 16);
  for (qint64 n : pages) file.replace((n - 1) * size, size, QByteArray(size, '\0'));
  return file;
}

const Damage kDamages[] = {
    {"cut at 40 pages", [](const QByteArray& f, auto&) { return cutAt(f, 40); }},
    {"cut at 150 pages", [](const QByteArray& f, auto&) { return cutAt(f, 150); }},
    {"cut at 284 pages", [](const QByteArray& f, auto&) { return cutAt(f, 284); }},
    {"cut at 536 pages", [](const QByteArray& f, auto&) { return cutAt(f, 536); }},
    {"cut at 777 pages", [](const QByteArray& f, auto&) { return cutAt(f, 777); }},
    {"cut at 1000 pages", [](const QByteArray& f, auto&) { return cutAt(f, 1000); }},
    {"cut one page short", [](const QByteArray& f, auto&) { return cutAt(f, f.size() / be16(f, 16) - 1); }},
    {"the story table's interior pages zeroed",
     [](const QByteArray& f, const QMap<QString, qint64>& roots) {
       return zeroPages(f, interiorPagesOf(f, roots.value("SONG")).mid(1));
     }},
    {"every table's root page zeroed",
     [](const QByteArray& f, const QMap<QString, qint64>& roots) {
       QList<qint64> pages;
       for (qint64 r : roots) pages << r;
       return zeroPages(f, pages);
     }},
    {"the page-size bytes flipped",
     [](QByteArray f, auto&) {
       f[16] = char(~quint8(f[16]));
       f[17] = char(~quint8(f[17]));
       return f;
     }},
    {"12 random bytes on page 1",
     [](QByteArray f, auto&) {
       QRandomGenerator random(20261216);
       for (int i = 0; i < 12; ++i) f[random.bounded(int(be16(f, 16)))] = char(random.bounded(256));
       return f;
     }},
    {"page 1 zeroed", [](const QByteArray& f, auto&) { return zeroPages(f, {1}); }},
};

class SalvagePagesTest : public DbTest {};

// A cut inside a page: the leaf in the middle of a table or an overflow page
// of a row on another leaf, at the bytes of one of kCutParts stretches of it
// (each stretch its own case, so that they run side by side).
constexpr int kCutParts = 4;
constexpr qint64 kSmallPageSize = 512;
struct CutPlace {
  bool overflowPage;
  int part;
};
void PrintTo(const CutPlace& place, std::ostream* out) {
  *out << (place.overflowPage ? "overflow page" : "leaf") << ", stretch " << place.part;
}
class SalvageCutTest : public DbTest, public ::testing::WithParamInterface<CutPlace> {};

}  // namespace

TEST_F(SalvagePagesTest, EveryRowWhosePagesAreIntactComesBackAfterEachDamage) {
  fillLibrary();
  WLDBManager::resetShareInstance();  // closing writes the log into the file
  const QString path = WLDBManager::databasePath();
  const QByteArray sound = readAll(path);
  const QMap<QString, qint64> roots = tableRoots(path);
  const QStringList tables = roots.keys();
  TableRows original;
  {
    SqlDatabase db(path);
    ASSERT_TRUE(db.openReadOnly());
    original = rowsOf(db, tables);
  }
  const QList<StoredRow> stored = rowsOnPages(sound, roots);
  qint64 rows = 0;
  for (const auto& t : original) rows += t.size();
  ASSERT_EQ(stored.size(), rows) << "the test's reader finds every row";
  ASSERT_GT(rows, 6500);
  ASSERT_GT(sound.size() / be16(sound, 16), 1000);
  ASSERT_LT(sound.size() / be16(sound, 16), 1300);
  ASSERT_GT(interiorPagesOf(sound, roots.value("SONG")).size(), 1) << "the story table has interior pages";

  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    WLDBManager::resetShareInstance();
    const QByteArray damaged = damage.apply(sound, roots);
    for (const char* suffix : {"", "-wal", "-shm", ".check"}) QFile::remove(path + QLatin1String(suffix));
    ASSERT_TRUE(writeAll(path, damaged));
    writeAll(WLDBManager::checkMarkerPath(), "damaged");  // as a connection that met the damage leaves it

    // The rows whose pages the damaged copy still holds as they were.
    const qint64 pageSize = be16(sound, 16);
    QMap<QString, QSet<qint64>> intact;
    for (const StoredRow& row : stored) {
      bool whole = true;
      for (qint64 n : row.pages)
        whole = whole && n > 1 && damaged.size() >= n * pageSize &&
                damaged.mid((n - 1) * pageSize, pageSize) == sound.mid((n - 1) * pageSize, pageSize);
      if (whole) intact[row.table].insert(row.rowid);
    }

    WLDBManager* m = WLDBManager::shareInstance();
    EXPECT_FALSE(m->movedAsidePath().isEmpty());
    EXPECT_EQ(readAll(m->movedAsidePath()), damaged) << "the damaged file is kept as it was";
    SqlDatabase* db = m->getDatabase();
    ASSERT_TRUE(db);
    EXPECT_EQ(scalarText(*db, "PRAGMA integrity_check"), "ok");
    const TableRows salvaged = rowsOf(*db, tables);
    for (const QString& t : tables) {
      SCOPED_TRACE(t.toStdString());
      qint64 kept = 0, missing = 0, strange = 0;
      for (qint64 rowid : intact.value(t)) {
        if (salvaged.value(t).value(rowid) == original[t].value(rowid)) {
          ++kept;
        } else {
          ++missing;
        }
      }
      const QMap<qint64, QString> rows = salvaged.value(t);
      for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (original[t].value(it.key()) != it.value()) ++strange;
      }
      EXPECT_EQ(missing, 0) << kept << " of " << intact.value(t).size() << " intact rows kept";
      EXPECT_EQ(strange, 0) << "rows the family never had";
    }
    // The family's lists read back through the store as the app reads them.
    const int intactDownloads = int(intact.value("FOLDERSONG").size());
    if (intactDownloads == original["FOLDERSONG"].size() && intact.value("SONG").size() == original["SONG"].size()) {
      EXPECT_EQ(QivDBUtil::getSongList(-1).size(), 1660);
    }
  }
}

// Rows committed to the write-ahead log only (the app was stopped before the
// log was written into the file) are read with the file's: the copy reads
// the pages of both.
TEST_F(SalvagePagesTest, RowsCommittedOnlyToTheLogAreCopied) {
  QList<SongPtr> early, late;
  for (qint64 id = 20000; id < 20100; ++id) early << libraryStory(id);
  for (qint64 id = 20100; id < 20140; ++id) late << libraryStory(id);
  QivDBUtil::addSongsList(early, -1);
  WLDBManager::resetShareInstance();  // the file holds the first stories
  const QString path = WLDBManager::databasePath();
  QivDBUtil::addSongsList(late, -4);  // the log holds the others
  const QString aside = path + ".stopped";
  ASSERT_TRUE(writeAll(aside, readAll(path)));
  ASSERT_TRUE(writeAll(aside + "-wal", readAll(path + "-wal")));
  ASSERT_FALSE(readAll(aside).contains(QStringLiteral("第20139个故事").toUtf8())) << "the file lacks the last stories";
  WLDBManager::resetShareInstance();

  const QString fresh = path + ".copy";
  const WLDBSalvage::Report report = WLDBSalvage::copyReadableRows(aside, fresh);
  EXPECT_TRUE(report.schemaRead);
  EXPECT_TRUE(report.losses.isEmpty()) << report.losses.join('\n').toStdString();
  SqlDatabase db(fresh);
  ASSERT_TRUE(db.openReadOnly());
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM SONG"), 140);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM FOLDERSONG WHERE folder_id = -4"), 40);
  EXPECT_EQ(scalarText(db, "SELECT description FROM SONG WHERE id = 20139"), libraryStory(20139)->text);
}

// A file cut inside a page (a copy or a write stopped part-way): the bytes
// before the cut are read, the missing ones are not invented. Cut at every
// offset of a table leaf and of an overflow page of a small store, against
// the rows an independent reader gets from the sound file: each row copied
// is one of them, as it was, and a row the cut leaves whole is kept.
TEST_P(SalvageCutTest, AFileCutInsideAPageGivesBackOnlyRowsItHolds) {
  // Only the bytes of the copies matter here, and they are many: they lie in
  // memory where the system has a folder there, which spares the salvage its
  // flushes to the disk (most of its time).
  const QString memory = QStringLiteral("/dev/shm");
  QTemporaryDir scratch((QFileInfo(memory).isWritable() ? memory : QDir::tempPath()) + "/wenlo-cut-XXXXXX");
  ASSERT_TRUE(scratch.isValid());
  const QString path = scratch.filePath("small.sqlite");
  {
    SqlDatabase db(path);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.executeStatements(
        "PRAGMA journal_mode = DELETE; PRAGMA page_size = 512; VACUUM;"
        "CREATE TABLE SONG (id BIGINT, type INTEGER, name TEXT, filesize INTEGER, age INTEGER, "
        "description TEXT, PRIMARY KEY(id));"));
    ASSERT_TRUE(db.beginTransaction());
    for (qint64 id = 1; id <= 160; ++id) {
      // Some descriptions run on to overflow pages.
      const QString text = QString(int(id % 7 == 0 ? 900 + id * 3 : 10 + id % 40), QChar(u'讲'));
      ASSERT_TRUE(db.executeUpdate("INSERT INTO SONG VALUES (?, 0, ?, ?, ?, ?)",
                                   {id * 1000 + 7, QStringLiteral("故事%1").arg(id), 1000000 + id, id % 9, text}));
    }
    ASSERT_TRUE(db.commit());
  }
  const QByteArray sound = readAll(path);
  const qint64 pageSize = be16(sound, 16);
  ASSERT_EQ(pageSize, kSmallPageSize);
  const QMap<QString, qint64> roots = tableRoots(path);
  TableRows original;
  {
    SqlDatabase db(path);
    ASSERT_TRUE(db.openReadOnly());
    original = rowsOf(db, {"SONG"});
  }
  const QList<StoredRow> stored = rowsOnPages(sound, roots);
  ASSERT_EQ(stored.size(), 160);
  // A leaf in the middle of the table, and an overflow page of a row on another leaf.
  qint64 leaf = stored[80].pages.first(), overflow = 0;
  for (const StoredRow& row : stored)
    if (row.pages.size() > 1 && row.pages.first() != leaf && row.pages.last() > row.pages.first()) overflow = row.pages.last();
  ASSERT_GT(overflow, 0);

  const QString damagedPath = path + ".cut", fresh = path + ".fresh";
  const CutPlace place = GetParam();
  const qint64 page = place.overflowPage ? overflow : leaf;
  const qint64 from = pageSize * place.part / kCutParts, to = pageSize * (place.part + 1) / kCutParts;
  for (qint64 offset = from; offset < to; ++offset) {
    SCOPED_TRACE(::testing::Message() << "cut at byte " << offset << " of page " << page);
    const qint64 cut = (page - 1) * pageSize + offset;
    ASSERT_TRUE(writeAll(damagedPath, sound.left(cut)));
    WLDBSalvage::copyReadableRows(damagedPath, fresh);
    SqlDatabase db(fresh);
    ASSERT_TRUE(db.openReadOnly());
    const QMap<qint64, QString> salvaged = rowsOf(db, {"SONG"}).value("SONG");
    db.close();
    for (auto it = salvaged.begin(); it != salvaged.end(); ++it)
      ASSERT_EQ(it.value(), original["SONG"].value(it.key(), "<no such row>")) << "row " << it.key();
    for (const StoredRow& row : stored) {
      const bool whole = std::all_of(row.pages.begin(), row.pages.end(), [&](qint64 n) { return n * pageSize <= cut; });
      if (whole) {
        ASSERT_TRUE(salvaged.contains(row.rowid)) << "row " << row.rowid << " lies before the cut";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SalvageCutTest, ::testing::ValuesIn([] {
      std::vector<CutPlace> places;
      for (bool overflowPage : {false, true})
        for (int part = 0; part < kCutParts; ++part) places.push_back({overflowPage, part});
      return places;
    }()),
    [](const ::testing::TestParamInfo<CutPlace>& info) {
      return std::string(info.param.overflowPage ? "OverflowPage" : "Leaf") + "Bytes" +
             std::to_string(info.param.part * kSmallPageSize / kCutParts) + "To" +
             std::to_string((info.param.part + 1) * kSmallPageSize / kCutParts - 1);
    });
