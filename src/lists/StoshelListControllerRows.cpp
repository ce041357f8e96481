// The personal list's table: rows in stored order or grouped by name, the end
// row, action panels, the detail popup and playing.
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "catalog/SongInfoViewController.h"
#include "lists/StoshelListController.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"
#include "player/SongViewController.h"
#include "api/QivStatClick.h"
#include "store/QivDBUtil.h"
#include "views/LoadCell.h"
#include "views/SceneSongCell.h"

namespace {
constexpr qreal kRowHeight = 114;
// Half of this height is the 26 at which cellForRowAtIndexPath centres the end row's content.
constexpr qreal kEndRowHeight = 52;
constexpr qreal kHeaderHeight = 20;
}  // namespace

qint64 StoshelListController::numberOfSectionsInTableView(TableView*) {
  // An empty grouped list has no sections at all, while the stored order has one section even when
  // it is empty.
  return listorder == 1 ? qint64(sectionKeys_.size()) : 1;
}

qint64 StoshelListController::numberOfRowsInSection(TableView*, qint64 section) {
  if (listorder == 1) {
    if (section < 0 || section >= sectionKeys_.size()) return 0;
    return resultGroupDict.value(sectionKeys_.at(section)).size();
  }
  // The extra row is the end row: three stories give four rows, and row 3 has no story. Grouped
  // sections have no such row.
  return resultArray.size() + 1;
}

// Turns a table position into a story for drawing and for taps. A null result is how
// cellForRowAtIndexPath recognises the end row, so positions out of range must give null and not
// fail.
SongPtr StoshelListController::songAt(const IndexPath& path) const {
  if (listorder == 1) {
    if (path.section < 0 || path.section >= sectionKeys_.size()) return nullptr;
    const QList<SongPtr> group = resultGroupDict.value(sectionKeys_.at(path.section));
    return path.row >= 0 && path.row < group.size() ? group.at(path.row) : nullptr;
  }
  return path.row >= 0 && path.row < resultArray.size() ? resultArray.at(path.row) : nullptr;
}

qreal StoshelListController::heightForRowAtIndexPath(TableView* t, const IndexPath& path) {
  if (listorder == 1 || path.row < resultArray.size()) return kRowHeight;
  // The end row shows only under a list that fills the table.
  return resultArray.size() * kRowHeight >= t->height() ? kEndRowHeight : 0;
}

qreal StoshelListController::heightForHeaderInSection(TableView*, qint64) {
  return listorder == 1 ? kHeaderHeight : 0;
}

QWidget* StoshelListController::viewForHeaderInSection(TableView*, qint64 section) {
  // The section is checked because sectionKeys_.at() must not be called out of range.
  if (listorder != 1 || section < 0 || section >= sectionKeys_.size()) return nullptr;
  auto* head = new View(QRectF(0, 0, view()->width(), kHeaderHeight));
  head->setBackgroundColor(UIColor::rgbF(0.71, 0.95, 0.97));
  auto* label = new Label(QRectF(10, 2, 300, 16), head);
  label->setObjectName(QStringLiteral("sectionTitle"));
  label->setBackgroundColor(UIColor::clear());
  label->setText(sectionKeys_.at(section));
  label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFont(UIFont::systemFont(14));
  label->setTextColor(UIColor::white());
  return head;
}

