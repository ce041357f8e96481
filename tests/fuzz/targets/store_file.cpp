// The store file ("WenloSong.db") as two starts meet it: one after a
// connection marked it damaged (the full check, and the salvage of what can
// be read into a new file when the check fails), one with no mark (the quick
// look at the table list, then the check only when that fails). After each
// open the app's lists are read from it (downloads, favourites, scenes, the
// feedback chat, categories, saved positions, chapters), its version is
// upgraded as the start does, and a story is stored. The input is the file.
#include <QFile>

#include "FuzzSupport.h"
#include "model/Song.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {
void readLists() {
  WLDBManager* manager = WLDBManager::shareInstance();
  if (!WLDBManager::checkIfDBVersionIsNewest()) manager->upgradeDB();
  manager->versionFromFile();
  for (qint64 folder : {-1, -4, -7}) {
    QivDBUtil::countSongAtFolderId(folder);
    for (const SongPtr& song : QivDBUtil::getSongList(folder, 1, 20)) {
      QivDBUtil::getChapterList(folder, song);
      QivDBUtil::numOfChaptersDownloadedForSong(song);
      QivDBUtil::getPlayProgressForSong(song->sid);
    }
  }
  QivDBUtil::getSongList(-1, QStringLiteral("story"));
  QivDBUtil::getSongCategories();
  for (const ScenePtr& scene : QivDBUtil::getScenesArray()) QivDBUtil::SceneFolderId(scene->sceneId);
  QivDBUtil::getMessageArray();

  auto song = std::make_shared<Song>();
  song->sid = 424242;
  song->songId = QStringLiteral("424242");
  song->name = QStringLiteral("新故事");
  QivDBUtil::addSong(song, -4);
  QivDBUtil::getSong(song->sid);
}

void start(const QByteArray& file, bool marked) {
  FuzzSupport::freshHome();
  FuzzSupport::writeFile(WLDBManager::databasePath(), file);
  if (marked) FuzzSupport::writeFile(WLDBManager::checkMarkerPath(), QByteArrayLiteral("database disk image is malformed"));
  readLists();
  FuzzSupport::settle();
  WLDBManager::resetShareInstance();
  // A start after a salvage, or after reading marked the file damaged.
  readLists();
  FuzzSupport::settle();
  WLDBManager::resetShareInstance();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  const QByteArray file = FuzzSupport::bytes(data, size);
  start(file, true);
  start(file, false);
  return 0;
}
