// The story detail popup's chapters and related tabs.
#include "app/AppDelegate.h"
#include "catalog/ChapterSongCell.h"
#include "catalog/InforBriefView.h"
#include "catalog/SongInfoViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "views/AttributedLabel.h"
#include "player/SongViewController.h"

namespace {
// Covers carry this base plus their index in the list; the push methods subtract it to find the
// story again.
constexpr int kCoverBase = 400;
constexpr int kPerRow = 5;
const QString kEmptyLabel = QStringLiteral("relatedEmptyLabel");
}  // namespace

// --- the chapters tab --------------------------------------------------------------------

void SongInfoViewController::initSongTableView() {
  // Lies right below the strip (195 + 43 = 238), in the same frame as the other two tab contents,
  // so that selectTab can switch by raising one of them.
  songTabelView = new TableView(QRectF(0, 238, 784, 410), showView);
  songTabelView->setObjectName(QStringLiteral("songTabelView"));
  songTabelView->setBackgroundColor(UIColor::white());
  songTabelView->setSeparatorStyle(TableView::SeparatorStyle::None);
  songTabelView->setTableFooterView(new View(QRectF(0, 0, 784, 0)));
  songTabelView->setRowHeight(60);
  // From here on the table asks this controller for rows and cells, which are read from
  // chapterSongList and not from currentSong.
  songTabelView->setDataSource(this);
  songTabelView->setTableDelegate(this);
  songTabelView->show();
}

void SongInfoViewController::reloadChapterCell() {
  // No table exists for a story without chapters.
  if (songTabelView) songTabelView->reloadData();
}

qint64 SongInfoViewController::numberOfRowsInSection(TableView*, qint64) { return chapterSongList.size(); }

TableViewCell* SongInfoViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The row number is part of the identifier, so a cell is reused only for the row it was made
  // for.
  const QString identifier = QStringLiteral("SongCell%1").arg(path.row);
  auto* cell = qobject_cast<ChapterSongCell*>(table->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = new ChapterSongCell(identifier);
  // A row beyond the list yields a null chapter; the playing test below allows for that.
  const ChapterPtr chapter = chapterSongList.value(path.row);
  cell->setSongData(chapter);
  SongViewController* engine = AppDelegate::shared()->songVC;
  const bool playing = chapter && engine && engine->currentSong && engine->currentSong->sid == chapter->sid;
  // The empty pixmap is needed, since a reused cell could otherwise keep the icon from when its
  // chapter was playing.
  cell->playIcon->setImage(playing ? UIImage::named(QStringLiteral("scene_play_selected")) : QPixmap());
  return cell;
}

void SongInfoViewController::didSelectRowAtIndexPath(TableView*, const IndexPath& path) {
  didSelectChapterAtRow(path.row);
}

// --- the related tab ---------------------------------------------------------------------

void SongInfoViewController::initRelateScrollPanel() {
  relateScrollView = new ScrollView(QRectF(0, 238, 784, 410), showView);
  relateScrollView->setObjectName(QStringLiteral("relateScrollView"));
  relateScrollView->setBackgroundColor(UIColor::white());
  // Both panels are made with height 0 and get their size in layoutRelatedGrid, once the related
  // stories are known.
  relateClosePanel = new InforBriefView(QRectF(0, 0, 784, 0), QStringLiteral("相同系列"));
  relateClosePanel->setObjectName(QStringLiteral("relateClosePanel"));
  recommendPanel = new InforBriefView(QRectF(0, 0, 784, 0), QStringLiteral("猜你喜欢"));
  recommendPanel->setObjectName(QStringLiteral("recommendPanel"));
  relateScrollView->addSubview(relateClosePanel);
  relateScrollView->addSubview(recommendPanel);
  relateScrollView->show();
}

// Height of a grid of n covers, five to a row: 50 for the title plus 165 for each row begun. Five
// covers give 215 and six give 380. An empty list gives 0, so its panel takes no room.
qreal SongInfoViewController::relatedPanelHeight(qsizetype n) {
  return n <= 0 ? 0 : qreal((n - 1) / kPerRow + 1) * 165 + 50;
}

