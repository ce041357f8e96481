#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

#include "ConfigLogCapture.h"
#include "DbTestSupport.h"
#include "StoreTestFiles.h"
#include "model/Chapter.h"
#include "model/FeedbackMessage.h"
#include "model/Scene.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

constexpr int kMessages = 400;

using StoreTestFiles::readAll;
using StoreTestFiles::story;

QString messageText(int n) { return QStringLiteral("第%1条留言：").arg(n) + QString(60, QChar(u'话')); }

QList<qint64> idsOf(const QList<SongPtr>& songs) {
  QList<qint64> out;
  for (const SongPtr& s : songs) out << s->sid;
  return out;
}

// A family's store: favourites, downloads with chapters, two scenes with
// their stories, recently played stories, a saved position and a long
// feedback chat (the chat spans many pages).
void fillStore() {
  for (int i = 0; i < 30; ++i) QivDBUtil::addSong(story(100 + i), -4);
  for (int i = 0; i < 20; ++i) QivDBUtil::addSong(story(200 + i), -1);
  SongPtr multi = story(300);
  multi->isMultichapter = true;
  multi->chapterNumber = "2";
  for (qint64 c : {3001, 3002}) {
    auto ch = std::make_shared<Chapter>();
    ch->sid = c;
    ch->audioId = "300";
    ch->songId = Chapter::chapterSongId("300", c);
    ch->name = QStringLiteral("第%1集").arg(c - 3000);
    ch->audioIndex = c - 3000;
    ch->isChapter = true;
    ch->basedSong = multi;
    multi->chapterSongs << ch;
  }
  QivDBUtil::addSong(multi, -1);
  QivDBUtil::addChapterList(multi->chapterSongs);
  for (const ChapterPtr& ch : multi->chapterSongs) QivDBUtil::insertAtFolderID(-7, ch->sid);
  QList<ScenePtr> scenes;
  for (const char* name : {"睡前", "起床"}) {
    auto sc = std::make_shared<Scene>();
    sc->sceneId = QStringLiteral("s%1").arg(scenes.size() + 1);
    sc->sceneName = QString::fromUtf8(name);
    scenes << sc;
  }
  QivDBUtil::addSceneList(scenes);
  for (int i = 0; i < 6; ++i) QivDBUtil::addSong(story(400 + i), QivDBUtil::SceneFolderId(i < 3 ? "s1" : "s2"));
  for (int i = 0; i < 5; ++i) QivDBUtil::addSong(story(110 + i), -3);
  QivDBUtil::savePlayProgressForSong(300, 2, 0.4f);
  for (int n = 1; n <= kMessages; ++n)
    QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId("g", n % 2, "u", QStringLiteral("r%1").arg(n),
                                                               messageText(n), QStringLiteral("t%1").arg(n)));
}

// Everything the user owns apart from the chat, as the app reads it.
QStringList ownedThings() {
  QStringList out;
  auto list = [](const QList<qint64>& ids) {
    QStringList s;
    for (qint64 id : ids) s << QString::number(id);
    return s.join(',');
  };
  out << "favourites " + list(idsOf(QivDBUtil::getSongList(-4)));
  out << "downloaded " + list(idsOf(QivDBUtil::getSongList(-1)));
  out << "recent " + list(idsOf(QivDBUtil::getSongList(-3)));
  QList<qint64> chapters;
  for (const ChapterPtr& c : QivDBUtil::getChapterList(-7, story(300))) chapters << c->sid;
  out << "downloaded chapters " + list(chapters);
  for (const ScenePtr& sc : QivDBUtil::getScenesArray())
    out << "scene " + sc->sceneId + " " + sc->sceneName + " " +
               list(idsOf(QivDBUtil::getSongList(QivDBUtil::SceneFolderId(sc->sceneId))));
  if (SongPlayProgressPtr p = QivDBUtil::getPlayProgressForSong(300))
    out << QStringLiteral("position %1 %2").arg(p->chapterIndex).arg(p->progress);
  if (SongPtr s = QivDBUtil::getSong(205)) out << "story 205 " + s->name + " " + s->downUrl;
  return out;
}

