/*
 * Keeps two lists side by side, the play queue and the rows on screen, and translates between them
 * by comparing items, since a book's own row shifts the numbers. ReloadPlayList copies both from
 * the engine, and changeSongPlaying turns a queue index into a row. A tap goes the other way, from
 * row to queue index, and is handed to the engine. The rows take their playing look from the
 * engine's current song, not from index. Clearing empties the lists here first and then passes
 * them on to the engine.
 */
#include "player/PlayingListController.h"

#include "app/AppDelegate.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/PlayListCell.h"
#include "player/PlayViewController.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"

namespace {
// Book rows have a reuse pool of their own. Chapters and stories share the other one, so a
// recycled cell may change between those two kinds.
const QString kBookCell = QStringLiteral("ChapterBaseSongCell");
const QString kBaseCell = QStringLiteral("BaseCell");
QColor playingColour() { return UIColor::rgbF(0, 0.63, 0.64); }
}  // namespace

PlayingListController::PlayingListController(SongViewController* engine, QObject* parent)
    : ViewController(parent), engine_(engine) {}

PlayingListController::~PlayingListController() {
  // The observer lambdas capture this, so they must be gone before the object is.
  NotificationCenter::defaultCenter().removeObserver(this);
  // The table holds this object as data source and delegate and may still exist now. The QPointer
  // tells whether it does, and clearing both keeps it from calling a destroyed controller.
  if (songListTableView) {
    songListTableView->setDataSource(nullptr);
    songListTableView->setTableDelegate(nullptr);
  }
}

SongViewController* PlayingListController::engine() const {
  // Falls back to the app's engine when none was given or the given one has been destroyed. The
  // result can still be null, so callers test it.
  return engine_ ? engine_.data() : AppDelegate::shared()->songVC.data();
}

void PlayingListController::loadView() {
  auto* v = new View(QRectF(0, 0, kWidth, kHeight));
  v->setObjectName(QStringLiteral("PlayingListController"));
  auto* background = new ImageView(QRectF(0, 0, kWidth, kHeight), v);
  background->setContentMode(ImageView::ContentMode::Tile);
  // The list shows only when asked for: its panel is drawn when first painted.
  background->setImageNamed(QStringLiteral("playList_popover"));
  setView(v);
}

void PlayingListController::viewDidLoad() {
  QWidget* v = view();
  clearButton = new Button(QRectF(279.5, 7, 50, 50), v);
  clearButton->setObjectName(QStringLiteral("clearButton"));
  clearButton->setImage(UIImage::named(QStringLiteral("playList_clearBtn")));
  clearButton->addTarget(this, [this](Button*) { clearPlayList(); });
  clearButton->raise();
  auto* title = new Label(QRectF(0, 0, kWidth, 70), v);
  title->setBackgroundColor(UIColor::clear());
  title->setFont(UIFont::boldSystemFont(22));
  title->setTextAlignment(Qt::AlignCenter);
  title->setTextColor(Qt::white);
  title->setText(QStringLiteral("播放列表"));
  // The title is created after the button and lies over it: it covers y 0 to 70 at full width, the
  // button y 7 to 57. Without this attribute the title would take the clicks meant for the clear
  // button.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);

  songListTableView = new TableView(QRectF(20, 70, 323, 504), v);
  songListTableView->setObjectName(QStringLiteral("songListTableView"));
  songListTableView->setBackgroundColor(UIColor::clear());
  songListTableView->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  songListTableView->setSeparatorColor(UIColor::rgb255(218, 234, 235));
  songListTableView->setSeparatorInsetLeft(0);
  songListTableView->setDataSource(this);
  songListTableView->setTableDelegate(this);

  isManualScroll = false;
  auto& center = NotificationCenter::defaultCenter();
  // The list starts following the engine here, once its view has loaded.
  center.addObserver(this, Notifications::ReloadPlayList, [this](const Notification& n) { ReloadPlayList(n); });
  center.addObserver(this, Notifications::ChangeToSongPlaying, [this](const Notification& n) {
    changeSongPlaying(n.userInfo.value(QStringLiteral("index")).toLongLong());
  });
  // The playing row's waveform shows only while the item plays.
  if (SongViewController* player = engine())
    connect(player, &SongViewController::playingChanged, this, [this] {
      // A full reload is enough, because cellForRowAtIndexPath reads the engine's play state anew
      // for each cell.
      if (songListTableView) songListTableView->reloadData();
    });
}

// --- following the engine ----------------------------------------------------------------------

