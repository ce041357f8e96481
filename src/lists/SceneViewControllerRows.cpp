// The scene pane's table: rows, action panels, playing, the detail popup,
// download all and the editor.
#include "app/AppDelegate.h"
#include "model/Folder.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "catalog/SongInfoViewController.h"
#include "download/QivSongUtil.h"
#include "lists/EditSceneController.h"
#include "lists/SceneViewController.h"
#include "api/QivStatClick.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "player/SongViewController.h"
#include "store/QivDBUtil.h"
#include "views/SceneSongCell.h"

namespace {
// The second folder id downloadableItems asks the store about, beside Folder::kDownloaded; an item
// found in either is not offered again.
constexpr qint64 kDownloadedChapters = -7;
}  // namespace

qint64 SceneViewController::numberOfRowsInSection(TableView*, qint64) {
  // One row more than there are stories, for the end row: 7 stories give 8 rows, with the end row
  // at index 7. An empty scene has no rows, not even that one.
  return resultListArray.isEmpty() ? 0 : resultListArray.size() + 1;
}

qreal SceneViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (path.row < resultListArray.size()) return StoryPaging::kRowHeight;
  return StoryPaging::endRowHeight(resultListArray.size(), table);
}

TableViewCell* SceneViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const qint64 row = path.row;
  if (row >= resultListArray.size()) {
    QPointer<LoadCell> none;
    // The scene's stories arrive in one piece with no further page to fetch, so no load cell is
    // kept and the callback is empty.
    return StoryPaging::endRow(table, false, none, {});
  }
  // The cast relies on this table using the identifier "SongCell" for SceneSongCell alone.
  auto* cell = static_cast<SceneSongCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("SongCell")));
  if (!cell) {
    cell = new SceneSongCell(TableViewCell::Style::Default, -4, QStringLiteral("SongCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
    cell->setDelegate(this);
    // Connected once, when the cell is made. The handler finds its row through the button's tag,
    // so the tags below must be renewed each time the cell is reused.
    cell->showMoreBtn->addTarget(this, [this](Button* b) { tapShowMore(b); });
  }
  // The cell's tag is shifted by 500 while its two buttons carry the bare row: row 3 gives 503 on
  // the cell and 3 on the buttons.
  cell->setTag(int(row) + 500);
  cell->playBtn->setTag(int(row));
  cell->showMoreBtn->setTag(int(row));
  cell->setSongData(resultListArray.at(row), view(), -4, row);
  // A recycled cell may last have served another row, so the open panel is matched again against
  // the row it serves now.
  panels().keepOnReuse(cell, row);
  return cell;
}

// Opens the detail popup of a story. A tap on the end row is deselected and goes no further.
void SceneViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  if (path.row >= resultListArray.size()) return;
  const SongPtr song = resultListArray.at(path.row);
  auto* popup = new SongInfoViewController(song, -4);
  popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  popup->setDelegate(this);
  AppDelegate* app = AppDelegate::shared();
  // Presented from the body controller when there is one, otherwise from this pane.
  ViewController* presenter = app->bodyVC ? static_cast<ViewController*>(app->bodyVC) : this;
  presenter->presentViewController(popup, true);
  songInfoPopup = popup;
  // A pane without a scene record is counted under the standard label, together with its id.
  Analytics::event(QStringLiteral("audio_click"), scene && scene->isCustomScene
                                                      ? QStringLiteral("custom_scene")
                                                      : QStringLiteral("standard_scene_%1").arg(sceneId));
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("scenelist"), QString::number(song->sid));
}

// --- action panels --------------------------------------------------------------------------------

void SceneViewController::tapShowMore(Button* sender) {
  // The tag is the row that cellForRowAtIndexPath wrote on the button.
  if (sender) panels().toggle(songTableView, sender->tag());
}

void SceneViewController::scrollViewWillBeginDragging(ScrollView* scroll) {
  // This pane is also the delegate of the guide, whose drags must not affect the table's panel.
  if (scroll == songTableView) panels().close(true);
}