struct PageInfo {
  qint64 number = 0;
  int cells = 0;
  int size = 0;
};

// A leaf page in the middle of the chat table's tree.
PageInfo middleLeafOf(const QString& table) {
  SqlDatabase db(WLDBManager::databasePath());
  PageInfo page;
  if (!db.openReadOnly()) return page;
  QList<QPair<qint64, int>> leaves;
  {
    SqlResultSet rs = db.executeQuery("SELECT pageno, ncell, pgsize FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                                      "ORDER BY path",
                                      {table});
    while (rs.next()) {
      leaves.append({rs.longLongIntForColumnIndex(0), rs.intForColumnIndex(1)});
      page.size = rs.intForColumnIndex(2);
    }
  }
  if (leaves.size() < 3) return page;
  page.number = leaves[leaves.size() / 2].first;
  page.cells = leaves[leaves.size() / 2].second;
  return page;
}

}  // namespace

class SalvageTest : public DbTest {};

TEST_F(SalvageTest, OneDamagedChatPageCostsOnlyTheMessagesOnIt) {
  fillStore();
  const QStringList owned = ownedThings();
  ASSERT_EQ(owned.size(), 8);
  ASSERT_EQ(QivDBUtil::getMessageArray().size(), kMessages);
  WLDBManager::resetShareInstance();  // closing writes the log into the file

  const PageInfo page = middleLeafOf("GUESTBOOK");
  ASSERT_GT(page.number, 1) << "the chat spans several pages";
  ASSERT_GT(page.cells, 0);
  {
    QFile f(WLDBManager::databasePath());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page.number - 1) * page.size));
    f.write(QByteArray(page.size, char(0xA5)));
  }

  // The next start opens the file as it is: nothing the family owns is gone.
  Clock::setNow(QDateTime(QDate(2026, 5, 7), QTime(8, 9, 10)));
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_TRUE(m->movedAsidePath().isEmpty());
  EXPECT_EQ(ownedThings(), owned);
  EXPECT_FALSE(QFile::exists(WLDBManager::checkMarkerPath()));

  // Reading the chat runs into the damaged page, which marks the file.
  QivDBUtil::getMessageArray();
  EXPECT_TRUE(QFile::exists(WLDBManager::checkMarkerPath()));

  // The start after that salvages it.
  WLDBManager::resetShareInstance();
  const QByteArray damaged = readAll(WLDBManager::databasePath());
  ConfigLogCapture log;
  m = WLDBManager::shareInstance();
  const QString aside = m->movedAsidePath();
  EXPECT_TRUE(aside.endsWith("WenloSong.db.damaged-20260507-080910")) << aside.toStdString();
  EXPECT_EQ(readAll(aside), damaged) << "the damaged file is kept as it was";
  EXPECT_FALSE(QFile::exists(WLDBManager::checkMarkerPath()));
  EXPECT_EQ(ownedThings(), owned);

  // Every message off the damaged page is back, in order and whole.
  const QList<FeedbackMessagePtr> messages = QivDBUtil::getMessageArray();
  EXPECT_EQ(messages.size(), kMessages - page.cells);
  QSet<int> present;
  for (const FeedbackMessagePtr& msg : messages) {
    const int n = msg->replyid.mid(1).toInt();
    present.insert(n);
    EXPECT_EQ(msg->context, messageText(n));
    EXPECT_EQ(msg->createTime, QStringLiteral("t%1").arg(n));
  }
  int firstLost = 0, lastLost = 0;
  for (int n = 1; n <= kMessages; ++n) {
    if (present.contains(n)) continue;
    if (!firstLost) firstLost = n;
    lastLost = n;
  }
  EXPECT_EQ(lastLost - firstLost + 1, page.cells) << "one run of messages is lost";
  EXPECT_TRUE(log.contains(QStringLiteral("salvage: GUESTBOOK: no rows numbered %1 to %2").arg(firstLost).arg(lastLost)))
      << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("GUESTBOOK %1").arg(kMessages - page.cells)));
  EXPECT_EQ(scalarText(*m->getDatabase(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar(*m->getDatabase(), "SELECT version FROM DBCONFIG"), 5);
  EXPECT_TRUE(WLDBManager::checkIfDBVersionIsNewest());

  // New messages go on after the old ones, and the next start is a plain one.
  QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId("g", 1, "u", "new", "新的留言", "t"));
  WLDBManager::resetShareInstance();
  EXPECT_TRUE(WLDBManager::shareInstance()->movedAsidePath().isEmpty());
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), kMessages - page.cells + 1);
  EXPECT_EQ(QivDBUtil::getMessageArray().last()->context, "新的留言");
}