void PlayingListController::ReloadPlayList(const Notification& n) {
  SongViewController* player = engine();
  // Without the queue (the restore at launch starts with one such) the list
  // is empty.
  if (n.userInfo.isEmpty() || !player) {
    resultArray.clear();
    showListArray.clear();
    index = 0;
  } else {
    // For now this is a queue index; the loop below replaces it with the row of the same item.
    index = n.userInfo.value(QStringLiteral("index")).toLongLong();
    resultArray = player->songsData;
    showListArray = player->playListArray;
  }
  // Taken out before the loop, since the loop overwrites index. An index outside the queue gives
  // null, and then no row is matched.
  const AudioPtr playing = index >= 0 && index < resultArray.size() ? resultArray.at(index) : nullptr;
  // Rebuilt from nothing each time and finished before the reload, because the row heights depend
  // on it.
  chapterSongsIndex.clear();
  for (qint64 i = 0; i < showListArray.size(); ++i) {
    const AudioPtr& element = showListArray.at(i);
    if (!element) continue;
    if (playing && *element == *playing) index = i;
    if (QivSongUtil::isSongMultichapter(element)) {
      const auto book = std::dynamic_pointer_cast<Song>(element);
      const qint64 n = book ? book->chapterSongs.size() : 0;
      // Marks the rows right after the book: a book at row 2 with three chapters marks 3, 4 and 5,
      // and the next item is at row 6.
      for (qint64 k = 1; k <= n; ++k) chapterSongsIndex.insert(i + k);
    }
  }
  if (songListTableView) songListTableView->reloadData();
}

void PlayingListController::changeSongPlaying(qint64 queueIndex) {
  // An index outside the queue changes nothing, neither the marked row nor isManualScroll.
  if (queueIndex < 0 || queueIndex >= resultArray.size()) return;
  const AudioPtr item = resultArray.at(queueIndex);
  for (qint64 i = 0; i < showListArray.size(); ++i) {
    // Items are compared by value, not by pointer, so two objects for the same item match.
    if (item && showListArray.at(i) && *showListArray.at(i) == *item) {
      index = i;
      break;
    }
  }
  if (!songListTableView) return;
  songListTableView->reloadData();
  // The user tapped a row already in sight, so the list stays put. The flag counts for one change
  // only; the next one may scroll again.
  if (isManualScroll) {
    isManualScroll = false;
    return;
  }
  // Scrolls only when the row is out of sight, so a list that already shows it does not jump.
  const QList<IndexPath> visible = songListTableView->indexPathsForVisibleRows();
  if (index >= 1 && !visible.contains(IndexPath::forRow(index)))
    songListTableView->scrollToRowAtIndexPath(IndexPath::forRow(index), TableView::ScrollPosition::Middle, true);
}

// --- clearing ------------------------------------------------------------------------------------

void PlayingListController::clearPlayList() {
  QWidget* over = isViewLoaded() ? view()->window() : nullptr;
  auto* alert = new AlertView(QStringLiteral("清空播放列表"), QStringLiteral("确定要清空播放列表吗"),
                              QStringLiteral("取消"), {QStringLiteral("清空")}, over);
  QPointer<PlayingListController> self(this);
  // Button 1 is the confirming one, the first after cancel. The alert may outlive this controller,
  // hence the QPointer.
  alert->setOnClicked([self](AlertView*, int button) {
    if (self && button == 1) self->clearConfirmed();
  });
  alert->show();
}

void PlayingListController::clearConfirmed() {
  // These are emptied first because the same lists are then given to the engine as its new queue
  // and rows.
  resultArray.clear();
  showListArray.clear();
  chapterSongsIndex.clear();
  index = 0;
  SongViewController* player = engine();
  if (player) {
    player->setSongsData(resultArray);
    player->setCurrentSongIndex(0);
    player->setPlayListArray(showListArray);
  }
  if (songListTableView) songListTableView->reloadData();
  // Posted after the engine has its empty queue, so observers that ask it find nothing left to
  // play.
  NotificationCenter::defaultCenter().post(Notifications::PlayListChanged);
  AppDelegate* hub = AppDelegate::shared();
  if (player) {
    player->setPlaylistSongsCount(0);
    player->updateSongsCountsLabelAdd(0);
    player->removeCurrentPlayingSong();
    if (player->songPlayPanelView && player->songPlayPanelView->lyric) player->songPlayPanelView->lyric->hide();
  }
  if (hub->isShowPlayView && hub->playVC) hub->playVC->hiddenPlayView();
  // Saving comes last, when the engine's queue, index and rows have all been reset.
  hub->savePlayListToFile();
}

