// The story list pane's table: rows, the end row, action panels, playing and
// the detail popup.
#include "app/AppDelegate.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/StoryPaging.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "player/SongViewController.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"

namespace {
constexpr qreal kRowHeight = 114;
constexpr qreal kEndRowHeight = 52;
}  // namespace

// A non-empty list gets one row beyond its stories, with index songListArray.size(), for the end
// row. An empty list has no rows at all, so no end row is built for it.
qint64 SongListViewController::numberOfRowsInSection(TableView*, qint64) {
  return songListArray.isEmpty() ? 0 : songListArray.size() + 1;
}

qreal SongListViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (path.row < songListArray.size()) return kRowHeight;
  // The end row shows only under a list that fills the table.
  return songListArray.size() * kRowHeight >= table->height() ? kEndRowHeight : 0;
}

TableViewCell* SongListViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const qint64 row = path.row;
  if (row < songListArray.size()) {
    auto* cell = static_cast<SceneSongCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("SongCell")));
    if (!cell) {
      // The delegate and the button handler are attached once, when the cell is made. The handler
      // knows its row only from the button's tag, so the tags below must be set again on every
      // reuse.
      cell = new SceneSongCell(TableViewCell::Style::Default, rowLayout(), QStringLiteral("SongCell"));
      cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
      cell->setDelegate(this);
      cell->showMoreBtn->addTarget(this, [this](Button* b) { tapShowMore(b); });
    }
    cell->setTag(int(row) + 500);
    cell->playBtn->setTag(int(row));
    cell->showMoreBtn->setTag(int(row));
    // The kind -4 is the only cellType that playSong() below acts on.
    cell->setSongData(songListArray.at(row), view(), -4, row);
    // A reused row carries the panel of the row it showed before.
  StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.keepOnReuse(cell, row);
  return cell;
  }
  // Only the end row gets here. The callback it is given asks for more stories.
  return StoryPaging::endRow(table, hasMore, loadCell, [this] { sendGetSongListRequest(); });
}

// --- detail popup -------------------------------------------------------------------------------

void SongListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The end row can be tapped too but has no story behind it, so it must be turned away before
  // songListArray is indexed.
  if (path.row >= songListArray.size()) return;
  table->deselectRowAtIndexPath(path, true);
  auto* popup = new SongInfoViewController(songListArray.at(path.row), -4);
  popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  presentViewController(popup, true);
  popup->setDelegate(this);
  songInfoPopup = popup;
  Analytics::event(QStringLiteral("audio_click"), eventLabel);
}

// --- playing --------------------------------------------------------------------------------------

void SongListViewController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  if (cellType != -4 || !song) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  // A story that is already the current one is left playing instead of being loaded again.
  if (!engine || engine->isCurrentPlayingSongEqualTo(song)) return;
  // The play list of the whole table goes along with the chosen story.
  engine->loadSceneAllSongs(getResultSongArray(), song, -4);
}

QList<AudioPtr> SongListViewController::getResultSongArray() const { return StoryPaging::playListOf(songListArray); }

// --- action panels --------------------------------------------------------------------------------

void SongListViewController::tapShowMore(Button* sender) {
  // The tag is the row index that cellForRowAtIndexPath() last gave this button.
  if (sender) StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.toggle(songListTable, sender->tag());
}

void SongListViewController::closeOpenPanel(bool animated) { StoryPaging::OpenPanel{showMoreViewCell, openPanelPath_}.close(animated); }

void SongListViewController::scrollViewWillBeginDragging(ScrollView*) { closeOpenPanel(true); }

void SongListViewController::scrollViewDidScroll(ScrollView* scroll) {
  // Scrolling by the user closes the open panel; moves made by the table
  // itself (a reload keeping its offset in range) leave it.
  if (scroll && (scroll->isDragging() || scroll->isDecelerating())) closeOpenPanel(true);
}
