/*
 * Draws one chapter's row and works out whether it can be chosen. setSongData asks downloadStateOf
 * for the state, passes it to changeSongState for the mark and derives rowEnabled from it; the
 * picker then calls setChosen on an enabled row. Cells are reused, so each fill must undo what the
 * former row hid or showed.
 */
#include "download/ChapterDownloadSongCell.h"

#include "app/AppDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

ChapterDownloadSongCell::ChapterDownloadSongCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setSelectionStyle(SelectionStyle::None);
  View* content = contentView();
  songStateImage = new ImageView(QRectF(15, 16, 17, 17), content);
  songStateImage->setObjectName(QStringLiteral("songStateImage"));
  songStateImage->hide();

  checkView = new ImageView(QRectF(735, 18, 24, 24), content);
  checkView->setObjectName(QStringLiteral("checkView"));

  // 735 - 65 = 670 wide from x 40, so a long name ends at 710, before the tick at 735.
  nameLabel = new Label(QRectF(40, 12, 735 - 65, 25), content);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setFont(UIFont::boldSystemFont(18));
  nameLabel->setTextColor(UIColor::grey(0.45));
  nameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  nameLabel->setBackgroundColor(UIColor::clear());

  sizeLabel = new Label(QRectF(42, 44, 100, 16), content);
  sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
  sizeLabel->setFont(UIFont::systemFont(12));
  sizeLabel->setTextColor(UIColor::grey(0.52));
  sizeLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  sizeLabel->setBackgroundColor(UIColor::clear());
}

// Downloaded needs both the record and the file, so a chapter whose file is gone can be chosen
// again unless it is among the downloaders. The record is looked up by sid, the running task by
// songId.
int ChapterDownloadSongCell::downloadStateOf(const AudioPtr& chapter) {
  if (!chapter) return -3;
  if (QivDBUtil::isSong(chapter->sid, -7) && QivFileUtil::fileExistsAtSong(*chapter)) return 0;
  if (AppDelegate::shared()->downloaders().contains(chapter->songId)) return -1;
  return -3;
}

void ChapterDownloadSongCell::changeSongState(int code) {
  if (code == 0) {
    songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloaded")));
    songStateImage->show();
  } else if (code == -1) {
    songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloading")));
    songStateImage->show();
  } else {
    songStateImage->hide();
  }
}

// Changes the picture only; whether the tick is visible is up to setSongData.
void ChapterDownloadSongCell::setChosen(bool chosen) {
  isSelected = chosen;
  checkView->setImage(UIImage::named(chosen ? QStringLiteral("chapterDownloadView_selected")
                                            : QStringLiteral("chapterDownloadView_unselected")));
}

void ChapterDownloadSongCell::setSongData(const AudioPtr& chapter) {
  chapterSong = chapter;
  if (!chapter) return;
  nameLabel->setText(chapter->name);
  sizeLabel->setText(chapter->filesizeLabel);
  const int state = downloadStateOf(chapter);
  changeSongState(state);
  rowEnabled = state == -3;
  if (!rowEnabled) {
    isSelected = false;
    checkView->hide();
  } else {
    // Needed on reuse: a cell that last showed a downloading chapter has its tick hidden.
    checkView->show();
  }
  setUserInteractionEnabled(rowEnabled);
}
