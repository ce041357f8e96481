// The add-stories list's table: rows, the last row, check boxes and the
// detail popup.
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "catalog/SongInfoViewController.h"
#include "lists/AddSongListCell.h"
#include "lists/AddSongsListViewController.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"
#include "views/LoadCell.h"
#include "catalog/StoryPaging.h"

// The stories are followed by one end row, so 20 stories give 21 rows and row 20 is the end row.
// An empty list has no rows at all, hence no end row either.
qint64 AddSongsListViewController::numberOfRowsInSection(TableView*, qint64) {
  return resultListSet.isEmpty() ? 0 : resultListSet.size() + 1;
}

qreal AddSongsListViewController::heightForRowAtIndexPath(TableView* table, const IndexPath& path) {
  if (path.row < resultListSet.size()) return StoryPaging::kRowHeight;
  return StoryPaging::endRowHeight(resultListSet.size(), table);
}

// The order of the tests matters: a checked row shows the selected box even when its story is also
// in the scene. The bounds test comes before at(), so a row past the stories falls through to the
// unselected picture.
QString AddSongsListViewController::checkImageForRow(qint64 row) const {
  if (checkIdexSet.contains(row)) return QStringLiteral("addSongSceneView_cellSelected");
  if (row < resultListSet.size() && Audio::contains(sceneSongList, resultListSet.at(row)))
    return QStringLiteral("addSongSceneView_cellSelectedBefore");
  return QStringLiteral("addSongSceneView_cellUnselected");
}

TableViewCell* AddSongsListViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const qint64 row = path.row;
  if (row >= resultListSet.size())
    return StoryPaging::endRow(table, hasMore, loadCell, [this] { requestNextPage(); });
  auto* cell = static_cast<AddSongListCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("AddSongListCell")));
  if (!cell) {
    cell = new AddSongListCell();
    // Added once, when the cell is made, because a reused cell keeps its target. The handler finds
    // the row from the tag, which is rewritten each time the cell is filled.
    cell->checkbox->addTarget(this, [this](Button* b) { checkOrNot(b); });
  }
  const SongPtr& song = resultListSet.at(row);
  cell->setSong(song, -4);
  SongViewController* engine = AppDelegate::shared()->songVC;
  cell->playButton->setSelected(engine && engine->isCurrentPlayingSongEqualTo(song));
  cell->cellIndex = row;
  // The row travels in the tag: row 3 becomes 2003, and checkOrNot subtracts the same base to get
  // 3 back.
  cell->checkbox->setTag(int(kCheckTagBase + row));
  cell->checkbox->setImage(UIImage::named(checkImageForRow(row)));
  return cell;
}

// Checks are kept as row numbers, not story ids, so they stay right only while the stories keep
// their places; appending at the end does not disturb them.
void AddSongsListViewController::checkOrNot(Button* sender) {
  if (!sender) return;
  const qint64 row = View::tagOf(sender) - kCheckTagBase;
  if (row < 0 || row >= resultListSet.size()) return;
  // Only checking is refused for a story already in the scene. A row that is checked already
  // passes this test and can still be unchecked.
  if (!checkIdexSet.contains(row) && Audio::contains(sceneSongList, resultListSet.at(row))) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(tableView, false);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("已成功添加到场景"));
    hud->hide(false, 0.6);
    return;
  }
  if (checkIdexSet.contains(row)) checkIdexSet.remove(row);
  else checkIdexSet.insert(row);
  // The set is changed first because checkImageForRow reads it; only the tapped button is redrawn,
  // without a table reload.
  sender->setImage(UIImage::named(checkImageForRow(row)));
}

void AddSongsListViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  if (path.row < resultListSet.size()) {
    const SongPtr song = resultListSet.at(path.row);
    auto* popup = new SongInfoViewController(song, -6);
    popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
    popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
    presentViewController(popup, true);
    Analytics::event(QStringLiteral("audio_click"), QStringLiteral("add_song_list"));
    QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("addSongToSceneList"),
                                QString::number(song->sid));
    return;
  }
  // Reached only for the end row. The cell is switched to loading before the next page is asked
  // for, and a cell of another type ignores the tap.
  if (loadCell && loadCell->type() == 10) {
    StoryPaging::setLoadCellLoading(loadCell);
    requestNextPage();
  }
}