TableViewCell* StoshelListController::cellForRowAtIndexPath(TableView* t, const IndexPath& path) {
  const SongPtr story = songAt(path);
  if (!story) {
    // The static_cast rests on the identifier: "footerTitel" is used for WarningCell and
    // "SongCell" for SceneSongCell. Sharing one identifier between the classes would make these
    // casts invalid.
    auto* end = static_cast<WarningCell*>(t->dequeueReusableCellWithIdentifier(QStringLiteral("footerTitel")));
    if (!end) end = new WarningCell(QStringLiteral("footerTitel"), QPointF(t->width() / 2, 26));
    end->setSelectionStyle(TableViewCell::SelectionStyle::None);
    return end;
  }
  auto* cell = static_cast<SceneSongCell*>(t->dequeueReusableCellWithIdentifier(QStringLiteral("SongCell")));
  if (!cell) {
    cell = new SceneSongCell(TableViewCell::Style::Default, songCellType, QStringLiteral("SongCell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
    cell->setDelegate(this);
    // The target is added once, when the cell is created. A reused cell keeps it, so the handler
    // cannot remember a row and reads the place from the button's tag, which is renewed at each
    // fill.
    if (cell->showMoreBtn) cell->showMoreBtn->addTarget(this, [this](Button* b) { tapShowMore(b); });
  }
  // The button's tag names the row's place: section × 100000 + row.
  const int tag = int(path.section * 100000 + path.row);
  if (cell->playBtn) cell->playBtn->setTag(tag);
  if (cell->showMoreBtn) cell->showMoreBtn->setTag(tag);
  cell->setSongData(story, view(), songCellType, path.row);
  // The cell type of a category is -1, the same as for the full downloaded list, so this field is
  // what tells its rows apart.
  if (listtype == -5) cell->listType = -5;
  panels().keepOnReuse(cell, path);
  return cell;
}

void StoshelListController::tapShowMore(Button* sender) {
  // Undoes the packing from cellForRowAtIndexPath: tag 200007 is row 7 of section 2. This holds as
  // long as a section has fewer than 100000 rows.
  if (sender) panels().toggle(table, IndexPath::forRow(sender->tag() % 100000, sender->tag() / 100000));
}

void StoshelListController::scrollViewWillBeginDragging(ScrollView*) { panels().close(true); }

void StoshelListController::scrollViewDidScroll(ScrollView* scroll) {
  // Scrolling that the user did not cause is ignored, so moving the table from code leaves an open
  // panel alone.
  if (scroll && (scroll->isDragging() || scroll->isDecelerating())) panels().close(true);
}

// --- the detail popup ------------------------------------------------------------------------

void StoshelListController::didSelectRowAtIndexPath(TableView* t, const IndexPath& path) {
  t->deselectRowAtIndexPath(path, true);
  const SongPtr story = songAt(path);
  // A tap on the end row is deselected above but opens nothing and is not logged.
  if (resultArray.isEmpty() || !story) return;
  auto* popup = new SongInfoViewController(story, songCellType);
  popup->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  popup->setDelegate(this);
  presentViewController(popup, true);
  songInfoPopup = popup;
  const QString label = clickLabelForListType(listtype);
  Analytics::event(QStringLiteral("audio_click"), label);
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), label, QString::number(story->sid));
}

// --- playing ----------------------------------------------------------------------------------

ViewController* StoshelListController::getSuperViewController() {
  // The app's body controller is preferred when it exists; otherwise the list itself serves.
  AppDelegate* app = AppDelegate::shared();
  if (app->bodyVC) return app->bodyVC.data();
  return this;
}

// Starts a story with its whole list as the queue. A null story, a missing player or the story
// that is already playing leaves playback as it is.
void StoshelListController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  if (!song) return;
  SongViewController* engine = AppDelegate::shared()->songVC;
  if (!engine) return;
  // This code has to be handled before the comparison below, because cellTypeForListType does not
  // return -8 and the request would be dropped there.
  if (cellType == -8) {
    if (engine->isCurrentPlayingSongEqualTo(song)) return;
    // The whole category as it is stored now.
    engine->loadSceneAllSongs(StoryPaging::playListOf(QivDBUtil::getSongList(-1, taxonomy)), song, -8);
    return;
  }
  // Requests made under another list's code are ignored: a favourites list has songCellType -3 and
  // accepts just that.
  if (cellType != songCellType || engine->isCurrentPlayingSongEqualTo(song)) return;
  // Stored order, also while the list shows grouped by name.
  engine->loadSceneAllSongs(getPlayList(), song, cellType);
}
