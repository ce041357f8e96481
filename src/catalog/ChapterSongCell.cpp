/*
 * Fills one reusable chapter row and works out its download mark from the database, the file
 * system and the running downloads. The constructor creates the fixed parts, setSongData may then
 * run many times with different chapters, and layoutSubviews keeps the separator at the row's
 * current size.
 */
#include "catalog/ChapterSongCell.h"

#include "app/AppDelegate.h"
#include "download/QivSongUtil.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

ChapterSongCell::ChapterSongCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setSelectionStyle(SelectionStyle::None);
  View* content = contentView();
  songStateImage = new ImageView(QRectF(15, 22, 17, 17), content);
  songStateImage->setImage(UIImage::named(QStringLiteral("songInfoView_isInLocal")));
  songStateImage->hide();

  nameLabel = new Label(QRectF(40, 20, 604, 25), content);
  nameLabel->setFont(UIFont::systemFont(17));
  nameLabel->setTextColor(UIColor::rgb255(115, 115, 115));
  nameLabel->setNumberOfLines(1);
  nameLabel->setTextAlignment(Qt::AlignLeft);
  nameLabel->setBackgroundColor(UIColor::clear());

  timeLabel = new Label(QRectF(704, 20, 60, 20), content);
  timeLabel->setFont(UIFont::boldSystemFont(16));
  timeLabel->setTextColor(UIColor::rgb255(183, 186, 186));
  timeLabel->setTextAlignment(Qt::AlignLeft);
  timeLabel->setBackgroundColor(UIColor::clear());

  playIcon = new ImageView(QRectF(0, 10, 40, 40), content);
  playIcon->setObjectName(QStringLiteral("playIcon"));
}

// The separator is created on the first layout and only moved afterwards. In a row 60 high it lies
// at y 59, starting level with the name.
void ChapterSongCell::layoutSubviews() {
  if (!segLine) {
    segLine = new View(contentView());
    segLine->setBackgroundColor(UIColor::rgb255(217, 238, 239));
    segLine->show();
  }
  segLine->setFrame(QRectF(40, height() - 1, width() - 40, 1));
}

int ChapterSongCell::downloadStateOf(const ChapterPtr& chapter) {
  if (!chapter) return -3;
  // Both the database link and the file are required. A chapter whose link exists but whose file
  // is gone falls through to the registry check, which looks it up by songId instead of sid.
  if (QivDBUtil::isSong(chapter->sid, -7) && QivFileUtil::fileExistsAtSong(*chapter)) return 0;
  if (AppDelegate::shared()->downloaders().contains(chapter->songId)) return -1;
  return -3;
}

void ChapterSongCell::setSongData(const ChapterPtr& chapter) {
  chapterSong = chapter;
  // A null chapter clears chapterSong but leaves the labels and marks as they were.
  if (!chapter) return;
  // The full width is restored first because the previous chapter's sizeToFit may have left the
  // label narrow.
  nameLabel->setFrame(QRectF(40, 20, 604, 25));
  nameLabel->setText(chapter->name);
  nameLabel->sizeToFit();
  // A long name leaves room for the playing mark and the duration.
  if (nameLabel->width() > 604) nameLabel->setFrame(QRectF(40, 20, 604, nameLabel->height()));
  timeLabel->setText(chapter->time);
  // The mark follows the fitted name: a name 200 wide puts it at x 245. At the cap of 604 it spans
  // 649 to 689, still left of the duration at 704.
  playIcon->setFrame(QRectF(nameLabel->x() + nameLabel->width() + 5, 10, 40, 40));
  switch (downloadStateOf(chapter)) {
    case 0:
      songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloaded")));
      songStateImage->show();
      break;
    case -1:
      songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloading")));
      songStateImage->show();
      break;
    default:
      // A reused row may still show the mark of its previous chapter, so it is hidden explicitly.
      songStateImage->hide();
  }
}
