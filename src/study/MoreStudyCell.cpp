/*
 * Draws the rows of the room lists: a child's picture, name and age with the number of books, and
 * in the derived cell a rank in front. A shared constructor takes the left offset, which makes
 * space for the rank, and fill puts a room record into the views. Rows are reused, so fill and
 * setRank also set the plain look again, not just the special one.
 */
#include "study/MoreStudyCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/WenloConfig.h"

namespace {
const QColor kVip = UIColor::rgb255(254, 206, 2);
}

MoreStudyCell::MoreStudyCell(const QString& reuseIdentifier, QWidget* parent)
    : MoreStudyCell(reuseIdentifier, 24, parent) {}

// left moves only the picture, VIP mark, name, age and line; the book count stays put. With 24 the
// picture starts at 40 and the name ends at 488; with 54 they are at 70 and 518, still clear of
// the count at 560.
MoreStudyCell::MoreStudyCell(const QString& reuseIdentifier, qreal left, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  setBackgroundColor(Qt::white);
  headerImg = new ImageView(QRectF(left + 16, 10, 70, 70), contentView());
  headerImg->setObjectName(QStringLiteral("headerImg"));
  headerImg->setContentMode(ImageView::ContentMode::ScaleAspectFill);
  // Half of the 70 side, which makes the picture a circle.
  headerImg->setCornerRadius(35);
  headerImg->setBorder(3, Qt::white);
  vipImg = new ImageView(QRectF(left + 66, 58, 26, 26), contentView());
  vipImg->setObjectName(QStringLiteral("vipImg"));
  vipImg->setImage(UIImage::named(QStringLiteral("vip_logo_vip")));
  vipImg->setHidden(true);
  userName = new Label(QRectF(left + 104, 20, 360, 26), contentView());
  userName->setObjectName(QStringLiteral("userName"));
  userName->setFont(UIFont::boldSystemFont(18));
  userName->setTextColor(UIColor::rgb255(74, 90, 106));
  userAge = new Label(QRectF(left + 104, 50, 360, 20), contentView());
  userAge->setObjectName(QStringLiteral("userAge"));
  userAge->setFont(UIFont::systemFont(15));
  userAge->setTextColor(UIColor::rgb255(138, 153, 166));
  bookNumber = new Label(QRectF(560, 25, 170, 40), contentView());
  bookNumber->setObjectName(QStringLiteral("bookNumber"));
  bookNumber->setFont(UIFont::boldSystemFont(28));
  bookNumber->setTextColor(UIColor::rgb255(236, 106, 167));
  bookNumber->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  bookUnit = new Label(QRectF(736, 32, 60, 30), contentView());
  bookUnit->setObjectName(QStringLiteral("bookUnit"));
  bookUnit->setFont(UIFont::systemFont(16));
  bookUnit->setTextColor(UIColor::rgb255(138, 153, 166));
  bookUnit->setText(QStringLiteral("本藏书"));
  hairline = new View(QRectF(left, 89.5, 820 - left, 0.5), contentView());
  hairline->setBackgroundColor(UIColor::rgb255(217, 238, 239));
}

void MoreStudyCell::fill(const QVariantMap& room, qreal lineX) {
  const QPixmap placeholder = QPixmap::fromImage(QivConfigUtil::getDefaultImageForBaby());
  QString name, age;
  const QVariant kid = room.value(QStringLiteral("kid_info"));
  // kid_info may be something other than a map. The row then shows the placeholder picture and the
  // default name and age below.
  if (kid.typeId() == QMetaType::QVariantMap) {
    const QVariantMap k = kid.toMap();
    headerImg->setImageWithURL(WenloConfig::transformSeverUrlString(k.value(QStringLiteral("middle_img")).toString()),
                               placeholder);
    name = k.value(QStringLiteral("kid_nickname")).toString();
    age = k.value(QStringLiteral("age_label")).toString();
  } else {
    headerImg->setImageWithURL(QString(), placeholder);
    headerImg->setImage(placeholder);
  }
  userName->setText(name.isEmpty() ? QStringLiteral("宝贝") : name);
  userAge->setText(age.isEmpty() ? QStringLiteral("秘密哟") : age);
  bookNumber->setText(room.value(QStringLiteral("book_counts")).toString());
  // Back to white first, so a reused row does not keep the gold ring of an earlier VIP.
  headerImg->setBorder(3, Qt::white);
  const QVariant vip = room.value(QStringLiteral("vip_info"));
  if (vip.typeId() == QMetaType::QVariantMap) {
    // Read twice because the flag's type may vary. A boolean true becomes the text "true", which
    // parses to 0, but converts to 1 as a double and so still counts.
    const bool isVip = vip.toMap().value(QStringLiteral("vip")).toString().toLongLong() != 0 ||
                       vip.toMap().value(QStringLiteral("vip")).toDouble() != 0;
    vipImg->setHidden(!isVip);
    if (isVip) {
      vipImg->setImage(UIImage::named(QStringLiteral("vip_logo_vip")));
      headerImg->setBorder(3, kVip);
    }
  }
  // The right end stays at 820 wherever the line starts: a lineX of 54 gives a width of 766.
  View::setFrameOf(hairline, QRectF(lineX, 89.5, 820 - lineX, 0.5));
}

MoreStudyForCountsCell::MoreStudyForCountsCell(const QString& reuseIdentifier, QWidget* parent)
    : MoreStudyCell(reuseIdentifier, 54, parent) {
  // Covers 22 to 52, just short of the offset of 54 passed to the base.
  numberForCounts = new Label(QRectF(22, 30, 30, 30), contentView());
  numberForCounts->setObjectName(QStringLiteral("numberForCounts"));
  numberForCounts->setFont(UIFont::boldSystemFont(16));
  numberForCounts->setTextAlignment(Qt::AlignCenter);
}

void MoreStudyForCountsCell::setRank(qint64 rank) {
  numberForCounts->setText(QString::number(rank));
  // The limit is set on every call, so a row reused for a lower rank shows its number again.
  numberForCounts->setHidden(rank >= 100);
  static const QColor badges[] = {UIColor::rgb255(255, 120, 0), UIColor::rgb255(255, 203, 62),
                                  UIColor::rgb255(142, 204, 10)};
  // The range check also guards the array index: rank 2 takes badges[1]. Half the label's width of
  // 30 as radius makes the badge round.
  if (rank >= 1 && rank <= 3) {
    numberForCounts->setTextColor(Qt::white);
    numberForCounts->setBackgroundColor(badges[rank - 1]);
    numberForCounts->setCornerRadius(numberForCounts->width() / 2.0);
  } else {
    // Undoes the badge on a reused row, which would otherwise keep its colour and round shape.
    numberForCounts->setTextColor(UIColor::gray());
    numberForCounts->setBackgroundColor(QColor(0, 0, 0, 0));
    numberForCounts->setCornerRadius(0);
  }
}