TEST_F(SalvageTest, AMarkedFileThatPassesTheCheckIsKeptAsItIs) {
  fillStore();
  const QStringList owned = ownedThings();
  WLDBManager::resetShareInstance();
  QFile mark(WLDBManager::checkMarkerPath());
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.close();
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_TRUE(m->movedAsidePath().isEmpty());
  EXPECT_FALSE(QFile::exists(WLDBManager::checkMarkerPath()));
  EXPECT_EQ(ownedThings(), owned);
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), kMessages);
}

namespace {

constexpr int kFolders = 400;
constexpr qint64 kFirstFolder = 1000;

// A store whose folder table spans many pages, closed.
void fillFolders() {
  SqlDatabase* db = WLDBManager::shareInstance()->getDatabase();
  ASSERT_TRUE(db->beginTransaction());
  for (int i = 0; i < kFolders; ++i)
    ASSERT_TRUE(db->executeUpdate("INSERT INTO FOLDER (folder_id, folder_name) VALUES (?, ?)",
                                  {kFirstFolder + i, QStringLiteral("文件夹%1").arg(i) + QString(60, QChar(u'夹'))}));
  ASSERT_TRUE(db->commit());
  QivDBUtil::addSong(story(100), -4);
  WLDBManager::resetShareInstance();
}

// Damages the folder tree the way that once sent the salvage round in
// circles: the last row of one leaf carries a row number below every row
// before it (the tree hands it out of order) and the next leaf is garbage.
// Answers the number of rows on the garbage leaf.
int damageFolderTreeOutOfOrder() {
  SqlDatabase db(WLDBManager::databasePath());
  if (!db.openReadOnly()) return -1;
  QList<QPair<qint64, int>> leaves;
  int pageSize = 0;
  {
    SqlResultSet rs = db.executeQuery(
        "SELECT pageno, ncell, pgsize FROM dbstat WHERE name = 'FOLDER' AND pagetype = 'leaf' ORDER BY path");
    while (rs.next()) {
      leaves.append({rs.longLongIntForColumnIndex(0), rs.intForColumnIndex(1)});
      pageSize = rs.intForColumnIndex(2);
    }
  }
  db.close();
  if (leaves.size() < 6) return -1;
  const qint64 a = leaves[leaves.size() / 2].first;
  const auto b = leaves[leaves.size() / 2 + 1];
  QFile f(WLDBManager::databasePath());
  if (!f.open(QIODevice::ReadWrite)) return -1;
  f.seek((a - 1) * pageSize);
  QByteArray page = f.read(pageSize);
  auto be16 = [&page](int at) { return (int(quint8(page[at])) << 8) | int(quint8(page[at + 1])); };
  const int cells = be16(3);
  int at = be16(8 + 2 * (cells - 1));
  while (quint8(page[at]) & 0x80) ++at;  // the payload's length
  ++at;
  // The row number, 1000 and up: two bytes of varint. 900 is no row at all.
  if ((quint8(page[at]) & 0x80) == 0) return -1;
  page[at] = char(0x80 | (900 >> 7));
  page[at + 1] = char(900 & 0x7f);
  f.seek((a - 1) * pageSize);
  f.write(page);
  f.seek((b.first - 1) * pageSize);
  f.write(QByteArray(pageSize, char(0xA5)));
  f.close();
  QFile mark(WLDBManager::checkMarkerPath());  // as a connection that met the damage leaves it
  mark.open(QIODevice::WriteOnly);
  return b.second;
}

// The folders of the sample that are in the store.
QList<qint64> foldersPresent(SqlDatabase& db) {
  QList<qint64> ids;
  SqlResultSet rs = db.executeQuery("SELECT folder_id FROM FOLDER WHERE folder_id >= ? ORDER BY folder_id",
                                    {kFirstFolder});
  while (rs.next()) ids << rs.longLongIntForColumnIndex(0);
  return ids;
}

// Opens the store on a worker with a deadline: a salvage that goes round
// in circles fails the test instead of hanging it.
void openWithin(int seconds) {
  auto opened = std::async(std::launch::async, [] { WLDBManager::shareInstance(); });
  if (opened.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "opening the damaged store took longer than " << seconds << " s";
    fflush(stdout);
    std::_Exit(1);
  }
}

}  // namespace