// Fills a panel from scratch on each call. The old covers and names go first, hidden at once and
// deleted later, while the panel's own title is kept.
void SongInfoViewController::layoutRelatedGrid(InforBriefView* panel, const QVariantList& items, bool sameSeries) {
  for (QWidget* old : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (old == panel->titleLable) continue;
    old->hide();
    old->deleteLater();
  }
  for (int i = 0; i < items.size(); ++i) {
    const QVariantMap item = items.at(i).toMap();
    // Item 7 is in the third column of the second row: x = 2 * 152 + 30 = 334, y = 165 + 50 = 215.
    const qreal x = (i % kPerRow) * 152 + 30;
    const qreal y = (i / kPerRow) * 165 + 50;
    auto* cover = new Button(QRectF(x, y, 116, 116), panel);
    cover->setObjectName(QStringLiteral("%1Cover%2").arg(sameSeries ? "relate" : "recommend").arg(i));
    cover->setTag(kCoverBase + i);
    cover->setCornerRadius(10);
    auto* picture = new ImageView(QRectF(0, 0, 116, 116), cover);
    picture->setCornerRadius(10);
    picture->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    picture->setImageWithURL(item.value(QStringLiteral("audio_icon")).toString(),
                             UIImage::named(QStringLiteral("placeholder_editSceneSong")));
    // The flag is compared as text, so it is recognised whether it came as a number or a string.
    // The badge is 116 / 2 - 6 = 52 on a side.
    if (item.value(QStringLiteral("is_yuanchuang")).toString() == QLatin1String("1")) {
      auto* badge = new ImageView(QRectF(0, 0, 116 / 2 - 6, 116 / 2 - 6), cover);
      badge->setObjectName(QStringLiteral("originalBadge"));
      badge->setImage(UIImage::named(QStringLiteral("Cell_original")));
    }
    // The index in the tag means something only together with its list, so each grid has its own
    // handler.
    if (sameSeries) cover->addTarget(this, [this](Button* b) { pushRelateSong(b); });
    else cover->addTarget(this, [this](Button* b) { pushRecommendSong(b); });
    cover->show();
    // Starts 5 below the cover and has room for 35, ending at 156 of the 165 that a row takes.
    auto* name = new Label(QRectF(x, y + 121, 116, 35), panel);
    name->setText(item.value(QStringLiteral("audio_name")).toString());
    name->setFont(UIFont::systemFont(14));
    name->setTextColor(UIColor::rgb255(115, 115, 115));
    name->setNumberOfLines(2);
    name->setBackgroundColor(UIColor::clear());
    name->sizeToFit();
    name->show();
  }
  panel->setViewHeight(relatedPanelHeight(items.size()));
}

void SongInfoViewController::updateSongRelatedPanel() {
  if (!relateScrollView) return;
  // The push methods look tags up in these two lists, so they must be the very ones the grids
  // below are built from.
  relateSongsArray = currentSong->relatedCloseAudio;
  recommendSongsArray = currentSong->relatedAudio;
  // Removes the notice left by an earlier refresh, which would otherwise lie over the new covers.
  for (QWidget* old : relateScrollView->contentView()->findChildren<QWidget*>(kEmptyLabel)) {
    old->hide();
    old->deleteLater();
  }
  layoutRelatedGrid(relateClosePanel, relateSongsArray, true);
  layoutRelatedGrid(recommendPanel, recommendSongsArray, false);
  // With both lists empty both panels have height 0, and the notice alone sets the content size.
  if (relateSongsArray.isEmpty() && recommendSongsArray.isEmpty()) {
    auto* empty = new Label(QRectF(0, 0, 784, 200));
    empty->setObjectName(kEmptyLabel);
    empty->setText(QStringLiteral("暂无相关内容"));
    empty->setFont(UIFont::systemFont(18));
    empty->setTextAlignment(Qt::AlignHCenter);
    empty->setTextColor(UIColor::gray());
    empty->setBackgroundColor(UIColor::white());
    relateScrollView->addSubview(empty);
    empty->show();
    relateScrollView->setContentSize(QSizeF(784, 200));
    return;
  }
  // Both grids must be laid out before this, as the second panel is placed by the height of the
  // first. With 6 and 3 items they take 380 + 215 = 595.
  recommendPanel->setFrame(QRectF(0, relateClosePanel->y() + relateClosePanel->height(), 784, recommendPanel->height()));
  relateScrollView->setContentSize(QSizeF(784, relateClosePanel->height() + recommendPanel->height()));
}

void SongInfoViewController::pushRelateSong(Button* sender) { openRelatedStory(relateSongsArray, sender->tag() - kCoverBase); }

void SongInfoViewController::pushRecommendSong(Button* sender) {
  openRelatedStory(recommendSongsArray, sender->tag() - kCoverBase);
}

// Turns the open popup to another story: the old body goes, the data is emptied, and loading
// starts by id. An index outside the list or an entry without an id leaves the present story
// untouched.
void SongInfoViewController::openRelatedStory(const QVariantList& list, int index) {
  if (index < 0 || index >= list.size()) return;
  // The id is copied out before anything is torn down.
  const QString audioId = list.at(index).toMap().value(QStringLiteral("audio_id")).toString();
  if (audioId.isEmpty()) return;
  removeBody();
  // This kind makes updateBodyView rebuild the removed body, and makes playByKind play through
  // playSingleSong from now on.
  cellType = -11;
  // The popup turns to the other story: nothing of the one it showed is kept.
  currentSong = std::make_shared<Song>();
  // The new story has just its id until the data is loaded.
  currentSong->songId = audioId;
  // Cleared along with the story, so that no chapter of the old one can be listed or played under
  // the new one.
  chapterSongList.clear();
  loadAudioInfoWithAudioId(audioId);
}
