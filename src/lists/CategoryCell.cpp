/*
 * Builds a table row of five picture buttons with names below them and reports the category of a
 * tapped one. The constructor makes all the buttons and labels once at fixed places, and
 * setCategoryData later fills them and keeps a copy of each map. A tap is traced to its slot
 * through the button's tag, and the stored map goes to the delegate. Tags 121 to 125 stand for
 * slots 0 to 4, so the code that builds, fills and handles taps must keep the same base.
 */
#include "lists/CategoryCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

namespace {
// Left edges are 160 apart and each slot is 110 wide, which leaves gaps of 50; the last slot ends
// at 785.
constexpr qreal kSlotX[CategoryCell::kSlots] = {35, 195, 355, 515, 675};
const char* const kPlaceholder = "placeholder_editSceneSong";
}  // namespace

CategoryCell::CategoryCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  for (int k = 0; k < kSlots; ++k) {
    iconView[k] = creatIconViewWithFrame(QRectF(kSlotX[k], 20, 110, 110), 121 + k);
    nameLabel[k] = createNameLabelWithFrame(QRectF(kSlotX[k], 135, 110, 20));
  }
}

// A count of 3 reads names[2], "ThreeCategoryCell". A count outside 1 to 5 gives an empty string
// instead of reading past the array.
QString CategoryCell::identifierForCount(int n) {
  static const char* const names[] = {"OneCategoryCell", "TwoCategoryCell", "ThreeCategoryCell", "FourCategoryCell",
                                      "FiveCategoryCell"};
  return n >= 1 && n <= 5 ? QString::fromLatin1(names[n - 1]) : QString();
}

Button* CategoryCell::creatIconViewWithFrame(const QRectF& frame, int tag) {
  auto* button = new Button(frame, contentView());
  // Object names count from 1: tag 121 becomes "iconView1".
  button->setObjectName(QStringLiteral("iconView%1").arg(tag - 120));
  button->setImage(UIImage::named(QString::fromLatin1(kPlaceholder)));
  button->setCornerRadius(15);
  button->setTag(tag);
  button->addTarget(this, [this](Button* b) { onClickAction(b); });
  return button;
}

Label* CategoryCell::createNameLabelWithFrame(const QRectF& frame) {
  auto* label = new Label(frame, contentView());
  label->setBackgroundColor(UIColor::clear());
  label->setTextAlignment(Qt::AlignCenter);
  label->setFont(UIFont::systemFont(14));
  label->setTextColor(UIColor::rgbF(0.45, 0.45, 0.45));
  return label;
}

void CategoryCell::setCategoryData(const QVariantMap& d1, const QVariantMap& d2, const QVariantMap& d3,
                                   const QVariantMap& d4, const QVariantMap& d5) {
  const QVariantMap* data[kSlots] = {&d1, &d2, &d3, &d4, &d5};
  for (int k = 0; k < kSlots; ++k) {
    Button* button = iconView[k];
    if (data[k]->isEmpty()) {
      // Shrunk to nothing at the origin: neither seen nor tapped.
      if (k > 0) button->setFrame(QRectF(0, 0, 0, 0));
      continue;
    }
    button->setTag(121 + k);
    // Set before the download starts, so a reused row does not go on showing its former category's
    // picture while the new one loads or when there is no address.
    button->setImage(UIImage::named(QString::fromLatin1(kPlaceholder)));
    const QString url = data[k]->value(QStringLiteral("cat_icon_url")).toString();
    if (!url.isEmpty()) {
      button->loadImage(url, Qt::KeepAspectRatio);
    }
    nameLabel[k]->setText(data[k]->value(QStringLiteral("cat_name")).toString());
    // Copied because the arguments are references that need not outlive this call, while a tap
    // comes later.
    dataDictionary[k] = *data[k];
  }
}

void CategoryCell::onClickAction(Button* sender) {
  if (!sender || !delegate) return;
  // Tag 123 gives slot 2. The range test below keeps a foreign tag from indexing outside
  // dataDictionary.
  const int k = sender->tag() - 121;
  if (k < 0 || k >= kSlots) return;
  delegate->pushToListFromCategory(dataDictionary[k]);
}
