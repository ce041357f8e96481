// Screens of the downloads: my downloads on both tabs (the downloading list
// with a task in each state), the downloaded pane in list and category mode,
// its editor, and the chapter picker over the mine tab.
#include <QDir>
#include <QFile>

#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "download/ChapterDownloadController.h"
#include "download/DownloadedListController.h"
#include "download/Downloader.h"
#include "download/EditDownloadedListController.h"
#include "download/MyDownloadViewController.h"
#include "model/Song.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {

// Asks the server for one story by id and builds it from the "audio" part of the answer, with
// "audio_domain" passed along. The result can be null or lack a valid id, so storeDownloaded() and
// registerTask() check it before use.
SongPtr serverStory(qint64 id) {
  const QVariantMap answer =
      StandInServer::call(QStringLiteral("wenlo.getAudioInfo"), {{"audio_id", QString::number(id)}});
  return Song::buildSongObjectForDict(answer.value(QStringLiteral("audio")),
                                      answer.value(QStringLiteral("audio_domain")).toString());
}

// Creates the missing folders and writes three bytes, enough for the file to exist but not to be
// played. An existing file is cut to those bytes; if the open fails, nothing is written and no
// error is reported.
void touchFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write("mp3");
}

// Empties the downloaded folders and the registry.
void clearDownloads() {
  // Empties folder -1, the one storeDownloaded() fills, by handing back its own current list.
  QivDBUtil::removeSongList(QivDBUtil::getSongList(-1), -1);
  AppDelegate* app = AppDelegate::shared();
  app->downloadRegistry().clear();
}

// Stories of the sample catalogue stored as downloaded, newest last.
void storeDownloaded(const QList<qint64>& ids) {
  for (qint64 id : ids) {
    SongPtr s = serverStory(id);
    // A story without a positive id is skipped whole, leaving neither a row nor a file.
    if (!s || s->sid <= 0) continue;
    QivDBUtil::addSong(s, -1);
    // The path comes from the app's own rule for the song, so the stored row and its file agree.
    touchFile(QivFileUtil::filePathAtSong(*s));
  }
}

// A task registered in the given state, without a transfer.
void registerTask(const AudioPtr& item, quint64 state, float progress) {
  // serverStory() may have given null.
  if (!item) return;
  DownloaderPtr t = Downloader::initWithDownloadSong(item);
  // State and progress are written straight into the task and no transfer is started, so the row
  // keeps what is set here. Progress is a fraction: 0.63 stands for 63 percent.
  t->setState(state);
  t->setDownloadProgress(progress);
}

// The delegate is replaced first, so tasks registered before this call are not in the new one's
// registry. Callers therefore fill the downloads after it returns.
BodyViewController* showMineTab(ScreenContext& ctx) {
  AppDelegate::resetShared();
  StandInServer::shared();
  QivConfigUtil::updateChangeSureParents(false);
  return RootScreen::mineTab(ctx);
}

// Opens my downloads from the mine tab's shortcut; fill() stores the
// downloads first (the hub is new by then).
MyDownloadViewController* openMyDownloads(ScreenContext& ctx, bool categoryMode,
                                          const std::function<void()>& fill) {
  // Written in both cases, so the mode of an earlier screen can't leak in, and before the pane is
  // built.
  UserDefaults::standard().setBool(categoryMode, QStringLiteral("downloaded_category_model"));
  BodyViewController* body = showMineTab(ctx);
  fill();
  // Opened without a sending button. The rows and tasks from fill() are in place by now for the
  // pane to find.
  body->toShowMyDownloadView(nullptr);
  ctx.settle(900);
  // Null when another controller is on top; callers that go on to use the pane check for that.
  return qobject_cast<MyDownloadViewController*>(AppDelegate::shared()->psstackedVC->topViewController());
}