void SceneViewController::scrollViewDidScroll(ScrollView* scroll) {
  if (scroll == guideScroll) {
    // During a drag or the glide after it the dots wait for scrollViewDidEndDecelerating; a move
    // without either updates them here at once.
    if (!scroll->isDragging() && !scroll->isDecelerating()) guideDidScroll();
    return;
  }
  // Only scrolling by the user closes the panel; a scroll made by code leaves it open.
  if (scroll && (scroll->isDragging() || scroll->isDecelerating())) panels().close(true);
}

void SceneViewController::scrollViewDidEndDecelerating(ScrollView* scroll) {
  if (scroll == guideScroll) guideDidScroll();
}

// --- playing --------------------------------------------------------------------------------------

void SceneViewController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  // The value -4 is the type this pane gives its cells and its popup, so requests carrying another
  // type are ignored.
  if (cellType != -4 || !song) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  // A story that is already the current one is not loaded again. Otherwise the engine receives the
  // scene's whole play list along with the chosen story.
  if (!engine || engine->isCurrentPlayingSongEqualTo(song)) return;
  engine->loadSceneAllSongs(getResultSongArray(), song, -4);
}

QList<AudioPtr> SceneViewController::getResultSongArray() const { return StoryPaging::playListOf(resultListArray); }

// --- download all -------------------------------------------------------------------------------------

QList<AudioPtr> SceneViewController::downloadableItems() const {
  const auto& queued = AppDelegate::shared()->downloaders();
  // An item is loose if it is neither queued, looked up by songId, nor found in one of the two
  // download folders, looked up by sid.
  auto loose = [&queued](const AudioPtr& item) {
    return item && !queued.contains(item->songId) && !QivDBUtil::isSong(item->sid, Folder::kDownloaded) &&
           !QivDBUtil::isSong(item->sid, kDownloadedChapters);
  };
  QList<AudioPtr> items;
  for (const SongPtr& s : resultListArray) {
    if (!s) continue;
    if (QivSongUtil::isSongMultichapter(s)) {
      // A book counts chapter by chapter: once one chapter is downloaded the
      // book is filed as downloaded, yet its other chapters are still to come.
      if (queued.contains(s->songId)) continue;
      // For a book of five chapters with the first downloaded and the third queued, this adds
      // chapters 2, 4 and 5. A book whose own id is in the queue was skipped as a whole above.
      for (const ChapterPtr& c : s->chapterSongs)
        if (loose(c)) items << c;
    } else if (loose(s)) {
      items << s;
    }
  }
  return items;
}

void SceneViewController::downAllSongs(Button*) {
  const QList<AudioPtr> items = downloadableItems();
  if (items.isEmpty()) {
    showRootOverlay(QStringLiteral("没有可以下载的故事"), 0.6);
    return;
  }
  // The result is a count or a code: 1 and above is the number of stories queued, 0 says that
  // everything is downloaded already, and -1 reports a missing connection.
  const qint64 n = AppDelegate::shared()->downloadSongs(items, view(), 3, QStringLiteral("downAll"));
  QString text;
  if (n >= 1) text = QStringLiteral("已将%1个故事加入下载队列").arg(n);
  else if (n == 0) text = QStringLiteral("所有的故事都已下载");
  else if (n == -1) text = QStringLiteral("似乎已断开与互联网的连接");
  if (text.isEmpty()) return;  // -2: the entry has shown its own alert
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(false, 0.6);
}

// --- the editor ------------------------------------------------------------------------------------------

void SceneViewController::editSceneView(Button*) {
  auto* editor = new EditSceneController();
  editor->setSceneId(sceneId);
  editor->setCurrentScene(scene);
  editor->setSongDataArray(resultListArray);
  AppDelegate* app = AppDelegate::shared();
  // The editor is created without a parent, so it is handed to the stack or, where there is no
  // stack, deleted here.
  if (app->psstackedVC) app->psstackedVC->pushViewController(editor, this, true);
  else delete editor;
}
