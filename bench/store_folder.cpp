// Stores 10,000 stories in one folder through the store facade and lists them
// back, beside the same statements run with raw prepared SQLite statements.
//
//   cmake -S . -B build-bench -G Ninja -DWENLO_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_store_folder && build-bench/bench/bench_store_folder
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/AppCommandLine.h"
#include "model/Song.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

// Both listing benchmarks compare their result with this count, so a store that lost or doubled a
// story reports an error instead of a misleading time.
constexpr int kStories = 10000;
constexpr qint64 kFavourites = -4;

// Ids run from 100001 to 110000 without repeats, so in a fresh store every story takes the full
// insert path. For i = 1, sid is 100001 and songId and audioId are both "100001".
QList<SongPtr> makeStories() {
  QList<SongPtr> list;
  list.reserve(kStories);
  for (int i = 1; i <= kStories; ++i) {
    auto s = std::make_shared<Song>();
    s->sid = 100000 + i;
    s->songId = QString::number(s->sid);
    s->name = QStringLiteral("小兔子乖乖 第%1个故事").arg(i);
    s->nameIndex = QStringLiteral("X");
    s->author = QStringLiteral("讲故事的人");
    s->taxonomy = QStringLiteral("童话,睡前");
    // 16 characters repeated 4 times: each row carries a description of 64 characters.
    s->text = QStringLiteral("从前有一只小兔子，它住在森林里。").repeated(4);
    s->faceUrl = QStringLiteral("http://covers.example/%1.jpg").arg(i);
    s->url = QStringLiteral("http://audio.example/%1.mp3").arg(i);
    s->downUrl = s->url;
    s->htmlUrl = QStringLiteral("http://pages.example/%1.html").arg(i);
    s->filesize = 1000000 + i;
    s->filesizeLabel = QStringLiteral("1.0M");
    s->time = QStringLiteral("05:12");
    s->age = 3;
    s->ageLabel = QStringLiteral("3-6岁");
    s->chapterNumber = QStringLiteral("0");
    // Must stay numeric text: rawInsertSong binds it through toLongLong, which gives 0 for
    // anything else.
    s->audioId = s->songId;
    s->md5hash = QStringLiteral("0123456789abcdef0123456789abcdef");
    list.append(s);
  }
  return list;
}

const QList<SongPtr>& stories() {
  // Built on the first call and shared by all benchmarks. The list is const but the songs behind
  // its pointers are not, so a change to one would reach later rounds.
  static const QList<SongPtr> list = makeStories();
  return list;
}

// A fresh home with a new store for every measured round.
class Home {
 public:
  // The shared store is dropped before the home moves and asked for again once the new path is
  // set. Raw opens the database without the create flag, so the file has to exist when this
  // constructor returns.
  Home() {
    WLDBManager::resetShareInstance();
    Paths::setHome(dir_.path());
    UserDefaults::resetStandard();
    WLDBManager::shareInstance();
  }
  // This body runs before dir_ is destroyed, so the store is let go before the temporary folder is
  // deleted.
  ~Home() {
    WLDBManager::resetShareInstance();
    UserDefaults::resetStandard();
    Paths::setHome(QString());
  }
  QString dbPath() const { return WLDBManager::databasePath(); }

 private:
  QTemporaryDir dir_;
};

// ---------------------------------------------------------------------------
// Raw SQLite: the same statements, prepared once, bound by hand.

struct Raw {
  sqlite3* db = nullptr;
  explicit Raw(const QString& path) {
    // Without SQLITE_OPEN_CREATE a wrong path fails instead of starting an empty database. NOMUTEX
    // means that two threads must not use this connection at the same time.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Waits up to 10 seconds for a lock held by another connection to the file, instead of failing
    // at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 10000);
    // WAL mode stays with the database file, while synchronous holds for this connection only.
    // With NORMAL, a WAL commit does not wait for a disk sync, which weighs heavily where each
    // statement commits by itself.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
  }
  ~Raw() { sqlite3_close_v2(db); }
  // The caller owns the statement and must finalize it.
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    return s;
  }
};

