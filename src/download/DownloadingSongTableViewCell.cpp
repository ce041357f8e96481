/*
 * Draws one row of the downloading list and asks for confirmation before its item is removed. The
 * list controller fills the icon, title, state text, progress and song each time the cell is used.
 * The row doesn't touch the download task itself: a confirmed removal is posted as a notification
 * carrying the item, and whoever observes it does the work.
 */
#include "download/DownloadingSongTableViewCell.h"

#include <cmath>

#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
const QColor kBarColour = UIColor::rgbF(0.369, 0.847, 0.859);
}

DownloadingSongTableViewCell::DownloadingSongTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setSelectionStyle(SelectionStyle::Blue);
  View* content = contentView();
  iconView = new ImageView(QRectF(20, 13, 88, 88), content);
  iconView->setObjectName(QStringLiteral("iconView"));
  iconView->setCornerRadius(15);

  songTitle = new Label(QRectF(130, 13, 600, 30), content);
  songTitle->setObjectName(QStringLiteral("songTitle"));
  songTitle->setFont(UIFont::boldSystemFont(18));
  songTitle->setTextColor(UIColor::grey(0.45));
  songTitle->setBackgroundColor(UIColor::clear());

  progressView = new ProgressView(QRectF(130, 58, 450, 6), content);
  progressView->setObjectName(QStringLiteral("progressView"));
  progressView->setTrackTintColor(UIColor::rgbF(0.82, 0.949, 0.953));
  progressView->setProgressTintColor(kBarColour);

  // Written as centre minus half the size: the label is centred on (610, 61), level with the
  // middle of the bar, which runs from 58 to 64.
  progressLabel = new Label(QRectF(610 - 25, 61 - 15, 50, 30), content);
  progressLabel->setObjectName(QStringLiteral("progressLabel"));
  progressLabel->setText(QStringLiteral("0%"));
  progressLabel->setTextColor(kBarColour);
  progressLabel->setFont(UIFont::systemFont(18));
  progressLabel->setTextAlignment(Qt::AlignCenter);

  tipsLabel = new Label(QRectF(130, 75, 300, 20), content);
  tipsLabel->setObjectName(QStringLiteral("tipsLabel"));
  tipsLabel->setFont(UIFont::systemFont(14));
  tipsLabel->setTextColor(UIColor::gray());
  tipsLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  tipsLabel->setBackgroundColor(UIColor::clear());

  removeButton = new Button(QRectF(740, 37, 40, 40), content);
  removeButton->setObjectName(QStringLiteral("removeButton"));
  removeButton->setImage(UIImage::named(QStringLiteral("download_downloading_remove")));
  removeButton->addTarget(this, [this](Button*) { dropDownClick(); });
}

QString DownloadingSongTableViewCell::percentText(float progress) {
  // Truncated, not rounded, so 0.999 shows "99%" and "100%" appears only once the progress reaches
  // 1.
  return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(static_cast<double>(progress) * 100)));
}

void DownloadingSongTableViewCell::setProgress(float progress) {
  // Bar and label are set together from the same value; setting the bar alone would leave an old
  // percentage beside it.
  progressView->setProgress(progress);
  progressLabel->setText(percentText(progress));
}

void DownloadingSongTableViewCell::dropDownClick() {
  auto* alert = new AlertView(QStringLiteral("删除"), QStringLiteral("是否删除这个故事？"), QStringLiteral("取消"),
                              {QStringLiteral("删除")});
  // The row may be reused while the alert is open: the item asked about is
  // the one removed.
  const AudioPtr item = song;
  // The handler captures the item and not the cell, so it stays valid even if the cell is gone by
  // the time of the answer.
  alert->setOnClicked([item](AlertView*, int index) {
    // Index 0 is the cancel button; a row never given an item posts nothing.
    if (index == 0 || !item) return;
    NotificationCenter::defaultCenter().post(Notifications::DownloadingSongRemove, nullptr,
                                             {{QStringLiteral("song"), QVariant::fromValue(item)}});
  });
  alert->show();
}

void DownloadingSongTableViewCell::alertClickedButtonAtIndex(int index) {
  // Unlike the handler in dropDownClick, this reads the song the cell holds at the moment of the
  // call, which changes when the row is reused.
  if (index == 0 || !song) return;
  NotificationCenter::defaultCenter().post(Notifications::DownloadingSongRemove, nullptr,
                                           {{QStringLiteral("song"), QVariant::fromValue(song)}});
}
