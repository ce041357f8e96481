/*
 * Lays out a row for choosing a story, with its picture, texts, download state, a play button and
 * a check box. setSong fills the row and derives the download state, which changeSongState turns
 * into an icon and a shift of the name. Since rows can be reused, that shift is applied only when
 * the icon appears or disappears. The play button doesn't play by itself but posts a notification
 * with the song's id.
 */
#include "lists/AddSongListCell.h"

#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/QivSongUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/QivFileUtil.h"

namespace {
Label* makeLabel(const QRectF& frame, qreal size, const QColor& color, QWidget* parent) {
  auto* l = new Label(frame, parent);
  l->setBackgroundColor(Qt::transparent);
  l->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  l->setFont(UIFont::systemFont(size));
  l->setTextColor(color);
  return l;
}
}  // namespace

AddSongListCell::AddSongListCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setBackgroundColor(Qt::transparent);
  QWidget* c = contentView();
  iconView = new ImageView(QRectF(20, 13, 88, 88), c);
  iconView->setObjectName(QStringLiteral("iconView"));
  iconView->setCornerRadius(15);
  songStateImage = new ImageView(QRectF(130, 13, 24, 23), c);
  songStateImage->setObjectName(QStringLiteral("songStateImage"));
  songStateImage->setImage(UIImage::named(QStringLiteral("scene_songState_downloadUnfinish")));
  // The icon starts hidden and the name starts at its place, x = 130. changeSongState depends on
  // this pairing.
  songStateImage->hide();
  nameLabel = makeLabel(QRectF(130, 13, 273, 25), 19, UIColor::grey(0.2), c);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  ageLabel = makeLabel(QRectF(130, 40, 220, 20), 13, UIColor::grey(0.5), c);
  ageLabel->setObjectName(QStringLiteral("ageLabel"));
  taxonomyLabel = makeLabel(QRectF(130, 60, 273, 20), 14, UIColor::grey(0.45), c);
  taxonomyLabel->setObjectName(QStringLiteral("taxonomyLabel"));
  auto* like = new ImageView(QRectF(130, 87, 16, 14), c);
  like->setContentMode(ImageView::ContentMode::Center);
  like->setImage(UIImage::named(QStringLiteral("scene_digup")));
  favLabel = makeLabel(QRectF(148, 87, 220, 14), 13, UIColor::grey(0.5), c);
  favLabel->setObjectName(QStringLiteral("favLabel"));
  playButton = new Button(QRectF(403, 35, 44, 44), c);
  playButton->setObjectName(QStringLiteral("playBtn"));
  playButton->setImage(UIImage::named(QStringLiteral("scene_play_nomal")), Button::Normal);
  playButton->setImage(UIImage::named(QStringLiteral("scene_play_selected")), Button::Selected);
  playButton->addTarget(this, [this](Button* b) { playBtn(b); });
  // Gets neither pictures nor a handler here; whoever uses the cell has to supply them.
  checkbox = new Button(QRectF(487, 35, 44, 44), c);
  checkbox->setObjectName(QStringLiteral("checkbox"));
}

// The chapter count takes up room, so the category is cut earlier when it is shown. With a count,
// 21 characters become the first 20 and "..."; without one, 27 stay whole and 28 become the first
// 27 and "...".
QString AddSongListCell::taxonomyText(const Song& song) {
  QString category = song.taxonomy;
  if (song.isMultichapter && !song.chapterNumber.isEmpty()) {
    if (category.size() > 20) category = QStringLiteral("%1...").arg(category.left(20));
    return QStringLiteral("%1 / 共%2集").arg(category, song.chapterNumber);
  }
  if (category.size() >= 28) category = QStringLiteral("%1...").arg(category.left(27));
  return category;
}

void AddSongListCell::setSong(const SongPtr& s, qint64) {
  song = s;
  // A null song leaves the previous texts and picture standing, but playBtn then does nothing.
  if (!s) return;
  // A picture already on disk is preferred; otherwise it is requested by address with the
  // placeholder given for the meantime.
  if (QivFileUtil::imageExistsAtSong(*s))
    iconView->setImage(QPixmap::fromImage(QivFileUtil::imageAtSong(*s)));
  else
    iconView->setImageWithURL(QivFileUtil::imageUrlAtSong(*s), UIImage::named(QStringLiteral("songIcon_placeHolder")));
  nameLabel->setText(s->name);
  ageLabel->setText(s->ageLabel);
  taxonomyLabel->setText(taxonomyText(*s));
  favLabel->setText(QString::number(s->diggup_times));
  // The states are 0 for downloaded, -1 for a task in the registry and -3 for neither. Downloaded
  // needs both the store link and the audio file, so a link whose file is missing falls through to
  // the registry test.
  qint64 state = -3;
  if (QivDBUtil::isSong(s->sid, -1) && QivFileUtil::fileExistsAtSong(*s)) state = 0;
  else if (AppDelegate::shared()->downloaders().contains(s->songId)) state = -1;
  changeSongState(state);
}

// Other values are ignored, leaving the icon and state_ as they were.
void AddSongListCell::changeSongState(qint64 state) {
  if (state != -3 && state != -1 && state != 0) return;
  // isVisible is false for a row that is not on screen, even if its icon was switched on. isHidden
  // reports the icon's own setting, so the name is not shifted twice.
  const bool shown = songStateImage->isVisible() || !songStateImage->isHidden();
  if (state == -3) {
    if (shown) {
      songStateImage->hide();
      // Undoes the shift made when the icon appeared: 158 back to 130.
      nameLabel->move(nameLabel->x() - 28, nameLabel->y());
    }
  } else {
    songStateImage->setImage(UIImage::named(state == 0 ? QStringLiteral("scene_songState_downloaded")
                                                       : QStringLiteral("scene_songState_downloading")));
    // Going from downloading to downloaded changes only the picture, because the name has already
    // moved aside.
    if (!shown) {
      songStateImage->show();
      nameLabel->move(nameLabel->x() + 28, nameLabel->y());
    }
  }
  state_ = state;
}

void AddSongListCell::playBtn(Button* sender) {
  if (!song) return;
  AppDelegate* app = AppDelegate::shared();
  // Tapping the song that is already current posts nothing, so it isn't started again.
  if (app->songVC && app->songVC->isCurrentPlayingSongEqualTo(song)) return;
  // Without Wi-Fi only a story linked in the downloaded folder gets through; others end at the
  // notice below.
  if (QivConfigUtil::ReachableViaWiFi() || QivDBUtil::isSong(song->sid, -1)) {
    if (sender) sender->setSelected(true);
    NotificationCenter::defaultCenter().post(
        Notifications::PlaySong, nullptr,
        {{QStringLiteral("celltype"), qint64(-6)}, {QStringLiteral("songId"), song->songId}});
    return;
  }
  // The notice goes over the home view when that is loaded, and otherwise over the cell's own
  // window.
  QWidget* host = app->homeVC && app->homeVC->isViewLoaded() ? app->homeVC->view() : window();
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(host, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(QStringLiteral("似乎已断开与互联网的连接"));
  hud->hide(false, 1.0);
}