TEST_F(SalvageTest, RowsHandedOutOfOrderNeverSendTheSalvageRoundInCircles) {
  fillFolders();
  const int garbageRows = damageFolderTreeOutOfOrder();
  ASSERT_GT(garbageRows, 0);
  QElapsedTimer t;
  t.start();
  openWithin(30);
  EXPECT_LT(t.elapsed(), 5000);
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_FALSE(m->movedAsidePath().isEmpty());
  SqlDatabase& db = *m->getDatabase();
  EXPECT_EQ(scalarText(db, "PRAGMA integrity_check"), "ok");
  // Every folder off the two damaged pages is there, the seeded ones too.
  const QList<qint64> present = foldersPresent(db);
  EXPECT_GE(present.size(), kFolders - garbageRows - 1);
  EXPECT_LT(present.size(), kFolders);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM FOLDER WHERE folder_id BETWEEN -4 AND 0"), 5);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM FOLDER WHERE folder_id = 900"), 0) << "no row from nowhere";
  EXPECT_EQ(idsOf(QivDBUtil::getSongList(-4)), QList<qint64>{100});
}

TEST_F(SalvageTest, ASalvageStoppedByAKillIsTakenUpAgainFromTheFileKeptAside) {
  fillFolders();
  ASSERT_GT(damageFolderTreeOutOfOrder(), 0);
  // What a kill in the middle of the copy leaves: the damaged file moved
  // aside (and named in the salvage marker), an unfinished copy in its place.
  const QString path = WLDBManager::databasePath();
  const QString aside = path + ".damaged-20260101-000000";
  ASSERT_TRUE(QFile::rename(path, aside));
  {
    QFile mark(WLDBManager::salvageMarkerPath());
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write(aside.toUtf8());
  }
  {
    SqlDatabase half(path);
    ASSERT_TRUE(half.open());
    ASSERT_TRUE(half.executeStatements("CREATE TABLE SCENE (scene_id TEXT);"));
  }
  openWithin(30);
  WLDBManager* m = WLDBManager::shareInstance();
  EXPECT_EQ(m->movedAsidePath(), aside);
  EXPECT_FALSE(QFile::exists(WLDBManager::salvageMarkerPath()));
  EXPECT_FALSE(QFile::exists(WLDBManager::checkMarkerPath()));
  EXPECT_TRUE(QFile::exists(aside)) << "the damaged file stays kept";
  SqlDatabase& db = *m->getDatabase();
  EXPECT_GT(foldersPresent(db).size(), kFolders / 2);
  EXPECT_EQ(idsOf(QivDBUtil::getSongList(-4)), QList<qint64>{100});

  // A kill before the file was moved leaves it in place: a plain start.
  WLDBManager::resetShareInstance();
  {
    QFile mark(WLDBManager::salvageMarkerPath());
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write((path + ".damaged-20260202-000000").toUtf8());
  }
  EXPECT_TRUE(WLDBManager::shareInstance()->movedAsidePath().isEmpty());
  EXPECT_FALSE(QFile::exists(WLDBManager::salvageMarkerPath()));
  EXPECT_EQ(idsOf(QivDBUtil::getSongList(-4)), QList<qint64>{100});
}
