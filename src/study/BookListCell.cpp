/*
 * Builds a table row of four equal book slots and fills them one at a time from book records. The
 * constructor creates the views in a loop and stores them in the separately named fields; the slot
 * accessors turn a number from 1 to 4 back into those fields, and fillSlot uses them to set cover,
 * title and age. Cells are reused, so a slot keeps its old content until it is filled again.
 */
#include "study/BookListCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/WenloConfig.h"

namespace {
// Slots start at 20, 215, 410 and 605, and the last ends at 795. The cover is centred in its slot:
// 16 + 158 + 16 = 190.
constexpr int kSlotW = 190;
constexpr int kSlotH = 236;
constexpr int kCoverX = 16;
constexpr int kCoverW = 158;
constexpr int kCoverH = 150;
}  // namespace

BookListCell::BookListCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setSelectionStyle(SelectionStyle::None);
  setBackgroundColor(UIColor::rgb255(239, 242, 242));
  // These arrays hold the addresses of the fields, so the loop can assign them by index. All five
  // must list the slots in the same order, or a slot's parts would end up mixed.
  View** views[] = {&indexOneView, &indexTwoView, &indexThreeView, &indexFourView};
  ImageView** images[] = {&bookImageView, &bookImgViewIndexTwo, &bookImgViewIndexThree, &bookImgViewIndexFour};
  Label** names[] = {&bookNameLabel, &bookNameLabelIndexTwo, &bookNameLabelIndexThree, &bookNameLabelIndexFour};
  Label** ages[] = {&bookAgeLabel, &bookAgeLabelIndexTwo, &bookAgeLabelIndexThree, &bookAgeLabelIndexFour};
  Button** buttons[] = {&bookBtnIndexOne, &bookBtnIndexTwo, &bookBtnIndexThree, &bookBtnIndexFour};
  for (int i = 0; i < 4; ++i) {
    auto* slot = new View(QRectF(20 + i * (kSlotW + 5), 8, kSlotW, kSlotH), contentView());
    slot->setObjectName(QStringLiteral("slot%1").arg(i + 1));
    slot->setBackgroundColor(Qt::white);
    slot->setCornerRadius(10);
    auto* cover = new ImageView(QRectF(kCoverX, 12, kCoverW, kCoverH), slot);
    cover->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    auto* name = new Label(QRectF(kCoverX, 12 + kCoverH + 6, kCoverW, 40), slot);
    name->setFont(UIFont::systemFont(14));
    name->setNumberOfLines(2);
    name->setTextColor(UIColor::rgb255(74, 90, 106));
    // The y of 0 is provisional; fillSlot places the age once the title's height is known.
    auto* age = new Label(QRectF(kCoverX, 0, kCoverW, 16), slot);
    age->setFont(UIFont::systemFont(12));
    age->setTextColor(UIColor::rgb255(252, 107, 33));
    // Created last, so it lies above the slot's other views and takes the taps for the whole area.
    auto* button = new Button(QRectF(0, 0, kSlotW, kSlotH), slot);
    button->setTag(101 + i);
    button->setObjectName(QStringLiteral("bookBtn%1").arg(i + 1));
    *views[i] = slot;
    *images[i] = cover;
    *names[i] = name;
    *ages[i] = age;
    *buttons[i] = button;
  }
}

// Slots count from 1. This and the accessors below return null for a number outside 1 to 4.
View* BookListCell::slotView(int k) const {
  View* v[] = {indexOneView, indexTwoView, indexThreeView, indexFourView};
  return k >= 1 && k <= 4 ? v[k - 1] : nullptr;
}
ImageView* BookListCell::slotImage(int k) const {
  ImageView* v[] = {bookImageView, bookImgViewIndexTwo, bookImgViewIndexThree, bookImgViewIndexFour};
  return k >= 1 && k <= 4 ? v[k - 1] : nullptr;
}
Label* BookListCell::slotName(int k) const {
  Label* v[] = {bookNameLabel, bookNameLabelIndexTwo, bookNameLabelIndexThree, bookNameLabelIndexFour};
  return k >= 1 && k <= 4 ? v[k - 1] : nullptr;
}
Label* BookListCell::slotAge(int k) const {
  Label* v[] = {bookAgeLabel, bookAgeLabelIndexTwo, bookAgeLabelIndexThree, bookAgeLabelIndexFour};
  return k >= 1 && k <= 4 ? v[k - 1] : nullptr;
}
Button* BookListCell::slotButton(int k) const {
  Button* v[] = {bookBtnIndexOne, bookBtnIndexTwo, bookBtnIndexThree, bookBtnIndexFour};
  return k >= 1 && k <= 4 ? v[k - 1] : nullptr;
}

void BookListCell::fillSlot(int k, const QVariantMap& book) {
  if (k < 1 || k > 4) return;
  slotImage(k)->setImageWithURL(WenloConfig::transformSeverUrlString(book.value(QStringLiteral("book_img_url")).toString()),
                                UIImage::named(QStringLiteral("bookcover_default.png")));
  Label* name = slotName(k);
  name->setText(book.value(QStringLiteral("book_name")).toString());
  // The age follows the title's real height, capped at 40. With nameY = 168, a title needing 20
  // puts the age at 196; one needing 60 is cut to 40 and puts it at 216, so it ends at 232, inside
  // the 236 high slot.
  const QSize need = name->sizeThatFits(QSize(kCoverW, 40));
  const int nameY = 12 + kCoverH + 6;
  View::setFrameOf(name, QRectF(kCoverX, nameY, kCoverW, qMin(40, need.height())));
  Label* age = slotAge(k);
  age->setText(book.value(QStringLiteral("book_age_label")).toString());
  View::setFrameOf(age, QRectF(kCoverX, nameY + qMin(40, need.height()) + 8, kCoverW, 16));
}