// --- rows -------------------------------------------------------------------------------------------

PlayingListController::RowKind PlayingListController::kindOfRow(qint64 row) const {
  const AudioPtr element = showListArray.value(row);
  if (QivSongUtil::isSongAnChapter(element)) return RowKind::Chapter;
  if (element && element->isMultichapter) return RowKind::Book;
  return RowKind::Story;
}

qreal PlayingListController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  // The height comes from chapterSongsIndex, not from kindOfRow, so that set has to match
  // showListArray before each reload.
  return chapterSongsIndex.contains(path.row) ? 55 : 70;
}

TableViewCell* PlayingListController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  const AudioPtr song = showListArray.value(path.row);
  const RowKind kind = kindOfRow(path.row);
  const QString id = kind == RowKind::Book ? kBookCell : kBaseCell;
  // The cast holds because both identifiers are only ever given to PlayListCell objects in this
  // table.
  auto* cell = static_cast<PlayListCell*>(table->dequeueReusableCellWithIdentifier(id));
  if (!cell) {
    cell = new PlayListCell(TableViewCell::Style::Default, id);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
  }
  cell->setBackgroundColor(UIColor::clear());
  if (!song) return cell;
  // Recycled cells keep their last look, so each branch both shows its own parts and hides those
  // of the other kinds.
  if (kind == RowKind::Chapter) {
    cell->iconView->hide();
    cell->nameNumber->show();
    cell->nameLabel->setFont(UIFont::boldSystemFont(15));
    cell->timeLabel->show();
    cell->chapterNumberLabel->hide();
    const auto chapter = std::dynamic_pointer_cast<Chapter>(song);
    cell->nameNumber->setText(QString::number(chapter ? chapter->audioIndex : 0));
  } else {
    cell->nameNumber->setText(QString());
    cell->nameNumber->hide();
    cell->iconView->show();
    cell->nameLabel->setFont(UIFont::boldSystemFont(16));
    cell->iconView->setImageWithURL(song->faceUrl, UIImage::named(QStringLiteral("songIcon_placeHolder")));
    cell->timeLabel->show();
    cell->chapterNumberLabel->hide();
    if (kind == RowKind::Book) {
      const auto book = std::dynamic_pointer_cast<Song>(song);
      cell->chapterNumberLabel->setText(
          QStringLiteral("共%1集").arg(book ? book->chapterSongs.size() : 0));
      cell->chapterNumberLabel->show();
      // A book's row cannot be played, so it shows no selection; didSelectRowAtIndexPath returns
      // early for it as well.
      cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
      cell->timeLabel->hide();
    } else {
      cell->setSelectionStyle(TableViewCell::SelectionStyle::Blue);
    }
  }
  cell->nameLabel->setText(song->name);
  cell->timeLabel->setText(song->time);
  SongViewController* player = engine();
  // Matched by songId against the engine's current song, so the colour is right even before index
  // has been updated.
  const bool playing = player && player->currentSong && song->songId == player->currentSong->songId;
  cell->nameLabel->setTextColor(playing ? playingColour() : UIColor::grey(0.45));
  cell->timeLabel->setTextColor(playing ? playingColour() : UIColor::grey(0.52));
  cell->nameNumber->setTextColor(playing ? playingColour() : UIColor::grey(0.52));
  // A paused item keeps the playing colour but loses the icon. The empty pixmap also clears an
  // icon left in a recycled cell.
  cell->playIcon->setImage(playing && player->isPlay ? UIImage::named(QStringLiteral("scene_play_selected")) : QPixmap());
  cell->setObjectName(playing ? QStringLiteral("playingRow") : QString());
  return cell;
}

void PlayingListController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  Analytics::event(QStringLiteral("audio_play"), QStringLiteral("playlist"));
  table->deselectRowAtIndexPath(path, true);
  if (kindOfRow(path.row) == RowKind::Book) return;
  const AudioPtr element = showListArray.value(path.row);
  // Set before the engine is called, since changeSongPlaying may run during that call and must
  // already find the flag.
  isManualScroll = true;
  // Back from row to queue: with rows story, book, c1, c2 and queue story, c1, c2, a tap on row 3
  // finds c2 at queue index 2. An item not in the queue gives -1 and starts the queue at 0.
  const qsizetype at = element ? Audio::indexOf(resultArray, element) : -1;
  if (SongViewController* player = engine()) player->changeToSongAtIndex(at < 0 ? 0 : at);
  Analytics::event(QStringLiteral("audio_click"), QStringLiteral("play_list"));
}
