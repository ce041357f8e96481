/*
 * Builds the fixed layout of a playlist row: number and picture at the left, two lines of text in
 * the middle, an icon at the right. The constructor makes every subview as a child of the content
 * view, which therefore owns them, and sets only the placeholder picture; no text is filled in
 * here.
 */
#include "player/PlayListCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
// Left-aligned by default; a caller wanting another alignment sets it afterwards, as the number
// label does.
Label* rowLabel(const QRectF& frame, qreal size, const QColor& colour, QWidget* parent) {
  auto* label = new Label(frame, parent);
  label->setBackgroundColor(UIColor::clear());
  label->setFont(UIFont::systemFont(size));
  label->setTextColor(colour);
  label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}
}  // namespace

PlayListCell::PlayListCell(Style style, const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(style, reuseIdentifier, parent) {
  QWidget* content = contentView();
  nameNumber = rowLabel(QRectF(0, 0, 50, 50), 16, UIColor::grey(0.52), content);
  nameNumber->setObjectName(QStringLiteral("nameNumber"));
  nameNumber->setTextAlignment(Qt::AlignCenter);
  // Made after the number label, so it stacks above it where the two frames overlap, from y 10 to
  // 50.
  iconView = new ImageView(QRectF(0, 10, 50, 50), content);
  iconView->setObjectName(QStringLiteral("iconView"));
  iconView->setImage(UIImage::named(QStringLiteral("songIcon_placeHolder")));
  iconView->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  iconView->setCornerRadius(10);
  nameLabel = rowLabel(QRectF(62, 10, 195, 20), 16, UIColor::grey(0.45), content);
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  chapterNumberLabel = rowLabel(QRectF(62, 30, 190, 20), 12, UIColor::grey(0.52), content);
  chapterNumberLabel->setObjectName(QStringLiteral("chapterNumberLabel"));
  // Has the same frame as chapterNumberLabel, so text set in both is drawn in the same place.
  timeLabel = rowLabel(QRectF(62, 30, 190, 20), 12, UIColor::grey(0.52), content);
  timeLabel->setObjectName(QStringLiteral("timeLabel"));
  // Starts 10 points after the name label, which ends at 62 + 195 = 257.
  playIcon = new ImageView(QRectF(267, 15, 35, 35), content);
  playIcon->setObjectName(QStringLiteral("playIcon"));
  playIcon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
}
