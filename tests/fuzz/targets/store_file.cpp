// The store file ("WenloSong.db") as a start meets it: after a connection
// marked it damaged (the full check, and the salvage of what can be read into
// a new file when the check fails) when the input's length is odd, with no
// mark (the quick look at the table list, then the check only when that
// fails) when it is even. After the open the app's lists are read from it
// (downloads, favourites, scenes, the feedback chat, categories, saved
// positions, chapters), its version is upgraded as the start does, and a
// story is stored. When that start salvaged the file or marked it damaged,
// the next start opens it again and does the same. The input is the file.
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

// One start on the file; answers whether it left work for the next one
// (a salvaged file in place of the input, or a mark to check it).
bool start() {
  readLists();
  const bool salvaged = !WLDBManager::shareInstance()->movedAsidePath().isEmpty();
  FuzzSupport::settle();
  WLDBManager::resetShareInstance();
  return salvaged || QFile::exists(WLDBManager::checkMarkerPath());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  FuzzSupport::freshHome();
  FuzzSupport::writeFile(WLDBManager::databasePath(), FuzzSupport::bytes(data, size));
  if (size % 2)
    FuzzSupport::writeFile(WLDBManager::checkMarkerPath(), QByteArrayLiteral("database disk image is malformed"));
  if (start()) start();
  return 0;
}