// Clears first, since downloads stored by earlier screens would add to these. Seven stories, 1002
// to 1008, are stored as downloaded and five more, 1009 to 1013, get a task in one state each. The
// ranges don't overlap, so no story is both finished and in progress.
void fillBoth() {
  clearDownloads();
  storeDownloaded({1002, 1003, 1004, 1005, 1006, 1007, 1008});
  registerTask(serverStory(1009), Downloader::StateDownloading, 0.63f);
  registerTask(serverStory(1010), Downloader::StateWaiting, 0);
  registerTask(serverStory(1011), Downloader::StatePaused, 0.27f);
  registerTask(serverStory(1012), Downloader::StateError, 0.08f);
  registerTask(serverStory(1013), Downloader::StateInitialise, 0);
}

}  // namespace

SCREEN(my_downloads_downloaded_list, "my-downloads-downloaded-list",
       "my downloads, downloaded tab in list mode, with tasks registered (red dot)") {
  openMyDownloads(ctx, false, fillBoth);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(my_downloads_downloaded_category, "my-downloads-downloaded-category",
       "my downloads, downloaded tab in category mode") {
  openMyDownloads(ctx, true, fillBoth);
  ctx.settle(1500);
  return nullptr;
}

SCREEN(my_downloads_downloading, "my-downloads-downloading",
       "my downloads, downloading tab: one task in each of the five states") {
  MyDownloadViewController* pane = openMyDownloads(ctx, false, fillBoth);
  // The hub opens on its downloaded tab, so the other one has to be switched to.
  if (pane) pane->toDownloadingView();
  ctx.settle(1500);
  return nullptr;
}

SCREEN(my_downloads_downloading_empty, "my-downloads-downloading-empty",
       "my downloads, downloading tab with no task: the empty picture") {
  MyDownloadViewController* pane = openMyDownloads(ctx, false, [] {
    clearDownloads();
    // One finished story is kept, so just the downloading side is empty.
    storeDownloaded({1002});
  });
  if (pane) pane->toDownloadingView();
  ctx.settle(800);
  return nullptr;
}

SCREEN(my_downloads_editor, "my-downloads-editor", "the downloaded-list editor over my downloads, two checked") {
  MyDownloadViewController* pane = openMyDownloads(ctx, false, fillBoth);
  if (pane && pane->downloadedVC) {
    pane->downloadedVC->showEditDownloadedView();
    // The editor and its rows need time to appear before their check boxes can be asked for.
    ctx.settle(1500);
    if (EditDownloadedListController* editor = pane->downloadedVC->editDownloadedListVC) {
      // Goes through the editor's own check action, so its selection follows the boxes. The row
      // between the two stays unchecked.
      editor->checkBoxAction(editor->checkBoxAt(1));
      editor->checkBoxAction(editor->checkBoxAt(3));
    }
  }
  ctx.settle(500);
  return nullptr;
}

SCREEN(chapter_download_picker, "chapter-download-picker",
       "the chapter picker over the mine tab: one chapter downloaded, one downloading, the rest chosen") {
  BodyViewController* body = showMineTab(ctx);
  // Runs after showMineTab(), as the registry to be emptied belongs to the new delegate.
  clearDownloads();
  SongPtr book = serverStory(1001);
  // Chapters 0 and 1 are both used below, so a book with fewer than two gets no prepared states.
  if (book && book->chapterSongs.size() >= 2) {
    // The book itself is stored without naming a folder; its first chapter is then linked into
    // folder -7 and given a file, which makes up the downloaded chapter.
    QivDBUtil::addSong(book);
    QivDBUtil::insertAtFolderID(-7, book->chapterSongs[0]->sid);
    touchFile(QivFileUtil::filePathAtSong(*book->chapterSongs[0]));
    // The chapter shown as downloading is a paused task at 40 percent, which stays put while the
    // picture is taken.
    registerTask(book->chapterSongs[1], Downloader::StatePaused, 0.4f);
  }
  auto* picker = new ChapterDownloadController(book);
  body->presentViewController(picker, false);
  ctx.settle(800);
  return nullptr;
}