// A null string is stored as SQL NULL and an empty one as empty text; columnText keeps the same
// difference on reading. The length is in bytes, two per UTF-16 unit ("05:12" passes 10), and
// SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
void bindText(sqlite3_stmt* st, int pos, const QString& s) {
  if (s.isNull()) sqlite3_bind_null(st, pos);
  else sqlite3_bind_text16(st, pos, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

bool exists(sqlite3_stmt* st) {
  const bool found = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
  // Ends the read and lets the statement be bound again; binding a statement still in mid-step is
  // refused.
  sqlite3_reset(st);
  return found;
}

// The running position p must follow the column list of kInsertSong exactly, from 1 for id to 26
// for editor_comment. Note the differing names: isChapter goes to type, text to description and
// url to play_url.
void rawInsertSong(sqlite3_stmt* ins, const Song& s) {
  int p = 1;
  sqlite3_bind_int64(ins, p++, s.sid);
  sqlite3_bind_int64(ins, p++, s.isChapter);
  for (const QString* t : {&s.name, &s.nameIndex, &s.author, &s.taxonomy, &s.text, &s.faceUrl, &s.url, &s.fileUrl,
                           &s.htmlUrl, &s.downUrl})
    bindText(ins, p++, *t);
  sqlite3_bind_int64(ins, p++, s.filesize);
  bindText(ins, p++, s.filesizeLabel);
  sqlite3_bind_int64(ins, p++, s.age);
  bindText(ins, p++, s.ageLabel);
  bindText(ins, p++, s.time);
  bindText(ins, p++, s.chapterNumber);
  sqlite3_bind_int64(ins, p++, s.isDisallowDownload);
  sqlite3_bind_int64(ins, p++, s.hasLyrics);
  sqlite3_bind_int64(ins, p++, s.isOriginal);
  sqlite3_bind_int64(ins, p++, s.isMultichapter);
  sqlite3_bind_int64(ins, p++, s.audioId.toLongLong());
  sqlite3_bind_int64(ins, p++, s.diggup_times);
  bindText(ins, p++, s.md5hash);
  bindText(ins, p++, s.editorComment);
  sqlite3_step(ins);
  // A reset keeps the old bindings, but each call binds all 26 positions anew, so nothing carries
  // over from the previous story.
  sqlite3_reset(ins);
}

const char* kInsertSong =
    "INSERT INTO SONG (id, type, name, name_index, author, taxonomy, description, face_url, play_url, file_url, "
    "html_url, down_url, filesize, filesize_label, age, age_label, time, chapter_number, disallow_download, "
    "has_lyrics, is_original,is_multichapter, audio_id, diggup_times, md5hash, editor_comment) VALUES (?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* kSongExists = "SELECT count(id) FROM SONG WHERE id = ?";
const char* kLinkExists = "SELECT count(id) FROM FOLDERSONG WHERE folder_id = ? and id = ?";
const char* kInsertLink =
    "INSERT INTO FOLDERSONG (folder_id, id, type, add_time, op_type, need_syn, list_order) VALUES (?, ?, ?, ?, ?, ?, ?)";
// Adds to the stored count, and changes nothing when FOLDER has no row for the id.
const char* kCount = "UPDATE FOLDER SET folder_count = folder_count + (?) WHERE folder_id = ?";

// The statements of one story's storing in a folder.
struct FolderStatements {
  explicit FolderStatements(Raw& raw)
      : songExists(raw.prepare(kSongExists)),
        ins(raw.prepare(kInsertSong)),
        linkExists(raw.prepare(kLinkExists)),
        link(raw.prepare(kInsertLink)) {}
  // The struct owns its four statements, so a copy would finalize them twice.
  ~FolderStatements() {
    for (sqlite3_stmt* st : {songExists, ins, linkExists, link}) sqlite3_finalize(st);
  }
  // Stores the story unless it is there, and links it to the folder unless
  // it is linked, with the link's time or position: whether it was linked now.
  bool storeAndLink(qint64 folder, const Song& s, qint64 addTime) {
    sqlite3_bind_int64(songExists, 1, s.sid);
    // Story and link are checked separately: a story already stored through another folder still
    // gets its link here.
    if (!exists(songExists)) rawInsertSong(ins, s);
    sqlite3_bind_int64(linkExists, 1, folder);
    sqlite3_bind_int64(linkExists, 2, s.sid);
    if (exists(linkExists)) return false;
    sqlite3_bind_int64(link, 1, folder);
    sqlite3_bind_int64(link, 2, s.sid);
    sqlite3_bind_int64(link, 3, 1);
    sqlite3_bind_int64(link, 4, addTime);
    // Positions 5 to 7 are op_type, need_syn and list_order.
    for (int p = 5; p <= 7; ++p) sqlite3_bind_int64(link, p, 0);
    // An insert returns no row, so success is SQLITE_DONE.
    const bool ok = sqlite3_step(link) == SQLITE_DONE;
    sqlite3_reset(link);
    return ok;
  }
  sqlite3_stmt* songExists;
  sqlite3_stmt* ins;
  sqlite3_stmt* linkExists;
  sqlite3_stmt* link;
};

// Per story, as the facade does for a folder: story existence, insert, link
// existence, link insert, count.
void rawStoreInFolder(Raw& raw, qint64 folder) {
  // No transaction is opened, so each write commits by itself: story, link and count make 3
  // commits per new story, 30,000 for the whole list.
  FolderStatements st(raw);
  sqlite3_stmt* count = raw.prepare(kCount);
  // Taken once, so all links get the same add_time and sorting by it leaves their order open.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  for (const SongPtr& s : stories()) {
    // An already linked story must not raise folder_count again.
    if (!st.storeAndLink(folder, *s, now)) continue;
    sqlite3_bind_int64(count, 1, 1);
    sqlite3_bind_int64(count, 2, folder);
    sqlite3_step(count);
    sqlite3_reset(count);
  }
  sqlite3_finalize(count);
}

// The same in one transaction, links numbered by position (a scene's list).
void rawStoreSceneList(Raw& raw, qint64 folder) {
  FolderStatements st(raw);
  // Takes the write lock at once. A plain BEGIN would start as a reader at the first existence
  // check and could fail when turning into a writer.
  sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  qint64 position = 0;
  for (const SongPtr& s : stories())
    if (st.storeAndLink(folder, *s, position)) ++position;
  sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
}

// Copies the text, because SQLite's pointer is valid only until the next step, reset or finalize.
QString columnText(sqlite3_stmt* st, int i) {
  if (sqlite3_column_type(st, i) == SQLITE_NULL) return QString();
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

// Reads the folder's stories into story records, column by column.
QList<SongPtr> rawList(Raw& raw, qint64 folder, bool newestFirst) {
  // Because of a.*, the positions read below follow the column order of the SONG table, not that
  // of kInsertSong: description is seventh in the insert but is read at 26. A column added to SONG
  // would move add_time from 36. The type = 0 condition leaves out chapters.
  sqlite3_stmt* st = raw.prepare(
      newestFirst ? "SELECT a.*, b.add_time FROM SONG AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE  b.folder_id = ? "
                    "and a.type = 0 ORDER BY b.add_time DESC"
                  : "SELECT a.*, b.add_time FROM SONG AS a INNER JOIN FOLDERSONG AS b ON a.id = b.id WHERE  b.folder_id = ? "
                    "and a.type = 0 ORDER BY b.add_time ASC");
  sqlite3_bind_int64(st, 1, folder);
  // Column positions of SONG, then add_time.
  QList<SongPtr> out;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto s = std::make_shared<Song>();
    // Read as 32 bits, and songId is made from the same value; ids up to 110000 fit.
    s->sid = sqlite3_column_int(st, 0);
    s->songId = QString::number(qint32(s->sid));
    s->isChapter = sqlite3_column_int(st, 1) != 0;
    s->name = columnText(st, 2);
    s->nameIndex = columnText(st, 3);
    s->author = columnText(st, 4);
    s->authorId = sqlite3_column_int(st, 6);
    s->lyrics = columnText(st, 9);
    s->taxonomy = columnText(st, 10);
    s->faceUrl = columnText(st, 11);
    s->url = columnText(st, 12);
    s->downUrl = columnText(st, 13);
    s->fileUrl = columnText(st, 14);
    s->htmlUrl = columnText(st, 15);
    s->filesize = sqlite3_column_int(st, 16);
    s->filesizeLabel = columnText(st, 17);
    s->time = columnText(st, 18);
    s->age = sqlite3_column_int(st, 19);
    s->ageLabel = columnText(st, 20);
    s->text = columnText(st, 26);
    s->chapterNumber = columnText(st, 27);
    s->isDisallowDownload = sqlite3_column_int(st, 28) != 0;
    s->hasLyrics = sqlite3_column_int(st, 29) != 0;
    s->isOriginal = sqlite3_column_int(st, 30) != 0;
    s->isMultichapter = sqlite3_column_int(st, 31) != 0;
    s->diggup_times = sqlite3_column_int(st, 33);
    s->md5hash = columnText(st, 34);
    s->editorComment = columnText(st, 35);
    s->addtime = sqlite3_column_int64(st, 36);
    out.append(s);
  }
  sqlite3_finalize(st);
  return out;
}

// ---------------------------------------------------------------------------

void BM_StoreInFolder_Facade(benchmark::State& state) {
  // Builds the shared list before the loop, so that no round is charged for it.
  stories();
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    state.ResumeTiming();
    benchmark::DoNotOptimize(QivDBUtil::addSongsList(stories(), kFavourites));
  }
}

