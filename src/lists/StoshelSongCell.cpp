/*
 * Lays out one story row once and refills it for each story it is given. The constructor creates
 * the child widgets with fixed frames, and setSong then chooses, by list type, which of them show
 * and where. Covers come from the local cover folder when present and otherwise load in the
 * background. Because a row can be given another story while a load is running, the song field
 * also serves to tell whether an arriving picture still belongs to it.
 */
#include "lists/StoshelSongCell.h"

#include <QGraphicsDropShadowEffect>

#include "model/Song.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

StoshelSongCell::StoshelSongCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setSelectedBackgroundColor(UIColor::rgb255(222, 246, 248));
  iconView = new ImageView(QRectF(10, 10, 68, 90), contentView());
  iconView->setObjectName(QStringLiteral("iconView"));
  iconView->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  iconView->setImage(UIImage::named(QStringLiteral("List_placeholder.png")));
  auto* shadow = new QGraphicsDropShadowEffect(iconView);
  shadow->setColor(QColor(0, 0, 0, 128));
  shadow->setOffset(2, 2);
  shadow->setBlurRadius(2);
  iconView->setGraphicsEffect(shadow);

  nameLabel = new Label(QRectF(88, 10, 220, 20), contentView());
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setFont(UIFont::boldSystemFont(16));
  nameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ageLabel = new Label(QRectF(88, 35, 180, 20), contentView());
  ageLabel->setObjectName(QStringLiteral("ageLabel"));
  ageLabel->setFont(UIFont::systemFont(14));
  ageLabel->setTextColor(UIColor::rgbF(0.5, 0.5, 0.5));
  ageLabel->setCornerRadius(3);
  categoryLabel = new Label(QRectF(88, 55, 180, 20), contentView());
  categoryLabel->setObjectName(QStringLiteral("categoryLabel"));
  categoryLabel->setFont(UIFont::systemFont(14));
  categoryLabel->setTextColor(UIColor::rgbF(0.5, 0.5, 0.5));
  // Starts on the same spot as the age label; setSong moves it behind the age text when there is
  // one.
  downloadedMark = new ImageView(QRectF(88, 35, 20, 20), contentView());
  downloadedMark->setObjectName(QStringLiteral("downloadedMark"));
  downloadedMark->setContentMode(ImageView::ContentMode::ScaleAspectFit);
  downloadedMark->setImage(UIImage::named(QStringLiteral("tableViewCell_downloaded.png")));
  dropDownBtn = new Button(QRectF(260, 15, 80, 80), contentView());
  dropDownBtn->setObjectName(QStringLiteral("dropDownBtn"));
  dropDownBtn->setImage(UIImage::named(QStringLiteral("Cell_Btn_dropDown.png")));
}

// A category (-5) has no name here and gives an empty text, although setSong lays it out like a
// downloaded story.
QString StoshelSongCell::listNameForType(qint64 type) {
  switch (type) {
    case -4:
      return QStringLiteral("favorited");
    case -3:
      return QStringLiteral("latestplay");
    case -2:
      return QStringLiteral("downloading");
    case -1:
      return QStringLiteral("downloaded");
    default:
      return QString();
  }
}

void StoshelSongCell::setSong(const std::shared_ptr<Song>& s, qint64 type) {
  // Stored before any load starts, since the callback compares against it. With a null story the
  // method ends early, and a cover still on its way for the former story is dropped.
  song = s;
  listType = listNameForType(type);
  if (!song) return;
  if (QivFileUtil::imageExistsAtSong(*song)) {
    iconView->setImage(QPixmap::fromImage(QivFileUtil::imageAtSong(*song)));
  } else {
    // The placeholder goes in first, so a refilled row does not show the former story's cover
    // while loading or after a failed load.
    iconView->setImage(UIImage::named(QStringLiteral("List_placeholder.png")));
    const QString url = QivFileUtil::imageUrlAtSong(*song);
    const bool keepCover = type == -1 || type == -5;
    QPointer<StoshelSongCell> self(this);
    const std::shared_ptr<Song> shown = song;
    ImageLoader::shared()->load(url, this, [self, shown, keepCover](const QPixmap& image, const QString& error) {
      // The picture is used only if the row still exists, still shows the same story object and
      // the load succeeded. Otherwise it is neither shown nor kept.
      if (!self || self->song != shown || !error.isEmpty() || image.isNull()) return;
      self->iconView->setImage(image);
      // A downloaded story keeps its cover in the cover folder.
      if (keepCover) QivFileUtil::addImageAtSong(*shown);
    });
  }
  nameLabel->setText(song->name);
  // The offset makes the negative list types positive tags: -1 becomes 119, -4 becomes 116 and -5
  // becomes 115.
  dropDownBtn->setTag(int(type + 120));

  if (type == -4 || type == -3) {
    // Favourites and recent stories need not be downloaded, so the downloaded folder (-1) is asked
    // before the mark is shown.
    const bool downloaded = QivDBUtil::isSong(song->sid, -1);
    if (!song->ageLabel.isEmpty()) {
      ageLabel->setText(QStringLiteral("%1 ").arg(song->ageLabel));
      // The text must be set and fitted before its width is read. A label 40 wide puts the mark at
      // 88 + 40 + 5 = 133.
      ageLabel->sizeToFit();
      ageLabel->setFrame(QRectF(88, 35, ageLabel->width(), 20));
      ageLabel->show();
      downloadedMark->setFrame(QRectF(88 + ageLabel->width() + 5, 35, 20, 20));
    } else {
      ageLabel->hide();
      downloadedMark->setFrame(QRectF(88, 35, 20, 16));
    }
    downloadedMark->setVisible(downloaded);
    dropDownBtn->show();
    categoryLabel->hide();
  } else if (type == -1 || type == -5) {
    // Moves the category up from y 55 to the line of the age label, which is hidden for these
    // types.
    categoryLabel->setFrame(QRectF(88, 35, 180, 20));
    categoryLabel->setText(song->taxonomy);
    categoryLabel->show();
    ageLabel->hide();
    downloadedMark->hide();
    dropDownBtn->show();
  }
}
