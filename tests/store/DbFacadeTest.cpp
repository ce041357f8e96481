/*
 * Drives the store through the static calls of QivDBUtil and checks the outcome by reading back,
 * by SQL on the shared connection and by looking at files on disk. Small builders make stories and
 * chapters whose fields derive from their ids, so a record can be told by its number. A folder id
 * selects the list: -1 the downloads, -3 recently played, -4 the favourites, -7 the downloaded
 * chapters, and a hash of the scene id for a scene. FacadeTest fixes the clock, because the time
 * of a link decides its place in a list. Log captures must be alive before the calls they watch.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <atomic>
#include <thread>
#include <vector>

#include "ConfigLogCapture.h"
#include "DbTestSupport.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"
#include "store/SqlChapterDao.h"
#include "store/SqlFolderDao.h"
#include "store/SqlSongDao.h"
#include "store/WLDBManager.h"

namespace {

SongPtr story(qint64 id, const QString& name = QString(), const QString& taxonomy = QString()) {
  auto s = std::make_shared<Song>();
  s->sid = id;
  s->songId = QString::number(id);
  // isNull() and not isEmpty(): a caller that passes "" gets a story with an empty name, while
  // leaving the argument out gives a generated one.
  s->name = name.isNull() ? QStringLiteral("故事%1").arg(id) : name;
  s->taxonomy = taxonomy;
  s->faceUrl = QStringLiteral("http://covers/%1.jpg").arg(id);
  return s;
}

ChapterPtr chapter(const SongPtr& parent, qint64 id, qint64 index) {
  auto c = std::make_shared<Chapter>();
  c->sid = id;
  c->audioId = parent->songId;
  // The chapter's own songId joins both numbers, as "40_401" for chapter 401 of story 40, while
  // audioId holds the parent's id alone.
  c->songId = Chapter::chapterSongId(parent->songId, id);
  c->name = QStringLiteral("第%1集").arg(index);
  c->audioIndex = index;
  c->isChapter = true;
  // A weak reference, since the story already holds its chapters and two strong ones would keep
  // both alive for good. The parent must therefore outlive any use of basedSong.
  c->basedSong = parent;
  return c;
}

// Chapters are numbered from 1 in the order given: multiStory(10, {101, 102}) has chapterNumber
// "2" and chapters 10_101 and 10_102 with index 1 and 2. An empty list still gives a story marked
// as multi-chapter.
SongPtr multiStory(qint64 id, QList<qint64> chapterIds) {
  SongPtr s = story(id);
  s->isMultichapter = true;
  s->chapterNumber = QString::number(chapterIds.size());
  qint64 index = 1;
  for (qint64 c : chapterIds) s->chapterSongs.append(chapter(s, c, index++));
  return s;
}

QList<qint64> ids(const QList<SongPtr>& list) {
  QList<qint64> out;
  for (const auto& s : list) out << s->sid;
  return out;
}

QList<qint64> chapterIds(const QList<ChapterPtr>& list) {
  QList<qint64> out;
  for (const auto& c : list) out << c->sid;
  return out;
}

// Collects "Err" lines of the store's log while alive.
class ErrorLog {
 public:
  ErrorLog() {
    instance() = this;
    previous_ = qInstallMessageHandler(&ErrorLog::handler);
  }
  // The former handler goes back in first; clearing the pointer before that would leave handler()
  // installed with nothing to forward to.
  ~ErrorLog() {
    qInstallMessageHandler(previous_);
    instance() = nullptr;
  }
  QStringList lines() {
    QMutexLocker l(&mutex_);
    return lines_;
  }

 private:
  static ErrorLog*& instance() {
    static ErrorLog* i = nullptr;
    return i;
  }
  // Only lines starting with "Err " are kept, but every line is passed on. The lock ends with the
  // first block, so forwarding runs without it.
  static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (ErrorLog* self = instance(); self && msg.startsWith(QLatin1String("Err "))) {
      QMutexLocker l(&self->mutex_);
      self->lines_ << msg;
    }
    if (instance() && instance()->previous_) instance()->previous_(type, ctx, msg);
  }
  QtMessageHandler previous_ = nullptr;
  QMutex mutex_;
  QStringList lines_;
};

// db is the connection that the store itself uses, so raw statements see the rows the facade
// wrote, and a trigger created here acts on the facade's writes.
class FacadeTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A fixed start in whole seconds: add_time is stored in seconds, while Clock::advance counts
    // milliseconds.
    Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
    db = WLDBManager::shareInstance()->getDatabase();
  }
  qint64 folderCount(qint64 folderId) {
    FolderPtr f = SqlFolderDao().selectFolder(folderId);
    // -999 tells a folder without a FOLDER row from one whose count is 0.
    return f ? f->folderCount : -999;
  }
  qint64 addTime(qint64 folderId, qint64 id) {
    return scalar(*db, QStringLiteral("SELECT add_time FROM FOLDERSONG WHERE folder_id = %1 AND id = %2").arg(folderId).arg(id));
  }
  void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // Makes every insert of the given story id fail inside SQLite.
  void failInsertsOf(const QString& table, qint64 id) {
    // ABORT undoes only the refused statement and leaves an open transaction as it is, so rows
    // written earlier in it vanish only if the store rolls back itself. The text is built with
    // arg() because SQLite takes no bound parameters inside a trigger.
    ASSERT_TRUE(db->executeUpdate(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 WHEN NEW.id = %2 "
                                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                      .arg(table)
                                      .arg(id)));
  }
  SqlDatabase* db = nullptr;
};

}  // namespace

TEST(SceneFolderId, IsFnv1a64OfTheUtf8BytesAndNeverChanges) {
  // Stored links are keyed by these values: they must stay exactly so.
  EXPECT_EQ(QivDBUtil::SceneFolderId(""), -3750763034362895579LL);
  // The hash is unsigned but folder ids are signed, so values from 2^63 up turn negative: "a"
  // hashes to 12638187200555641996, which less 2^64 is -5808556873153909620.
  EXPECT_EQ(QivDBUtil::SceneFolderId("a"), -5808556873153909620LL);
  EXPECT_EQ(QivDBUtil::SceneFolderId("foobar"), -8821353812377114648LL);
  EXPECT_EQ(QivDBUtil::SceneFolderId("scene_12"), 2798107208539751335LL);
  EXPECT_EQ(QivDBUtil::SceneFolderId("睡前故事"), -8650098477907816390LL);
  EXPECT_NE(QivDBUtil::SceneFolderId("scene_1"), QivDBUtil::SceneFolderId("scene_2"));
}

// Both questions depend on the class of the record. A Chapter is never multi-chapter, whatever its
// flag says, and a Song never counts as a chapter. A null pointer is answered with false.
TEST(QivSongUtil, TellsChaptersAndMultiChapterStoriesByKind) {
  SongPtr multi = multiStory(5, {51});
  SongPtr plain = story(6);
  ChapterPtr c = multi->chapterSongs.first();
  c->isMultichapter = true;  // the flag of a chapter never counts
  EXPECT_TRUE(QivSongUtil::isSongMultichapter(multi));
  EXPECT_FALSE(QivSongUtil::isSongMultichapter(plain));
  EXPECT_FALSE(QivSongUtil::isSongMultichapter(c));
  EXPECT_FALSE(QivSongUtil::isSongMultichapter(nullptr));
  EXPECT_TRUE(QivSongUtil::isSongAnChapter(c));
  plain->isChapter = true;  // a story marked as chapter is still a story record
  EXPECT_FALSE(QivSongUtil::isSongAnChapter(plain));
}

TEST_F(FacadeTest, PuttingAStoryIntoFavouritesStoresLinksAndCountsOnce) {
  SongPtr s = multiStory(10, {101, 102});
  // For the favourites one call does three things: it stores the story with its chapters, links it
  // to the folder and raises the folder's count.
  QivDBUtil::addSong(s, -4);
  EXPECT_TRUE(QivDBUtil::hasSongId(10));
  EXPECT_TRUE(QivDBUtil::isSong(10, -4));
  EXPECT_EQ(folderCount(-4), 1);
  EXPECT_EQ(chapterIds(QivDBUtil::getChapterListWithSong(s)), QList<qint64>({101, 102}));
  EXPECT_EQ(addTime(-4, 10), 1700000000);

  Clock::advance(5000);
  // The link exists already, so only its time moves, 5000 ms later and thus 5 seconds. The story
  // becomes the newest in the list without being counted twice.
  QivDBUtil::addSong(s, -4);
  EXPECT_EQ(folderCount(-4), 1);
  EXPECT_EQ(addTime(-4, 10), 1700000005);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM FOLDERSONG WHERE folder_id = -4"), 1);

  // Recently played links without storing or counting anything.
  SongPtr unknown = story(20);
  // The link alone does not make the story visible: a list shows only links whose story is stored.
  // The call without a folder below stores it, and the older link then yields it.
  QivDBUtil::addSong(unknown, -3);
  EXPECT_TRUE(QivDBUtil::isSong(20, -3));
  EXPECT_TRUE(QivDBUtil::getSongList(-3).isEmpty());
  EXPECT_EQ(folderCount(-3), 0);
  QivDBUtil::addSong(unknown);
  EXPECT_EQ(ids(QivDBUtil::getSongList(-3)), QList<qint64>({20}));

  // The downloads store their chapters themselves.
  SongPtr downloaded = multiStory(30, {301});
  QivDBUtil::addSong(downloaded, -1);
  EXPECT_TRUE(QivDBUtil::isSong(30, -1));
  EXPECT_TRUE(QivDBUtil::getChapterListWithSong(downloaded).isEmpty());
}

TEST_F(FacadeTest, NewRowIsToldByItsExistenceNotByItsRowNumber) {
  // The first row of an empty table has row number 1: a story with id 1
  // used to be taken for an existing row and lost its chapters.
  SongPtr s = multiStory(1, {11, 12});
  QivDBUtil::addSong(s);
  EXPECT_EQ(chapterIds(QivDBUtil::getChapterListWithSong(s)), QList<qint64>({11, 12}));
  // A stored story keeps its chapters when stored again.
  s->chapterSongs.append(chapter(s, 13, 3));
  // Chapters are written along with a new story row only, so 13 is left out. addChapterList() is
  // the call that writes chapters whether or not the story has a row.
  QivDBUtil::addSong(s);
  EXPECT_EQ(chapterIds(QivDBUtil::getChapterListWithSong(s)), QList<qint64>({11, 12}));
}

TEST_F(FacadeTest, StoringAgainUpdatesEverythingButTheCoverAndRepairsTheId) {
  SongPtr s = story(0);
  s->songId = "123";
  s->faceUrl = "http://a.jpg";
  s->text = "first";
  s->md5hash = "null";
  QivDBUtil::addSong(s);
  // The id is taken from the songId text and written back into the caller's object, not just into
  // the row.
  EXPECT_EQ(s->sid, 123);
  SongPtr again = story(123);
  again->faceUrl = "http://b.jpg";
  again->text = "second";
  again->name = "新名字";
  again->filesizeLabel = "";
  QivDBUtil::addSong(again);
  SongPtr read = QivDBUtil::getSong(123);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->faceUrl, "http://a.jpg");
  EXPECT_EQ(read->text, "second");
  EXPECT_EQ(read->name, "新名字");
  EXPECT_EQ(read->songId, "123");
  // Neither the text "null" nor an empty text is handed out: both fields read back as null
  // strings.
  EXPECT_TRUE(read->md5hash.isNull());
  EXPECT_TRUE(read->filesizeLabel.isNull());
  EXPECT_FALSE(QivDBUtil::getSong(999));

  // A row without index letter gets it from its name.
  ASSERT_TRUE(db->executeUpdate("INSERT INTO SONG (id, type, name) VALUES (7, 0, '小白兔')"));
  // The raw insert sets no letter, so it is worked out while reading, from the first character,
  // which is read "xiao".
  EXPECT_EQ(QivDBUtil::getSong(7)->nameIndex, "X");
}

TEST_F(FacadeTest, ListsSortPageAndCount) {
  // The links are inserted by SQL to choose their times freely; addSong() would take them from the
  // clock. By time the order is 1, 3, 2: recently played turns it round to show the newest first,
  // while folders -2 and 0 keep it.
  for (auto [id, t] : {std::pair{1, 100}, {2, 300}, {3, 200}}) {
    QivDBUtil::addSong(story(id));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (?, ?, 1, ?)", {-3, id, t}));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (?, ?, 1, ?)", {-2, id, t}));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (?, ?, 1, ?)", {0, id, t}));
  }
  EXPECT_EQ(ids(QivDBUtil::getSongList(-3)), QList<qint64>({2, 3, 1}));
  EXPECT_EQ(ids(QivDBUtil::getSongList(-2)), QList<qint64>({1, 3, 2}));
  EXPECT_EQ(ids(QivDBUtil::getSongList(0)), QList<qint64>({1, 3, 2}));
  EXPECT_EQ(QivDBUtil::getSongList(-3).first()->addtime, 300);

  // A chapter stored as a story is neither listed nor counted.
  SongPtr asChapter = story(4);
  asChapter->isChapter = true;
  QivDBUtil::addSong(asChapter);
  QivDBUtil::insertAtFolderID(-3, 4);
  // There are four links now, but the count follows the same rule as the list, so the two agree.
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-3), 3);

  // 45 stories in recently played: page 2 of 20 is the 21st to the 40th newest.
  for (int i = 100; i < 145; ++i) {
    QivDBUtil::addSong(story(i));
    ASSERT_TRUE(db->executeUpdate("INSERT INTO FOLDERSONG (folder_id, id, type, add_time) VALUES (-4, ?, 1, ?)", {i, 5000 + i}));
  }
  // Pages count from 1 and run from the newest down. The ids are 100 to 144 with rising times, so
  // page 1 holds 144 to 125, page 2 holds 124 to 105 and page 3 the last five.
  QList<qint64> page2 = ids(QivDBUtil::getSongList(-4, 2, 20));
  ASSERT_EQ(page2.size(), 20);
  EXPECT_EQ(page2.first(), 124);
  EXPECT_EQ(page2.last(), 105);
  EXPECT_EQ(ids(QivDBUtil::getSongList(-4, 50)).size(), 45);
  EXPECT_EQ(QivDBUtil::getSongList(-4, 3, 20).size(), 5);
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-4), 45);
}

TEST_F(FacadeTest, CategoriesMatchWholeNames) {
  const QStringList taxonomies = {"童话,寓言", "寓言", "童话故事", "100%_好听", "100x_好听", QString()};
  for (int i = 0; i < taxonomies.size(); ++i) {
    QivDBUtil::addSong(story(i + 1, "", taxonomies[i]), -1);
    Clock::advance(1000);  // later stories are newer
  }
  // This story is a favourite and not a download, so its category must not turn up below.
  QivDBUtil::addSong(story(7, "", "不在下载里"), -4);
  const QStringList names = SqlSongDao().resultSongCategoriesArray();
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
            QSet<QString>({"童话", "寓言", "童话故事", "100%_好听", "100x_好听"}));

  struct Case { QString name; QList<qint64> ids; };
  // The taxonomy is a comma-separated list and a name must equal one whole part: "童话" finds story
  // 1 but not "童话故事". The percent sign and underscore count as plain characters; as SQL wildcards
  // "100%_好听" would also find story 5 and "%" all of them.
  const Case cases[] = {{"寓言", {1, 2}}, {"童话", {1}}, {"故事", {}}, {"100%_好听", {4}}, {"100%", {}}, {"%", {}}};
  for (const Case& c : cases) {
    QList<qint64> got = ids(QivDBUtil::getSongList(-1, c.name));
    // Sorted because only membership matters here; the order by time is covered elsewhere.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.ids) << c.name.toStdString();
  }

  const QList<QVariantMap> cats = QivDBUtil::getSongCategories();
  EXPECT_EQ(cats.size(), 5);
  for (const QVariantMap& m : cats) {
    // The count is a fixed text and not the number of stories: "寓言" belongs to two and still reads
    // "0".
    EXPECT_EQ(m.value("cat_count").toString(), "0");
    if (m.value("cat_name") == "童话故事") {
      EXPECT_EQ(m.value("cat_icon_url").toString(), "http://covers/3.jpg");
    }
  }
  // A stored cover wins over the address; no icon at all leaves only the name.
  touch(QivFileUtil::imagePathAtSong("2"));
  SongPtr bare = story(8, "", "无图");
  bare->faceUrl = QString();
  QivDBUtil::addSong(bare, -1);
  for (const QVariantMap& m : QivDBUtil::getSongCategories()) {
    if (m.value("cat_name") == "寓言") {
      EXPECT_EQ(m.value("cat_icon_url").toString(), QUrl::fromLocalFile(QivFileUtil::imagePathAtSong("2")).toString());
    }
    if (m.value("cat_name") == "无图") {
      // Without an icon cat_count is left out as well, so a reader of these maps cannot rely on
      // that key.
      EXPECT_EQ(m.keys(), QStringList({"cat_name"}));
    }
  }
}

TEST_F(FacadeTest, ChaptersComeBackInIndexOrderAndDownloadedOnesAreCounted) {
  SongPtr s = multiStory(40, {});
  // Given as 3, 1, 2 so that the sorted result below can come only from the index, not from the
  // order of insertion.
  s->chapterSongs = {chapter(s, 403, 3), chapter(s, 401, 1), chapter(s, 402, 2)};
  s->chapterSongs[0]->md5hash = "abc";
  // The result counts rows written, whether inserted or updated, unlike addSongsList(), which
  // leaves updated ones out.
  EXPECT_EQ(QivDBUtil::addChapterList(s->chapterSongs), 3);
  EXPECT_EQ(QivDBUtil::addChapterList(s->chapterSongs), 3);  // the second time updates them all
  const QList<ChapterPtr> read = QivDBUtil::getChapterListWithSong(s);
  EXPECT_EQ(chapterIds(read), QList<qint64>({401, 402, 403}));
  EXPECT_EQ(read[2]->md5hash, "abc");
  EXPECT_EQ(read[0]->songId, "40_401");
  EXPECT_TRUE(read[0]->isChapter);
  // The chapters point at the very story object passed in, not at a copy read from the database.
  EXPECT_EQ(read[0]->basedSong.lock(), s);

  QivDBUtil::insertAtFolderID(-7, 403);
  QivDBUtil::insertAtFolderID(-7, 401);
  QivDBUtil::addSong(story(403), -1);  // story 403 shares the number, not the folder
  // Chapter ids and story ids are separate number ranges that may overlap, so only the folder
  // tells which kind a link means. Chapter 402 has no link in -7 and is missing from this list and
  // from the count.
  EXPECT_EQ(chapterIds(QivDBUtil::getChapterList(-7, s)), QList<qint64>({401, 403}));
  EXPECT_EQ(QivDBUtil::numOfChaptersDownloadedForSong(s), 2);

  // A chapter without its story's id is kept under -1; one without id is skipped.
  auto orphan = std::make_shared<Chapter>();
  orphan->sid = 900;
  orphan->audioIndex = 1;
  auto noId = std::make_shared<Chapter>();
  // Counts the orphan alone, so the result can be smaller than the list handed in.
  EXPECT_EQ(QivDBUtil::addChapterList({orphan, noId}), 1);
  SongPtr minusOne = story(-1);
  EXPECT_EQ(QivDBUtil::getChapterListWithSong(minusOne).first()->audioId, "-1");
}

TEST_F(FacadeTest, PlayPositionsKeepOneRowPerStory) {
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(42));
  QivDBUtil::savePlayProgressForSong(42, 2, 10.5f);
  QivDBUtil::savePlayProgressForSong(42, 3, 7.25f);
  QivDBUtil::savePlayProgressForSong(43, 1, 0.0f);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM SONGPLAYPROGRESS WHERE audio_id = 42"), 1);
  SongPlayProgressPtr p = QivDBUtil::getPlayProgressForSong(42);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->audioId, 42);
  EXPECT_EQ(p->chapterIndex, 3);
  EXPECT_FLOAT_EQ(p->progress, 7.25f);
  QivDBUtil::cleanPlayProgressForSong(42);
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(42));
  // A saved position of 0 is still a saved position; only a story without a row gives a null
  // pointer. Clearing 42 leaves the other story's row alone.
  EXPECT_TRUE(QivDBUtil::getPlayProgressForSong(43));
}

TEST_F(FacadeTest, ScenesAndFeedbackMessages) {
  auto a = std::make_shared<Scene>();
  a->sceneId = "s1";
  a->sceneName = "睡前";
  a->isLocal = true;  // only the scene transaction marks a scene as stored
  auto b = std::make_shared<Scene>();
  b->sceneId = "s2";
  b->sceneName = "起床";
  QivDBUtil::addSceneList({a, b});
  // On the first insert the flag of the object is ignored and stored as false, although a carries
  // true.
  EXPECT_FALSE(QivDBUtil::getScene("s1")->isLocal);
  a->sceneName = "晚安";
  a->isCustomScene = true;
  // The scene is found again by its sceneId, so this is an update and the list stays at two. The
  // object still carries isLocal from above, and this time the flag is written.
  QivDBUtil::addScene(a);
  QList<ScenePtr> scenes = QivDBUtil::getScenesArray();
  ASSERT_EQ(scenes.size(), 2);
  EXPECT_EQ(scenes[0]->sceneName, "晚安");
  EXPECT_TRUE(scenes[0]->isCustomScene);
  EXPECT_TRUE(scenes[0]->isLocal);  // an update writes the flag as it is
  EXPECT_TRUE(QivDBUtil::isScene(b));

  const qint64 k = QivDBUtil::SceneFolderId("s1");
  QivDBUtil::addSong(story(1), k);
  // The scene's links go with it, found through the hashed folder id, but the stories stay stored
  // because other lists may hold them.
  QivDBUtil::removeScene(a);
  EXPECT_FALSE(QivDBUtil::isScene(a));
  EXPECT_FALSE(QivDBUtil::isSong(1, k));
  EXPECT_TRUE(QivDBUtil::hasSongId(1));

  QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId("g", 1, "u", "r1", "第一条", "t1"));
  QivDBUtil::addMessage(FeedbackMessage::initWithGuestBookId("g", 0, "u", "r2", "第二条", "t2"));
  const QList<FeedbackMessagePtr> msgs = QivDBUtil::getMessageArray();
  ASSERT_EQ(msgs.size(), 2);
  EXPECT_EQ(msgs[0]->context, "第一条");
  EXPECT_EQ(msgs[0]->inOrOut, 1);
  EXPECT_EQ(msgs[1]->inOrOut, 0);
  EXPECT_EQ(msgs[1]->createTime, "t2");
  EXPECT_TRUE(QivDBUtil::hasMessage(msgs[1]));
  EXPECT_FALSE(QivDBUtil::hasMessage(FeedbackMessage::initWithGuestBookId("g", 1, "u", "r3", "", "")));
}

TEST_F(FacadeTest, SceneTransactionStoresPositionsAndMarksTheScene) {
  auto scene = std::make_shared<Scene>();
  scene->sceneId = "bed";
  QivDBUtil::addScene(scene);
  const qint64 k = QivDBUtil::SceneFolderId("bed");
  // Despite its name the call has done its work when it returns, as the checks follow at once. The
  // links get their position in the list as add_time, 0, 1 and 2, in place of the clock's time.
  QivDBUtil::addSongListAsync({story(1), multiStory(2, {21, 22}), story(3)}, scene);
  EXPECT_EQ(addTime(k, 1), 0);
  EXPECT_EQ(addTime(k, 2), 1);
  EXPECT_EQ(addTime(k, 3), 2);
  EXPECT_TRUE(scene->isLocal);
  EXPECT_TRUE(QivDBUtil::getScene("bed")->isLocal);
  EXPECT_EQ(QivDBUtil::getChapterListWithSong(story(2)).size(), 2);

  // A link that exists keeps its number, and counting starts at 0 again for the new ones: story 2
  // stays at 1, and story 4 gets 0 although it is second in the list.
  QivDBUtil::addSongListAsync({story(2), story(4)}, scene);
  EXPECT_EQ(addTime(k, 2), 1);
  EXPECT_EQ(addTime(k, 4), 0);
  // The scene's own list sorts before the stories the user adds later.
  QivDBUtil::addSong(story(5), k);
  // A story added singly takes the clock's time, here 1700000000. In the ascending order of a
  // scene that lies behind any position number.
  EXPECT_EQ(ids(QivDBUtil::getSongList(k)).last(), 5);
}

TEST_F(FacadeTest, BulkWritesAreAllOrNothing) {
  EXPECT_EQ(QivDBUtil::addSongsList({story(1), story(2)}), 2);
  EXPECT_EQ(QivDBUtil::addSongsList({story(2), story(3)}), 1);  // 2 is updated, not counted
  failInsertsOf("SONG", 5);
  {
    ErrorLog log;
    // Story 4 and story 6 with its chapter are written before 5 is refused, and 7 would come after
    // it. The result is 0 and not 2, since the rows already written are undone, and the failure is
    // logged once.
    EXPECT_EQ(QivDBUtil::addSongsList({story(4), multiStory(6, {61}), story(5), story(7)}), 0);
    EXPECT_EQ(log.lines().size(), 1);
  }
  EXPECT_FALSE(QivDBUtil::hasSongId(4));
  EXPECT_FALSE(QivDBUtil::hasSongId(6));
  EXPECT_FALSE(QivDBUtil::hasSongId(7));
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM CHAPTER"), 0);

  auto scene = std::make_shared<Scene>();
  scene->sceneId = "x";
  QivDBUtil::addScene(scene);
  // The trigger is still in place. Besides the rows, the scene must stay unmarked both in the
  // object and in the database, so the flag may be set only after the transaction has succeeded.
  QivDBUtil::addSongListAsync({story(8), story(5)}, scene);
  EXPECT_FALSE(QivDBUtil::hasSongId(8));
  EXPECT_FALSE(QivDBUtil::isSong(8, QivDBUtil::SceneFolderId("x")));
  EXPECT_FALSE(scene->isLocal);
  EXPECT_FALSE(QivDBUtil::getScene("x")->isLocal);

  // Many stories into one list: the new links are counted.
  EXPECT_EQ(QivDBUtil::addSongsList({story(10), story(11), story(1)}, -4), 3);
  // With a folder the result counts new links, not new rows: story 1 counted above although it was
  // stored long before. Here 10 is linked already and only 12 is new, which brings the folder from
  // 3 to 4.
  EXPECT_EQ(QivDBUtil::addSongsList({story(10), story(12)}, -4), 1);
  EXPECT_EQ(folderCount(-4), 4);
}

TEST_F(FacadeTest, RemovingAStoryTouchesItsFilesOnlyForTheDownloadedList) {
  SongPtr s = multiStory(50, {501, 502});
  // Both calls are needed: storing into the downloads leaves the chapters out, so the links to -7
  // are set by hand below.
  QivDBUtil::addSong(s, -1);
  QivDBUtil::addSong(s, -4);
  for (const ChapterPtr& c : s->chapterSongs) QivDBUtil::insertAtFolderID(-7, c->sid);
  for (const QString& id : {QString("50"), QString("50_501"), QString("50_502")}) {
    touch(QivFileUtil::filePathAtSong(id));
    touch(QivFileUtil::imagePathAtSong(id));
  }
  touch(QivFileUtil::tempFilePathAtSong("50"));
  ASSERT_EQ(folderCount(-1), 1);
  // insertAtFolderID() adds the chapter links without creating a FOLDER row for -7.
  ASSERT_EQ(folderCount(-7), -999);

  // Unfavouriting leaves the download and its resume data alone.
  QivDBUtil::removeSong(s, -4);
  EXPECT_FALSE(QivDBUtil::isSong(50, -4));
  EXPECT_EQ(folderCount(-4), 0);
  EXPECT_TRUE(QFile::exists(QivFileUtil::tempFilePathAtSong("50")));
  EXPECT_TRUE(QivFileUtil::fileExistsAtSong("50"));
  // A link that is not there is not counted away.
  QivDBUtil::removeSong(s, -4);
  EXPECT_EQ(folderCount(-4), 0);

  // Leaving the downloads also drops the chapter links in -7 and deletes the audio, cover and
  // partly loaded files, for the chapters under their joined ids. The story's row stays.
  QivDBUtil::removeSong(s, -1);
  EXPECT_FALSE(QivDBUtil::isSong(50, -1));
  EXPECT_EQ(folderCount(-1), 0);
  EXPECT_EQ(QivDBUtil::numOfChaptersDownloadedForSong(s), 0);
  for (const QString& id : {QString("50"), QString("50_501"), QString("50_502")}) {
    EXPECT_FALSE(QivFileUtil::fileExistsAtSong(id)) << id.toStdString();
    EXPECT_FALSE(QivFileUtil::imageExistsAtSong(id)) << id.toStdString();
  }
  EXPECT_FALSE(QFile::exists(QivFileUtil::tempFilePathAtSong("50")));
  EXPECT_TRUE(QivDBUtil::hasSongId(50));

  // Many at once, from a scene: links and counts only.
  const qint64 k = QivDBUtil::SceneFolderId("s");
  QivDBUtil::addSongsList({story(60), story(61)}, k);
  touch(QivFileUtil::filePathAtSong("60"));
  QivDBUtil::removeSongList(QList<SongPtr>{story(60), story(61)}, k);
  EXPECT_EQ(QivDBUtil::getSongList(k).size(), 0);
  EXPECT_TRUE(QivFileUtil::fileExistsAtSong("60"));
}

TEST_F(FacadeTest, LegacyListsMoveIntoTheNewStoreOnce) {
  // SetUp has already opened a database, and the move runs only for a newly created one. The
  // instance is reset before its file is removed; db belonged to it and is not used in this test.
  WLDBManager::resetShareInstance();
  QFile::remove(WLDBManager::databasePath());
  auto plist = [](const QString& path, const QString& entries) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array>" + entries + "</array></plist>").toUtf8());
  };
  auto entry = [](int id, int downState) {
    return QStringLiteral("<dict><key>songId</key><string>%1</string><key>sid</key><integer>%1</integer>"
                          "<key>name</key><string>旧%1</string><key>downState</key><integer>%2</integer></dict>")
        .arg(id).arg(downState);
  };
  plist(Paths::documentPath("favSongList.plist"), entry(1, 0) + entry(2, 0));
  // downState decides for the downloaded list: state 1 moves to the downloads and state 2 is left
  // behind. The favourites move with state 0.
  plist(Paths::cachePath("babyStory/localSongList.plist"), entry(3, 1) + entry(4, 2));

  WLDBManager::shareInstance();
  // The move runs in the background. Seeing the one download does not prove that the favourites
  // are done too, hence the reset that follows.
  ASSERT_TRUE(waitUntil([] { return QivDBUtil::countSongAtFolderId(-1) == 1; }));
  WLDBManager::resetShareInstance();  // waits for the move to finish
  QList<qint64> favs = ids(QivDBUtil::getSongList(-4));
  std::sort(favs.begin(), favs.end());
  EXPECT_EQ(favs, QList<qint64>({1, 2}));
  EXPECT_EQ(ids(QivDBUtil::getSongList(-1)), QList<qint64>({3}));
  EXPECT_EQ(QivDBUtil::getSong(1)->name, "旧1");
  // A second start opens the existing file and moves nothing again.
  QivDBUtil::removeSong(story(1), -4);
  WLDBManager::resetShareInstance();
  // Running the move again would bring story 1 back and make this 2.
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-4), 1);
}

TEST_F(FacadeTest, ManyThreadsUseTheFacadeAtOnceWithoutSqliteErrors) {
  ErrorLog log;
  auto scene = std::make_shared<Scene>();
  scene->sceneId = "busy";
  QivDBUtil::addScene(scene);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Threads 0 and 3, 1 and 4, 2 and 5 run the same branch with the same ids, so each row is
        // written from two sides.
        const qint64 id = (t % 3) * 1000 + i;  // pairs of threads share ids
        switch (t % 3) {
          case 0: {
            // The same stories as the lists below, stored through the other connection.
            const qint64 id = 10000 + 10 * i;
            QivDBUtil::addSong(multiStory(id, {id * 10 + 1}), -4);
            QivDBUtil::removeSong(story(id), -4);
            QivDBUtil::addSong(story(id), -3);
            break;
          }
          case 1: {
            QList<SongPtr> list;
            // With id = 1000 + i the first of the five is 10000 + 10 * i, the very story of the
            // first branch: at i = 3 both write 10030.
            for (int j = 0; j < 5; ++j) list << story(id * 10 + j);
            QivDBUtil::addSongsList(list);
            QivDBUtil::addSongListAsync(list, scene);
            break;
          }
          default:
            QivDBUtil::savePlayProgressForSong(id, i, float(i));
            QivDBUtil::getSongList(-4);
            QivDBUtil::getSongList(-3, 50);
            QivDBUtil::getSongList(QivDBUtil::SceneFolderId("busy"));
            QivDBUtil::countSongAtFolderId(-4);
            QivDBUtil::insertAtFolderID(-1, id);
            break;
        }
      }
      ++done;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(done.load(), 6);
  // Any error line fails the test, so a write refused because the other connection holds the
  // database must be waited out or retried and not reported.
  EXPECT_EQ(log.lines(), QStringList());
  // The stored count and the links are changed by separate statements. They agree after the race
  // only if no other thread can come between the two.
  EXPECT_EQ(scalar(*db, "SELECT folder_count FROM FOLDER WHERE folder_id = -1"),
            scalar(*db, "SELECT count(*) FROM FOLDERSONG WHERE folder_id = -1"));
  EXPECT_EQ(scalar(*db, "SELECT folder_count FROM FOLDER WHERE folder_id = -4"),
            scalar(*db, "SELECT count(*) FROM FOLDERSONG WHERE folder_id = -4"));
  // Two threads save 40 positions each, but for the same 40 stories, so one row per story must
  // remain.
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM SONGPLAYPROGRESS"), 40);
}

// Based on DbTest because the SetUp of FacadeTest would open the database before the folder is
// blocked.
TEST_F(DbTest, AnUnusableDocumentsFolderGivesEmptyAnswersAndLoggedErrors) {
  // A file where the documents folder should be: the database cannot open.
  QDir(home.path()).removeRecursively();
  QDir().mkpath(home.path());
  QFile blocker(home.path() + "/Documents");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ErrorLog log;
  QivDBUtil::addSong(story(1), -4);
  QivDBUtil::addSongListAsync({story(2)}, std::make_shared<Scene>());
  // No call may crash or report success: writes do nothing, lists are empty, counts are 0 and
  // lookups are false or null.
  EXPECT_EQ(QivDBUtil::addSongsList({story(3)}), 0);
  EXPECT_FALSE(QivDBUtil::isSong(1, -4));
  EXPECT_TRUE(QivDBUtil::getSongList(-4).isEmpty());
  EXPECT_TRUE(QivDBUtil::getScenesArray().isEmpty());
  EXPECT_FALSE(QivDBUtil::getPlayProgressForSong(1));
  EXPECT_EQ(QivDBUtil::countSongAtFolderId(-4), 0);
  EXPECT_FALSE(log.lines().isEmpty());
}


TEST_F(DbTest, RetriedOpensKeepTheQueueAndConnectionThatCallersHold) {
  QDir(home.path()).removeRecursively();
  QDir().mkpath(home.path());
  QFile blocker(home.path() + "/Documents");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  WLDBManager* m = WLDBManager::shareInstance();
  ASSERT_EQ(m->getDatabase(), nullptr);
  // The queue exists even though the connection could not be opened. Its address is kept to prove
  // below that no later attempt replaces it.
  SqlDatabaseQueue* queue = m->getDatabaseQueue();

  // Every table-access object asks for the connection, which tries the open
  // again; threads that are using the queue meanwhile must keep it.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 40; ++i) {
        // Odd threads write through the queue while even ones read through the connection, so
        // opens are retried while the queue is in use.
        if (t % 2) QivDBUtil::addSongsList({story(i)});
        else QivDBUtil::getSongList(-4);
        QivDBUtil::isSong(i, -4);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(m->getDatabaseQueue(), queue);

  // Once the folder can be used the same queue serves the store.
  ASSERT_TRUE(QFile::remove(home.path() + "/Documents"));
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Documents"));
  // This first call after the repair opens the database by itself; the manager needs no reset.
  QivDBUtil::addSong(story(1), -4);
  ASSERT_NE(m->getDatabase(), nullptr);
  EXPECT_EQ(m->getDatabaseQueue(), queue);
  EXPECT_TRUE(QivDBUtil::isSong(1, -4));
  EXPECT_EQ(ids(QivDBUtil::getSongList(-4)), QList<qint64>({1}));
}

TEST_F(FacadeTest, StoringStoriesWritesNoDebugLinePerRowByDefault) {
  // ErrorLog would not do here, as it drops lines without the "Err " prefix. The database was
  // opened in SetUp, before the capture, so messages from opening it are not collected.
  ConfigLogCapture log;
  for (qint64 id = 7100; id < 7105; ++id) QivDBUtil::addSong(multiStory(id, {id * 10 + 1, id * 10 + 2}));
  // Checks that the stories were really written, since a store that did nothing would be silent
  // too.
  ASSERT_TRUE(QivDBUtil::hasSongId(7104));
  EXPECT_EQ(log.count("add charpter"), 0);
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}