void BM_StoreInFolder_Raw(benchmark::State& state) {
  stories();
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    // Declared after home and so destroyed first: the connection closes before the folder goes.
    Raw raw(home.dbPath());
    state.ResumeTiming();
    rawStoreInFolder(raw, kFavourites);
  }
}

void BM_StoreSceneList_Facade(benchmark::State& state) {
  stories();
  auto scene = std::make_shared<Scene>();
  scene->sceneId = QStringLiteral("bench");
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    // The scene object outlives the rounds, so the flag is put back before addScene stores it
    // again.
    scene->isLocal = false;
    QivDBUtil::addScene(scene);
    state.ResumeTiming();
    QivDBUtil::addSongListAsync(stories(), scene);
  }
}

void BM_StoreSceneList_Raw(benchmark::State& state) {
  stories();
  for (auto _ : state) {
    state.PauseTiming();
    Home home;
    Raw raw(home.dbPath());
    state.ResumeTiming();
    // Uses the same scene id as the facade benchmark, but adds no scene record, only stories and
    // links.
    rawStoreSceneList(raw, QivDBUtil::SceneFolderId(QStringLiteral("bench")));
  }
}

void BM_ListFolder_Facade(benchmark::State& state) {
  Home home;
  QivDBUtil::addSongsList(stories(), kFavourites);
  for (auto _ : state) {
    QList<SongPtr> list = QivDBUtil::getSongList(kFavourites);
    if (list.size() != kStories) state.SkipWithError("wrong number of stories");
    benchmark::DoNotOptimize(list);
  }
}

void BM_ListFolder_Raw(benchmark::State& state) {
  Home home;
  // Filled through the facade here too, so both listings read rows written the same way.
  QivDBUtil::addSongsList(stories(), kFavourites);
  Raw raw(home.dbPath());
  for (auto _ : state) {
    QList<SongPtr> list = rawList(raw, kFavourites, true);
    if (list.size() != kStories) state.SkipWithError("wrong number of stories");
    benchmark::DoNotOptimize(list);
  }
}

}  // namespace

BENCHMARK(BM_StoreInFolder_Facade)->Unit(benchmark::kMillisecond)->Iterations(3);
// A fixed iteration count replaces the library's own search for one, so each figure averages just
// these rounds.
BENCHMARK(BM_StoreInFolder_Raw)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StoreSceneList_Facade)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreSceneList_Raw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListFolder_Facade)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ListFolder_Raw)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  AppCommandLine::prepareProcess(argc, argv);
  QCoreApplication app(argc, argv);
  // Takes the library's own flags, such as --benchmark_filter, out of argv, so it must come before
  // the run.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
