/*
 * Builds a grid tile with a square picture button above a centred title, and keeps its background
 * clear.
 */
#include "web/SquareCollectionCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

SquareCollectionCell::SquareCollectionCell(const QString& reuseIdentifier, QWidget* parent)
    : GridViewCell(reuseIdentifier, parent) {
  resize(kWidth, kHeight);
  setBackgroundColor(UIColor::clear());
  squareBtn = new Button(QRectF(0, 0, kWidth, kWidth), this);
  squareBtn->setObjectName(QStringLiteral("squareBtn"));
  // The title starts at 166 + 12 = 178 and ends at 212, inside the tile's 218.
  squareLabel = new Label(QRectF(0, kWidth + 12, kWidth, 34), this);
  squareLabel->setObjectName(QStringLiteral("squareLabel"));
  squareLabel->setFont(UIFont::boldSystemFont(19));
  squareLabel->setTextColor(UIColor::fromHex(QStringLiteral("#34B5BC")));
  squareLabel->setTextAlignment(Qt::AlignHCenter);
}

void SquareCollectionCell::setSelected(bool on) {
  // The base runs first, so the clear background set afterwards wins over any it applies.
  GridViewCell::setSelected(on);
  setBackgroundColor(UIColor::clear());
}
