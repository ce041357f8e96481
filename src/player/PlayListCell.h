#pragma once
#include <QPointer>

#include "platform/ui/TableViewCell.h"

class ImageView;
class Label;

// A row of the playing list: the chapter's number or the cover on the left,
// the name, the chapter count (books) or the duration under it, and the
// playing mark on the right.
class PlayListCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit PlayListCell(Style style, const QString& reuseIdentifier, QWidget* parent = nullptr);

  QPointer<Label> nameNumber;
  QPointer<ImageView> iconView;
  QPointer<Label> nameLabel;
  QPointer<Label> chapterNumberLabel;
  QPointer<Label> timeLabel;
  QPointer<ImageView> playIcon;
};
