#pragma once
#include "platform/ui/TableViewCell.h"

class ActivityIndicatorView;
class ImageView;
class Label;

// The load-more row at the end of a paged list: one line of text from a
// fixed table with a small spinner to its left.
class LoadCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit LoadCell(const QString& reuseIdentifier = QStringLiteral("LoadCell"), QWidget* parent = nullptr);
  void setType(int type);
  int type() const { return type_; }
  // The text of a type; empty outside 0..12.
  static QString textForType(int type);

  Label* label = nullptr;
  ActivityIndicatorView* spinner = nullptr;

 protected:
  void layoutSubviews() override;

 private:
  int type_ = 0;
};

// The end-of-list row: a picture saying that there is nothing more.
class WarningCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit WarningCell(const QString& reuseIdentifier = QStringLiteral("WarningCell"), QWidget* parent = nullptr);
  // The same with the picture centred on the given point.
  WarningCell(const QString& reuseIdentifier, const QPointF& center, QWidget* parent = nullptr);
  void setSelected(bool selected, bool animated = false) override;

  ImageView* warningImg = nullptr;
};
