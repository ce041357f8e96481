/*
 * Builds one row of the announcement list. The constructor creates the labels, line and arrow once
 * with fixed styling, setRecord changes just the two texts, so a reused cell takes another record
 * without new children, and layoutSubviews derives the frames from the current size.
 */
#include "messages/PublicMessageTableViewCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

PublicMessageTableViewCell::PublicMessageTableViewCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Subtitle, reuseIdentifier, parent) {
  setSelectionStyle(SelectionStyle::Gray);
  textLabel = new Label(contentView());
  textLabel->setObjectName(QStringLiteral("subjectLabel"));
  textLabel->setFont(UIFont::systemFont(20));
  textLabel->setTextColor(UIColor::gray());
  detailTextLabel = new Label(contentView());
  detailTextLabel->setObjectName(QStringLiteral("timeLabel"));
  detailTextLabel->setFont(UIFont::systemFont(12));
  detailTextLabel->setTextColor(UIColor::rgb255(183, 186, 186));
  segLine = new View(contentView());
  segLine->setBackgroundColor(UIColor::rgb255(177, 231, 233));
  accessory = new ImageView(contentView());
  accessory->setImage(UIImage::named(QStringLiteral("cell_disclosure")));
}

void PublicMessageTableViewCell::setRecord(const QString& subject, const QString& time) {
  textLabel->setText(subject);
  detailTextLabel->setText(time);
}

void PublicMessageTableViewCell::layoutSubviews() {
  const qreal w = width(), h = height();
  // At a row height of 75 the subject spans y 12 to 38, the time 46 to 62, and the line lies at
  // 74. Both texts end 60 before the right edge, clear of the arrow, which begins 40 before it.
  View::setFrameOf(textLabel, QRectF(8 + 12, 12, w - 80, 26));
  View::setFrameOf(detailTextLabel, QRectF(20, 12 + 26 + 8, w - 80, 16));
  View::setFrameOf(segLine, QRectF(20, h - 1, w - 20, 1));
  View::setFrameOf(accessory, QRectF(w - 40, (h - 24) / 2, 24, 24));
}
