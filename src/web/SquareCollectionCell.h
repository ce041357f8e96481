#pragma once
#include <QPointer>

#include "platform/ui/GridView.h"

class Button;
class Label;

// One tile of the activity square: the tile's picture as a button and its
// title under it (166 x 218).
class SquareCollectionCell : public GridViewCell {
  Q_OBJECT
 public:
  static constexpr int kWidth = 166;
  static constexpr int kHeight = 218;
  explicit SquareCollectionCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
  QPointer<Button> squareBtn;
  QPointer<Label> squareLabel;
  // Selection leaves the tile's background clear.
  void setSelected(bool on) override;
};
