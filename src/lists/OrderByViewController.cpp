/*
 * Shows a two-row table whose row numbers double as the order values: 0 for time, 1 for name.
 * loadView builds the table with this controller as data source and delegate, and listorder
 * decides which row shows the check mark. A tap updates listorder, then saves and announces it if
 * a notification name was given, and finally closes the popover.
 */
#include "lists/OrderByViewController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

namespace {

// A row: the order's picture, its text in grey, centred, and the check mark.
class OrderCell : public TableViewCell {
 public:
  OrderCell() : TableViewCell(Style::Default, QStringLiteral("Cell")) {
    setSelectionStyle(SelectionStyle::Blue);
    // The parts sit side by side in the 180-wide row: icon 12 to 36, text 40 to 140, check mark
    // 146 to 166. The y offsets centre the pictures in 44: (44 - 24) / 2 = 10 and (44 - 20) / 2 =
    // 12.
    icon = new ImageView(QRectF(12, 10, 24, 24), contentView());
    icon->setContentMode(ImageView::ContentMode::ScaleAspectFit);
    text = new Label(QRectF(40, 0, 100, 44), contentView());
    text->setObjectName(QStringLiteral("orderText"));
    text->setTextAlignment(Qt::AlignCenter);
    text->setTextColor(UIColor::rgbF(0.45, 0.45, 0.45));
    text->setFont(UIFont::systemFont(16));
    check = new ImageView(QRectF(146, 12, 20, 20), contentView());
    check->setObjectName(QStringLiteral("checkMark"));
    check->setImage(UIImage::named(QStringLiteral("Stoshel_order_check")));
  }
  ImageView* icon;
  Label* text;
  ImageView* check;
};

}  // namespace

// A negative order survives the unsigned field: isRowChecked casts it back, so -1 matches neither
// row and no check mark shows.
OrderByViewController::OrderByViewController(qint64 order, NotificationName name, QObject* parent)
    : ViewController(parent), listorder(quint64(order)), notifyName(name), full_(true) {}

OrderByViewController::OrderByViewController(QObject* parent) : ViewController(parent) {}

OrderByViewController::~OrderByViewController() {
  // The table holds a pointer to this controller as its data source; the QPointer is null if the
  // table went first.
  if (table) table->setDataSource(nullptr);
}

void OrderByViewController::loadView() {
  // Tall enough for exactly the two entries of resultArray, 88 in all. Scrolling is off, so
  // another entry needs a greater height here and in the table.
  auto* v = new View(QRectF(0, 0, 180, 2 * kRowHeight));
  v->setObjectName(QStringLiteral("orderBy"));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
  table = new TableView(QRectF(0, 0, 180, 2 * kRowHeight), v);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::clear());
  table->setScrollEnabled(false);
  table->setSeparatorColor(full_ ? UIColor::rgb255(218, 234, 235) : UIColor::clear());
  table->setSeparatorInsetLeft(0);
  table->setDataSource(this);
  table->setTableDelegate(this);
  table->show();
  // The position in this list is the order value that didSelectRowAtIndexPath stores, so the
  // entries cannot be rearranged alone.
  resultArray = {{QStringLiteral("按时间排序"), QStringLiteral("Stoshel_order_downtime.png")},
                 {QStringLiteral("按名称排序"), QStringLiteral("Stoshel_order_Az.png")}};
  table->reloadData();
}

TableViewCell* OrderByViewController::cellForRowAtIndexPath(TableView* t, const IndexPath& path) {
  // The cast holds because this table's cells are all created as OrderCell on the next line.
  auto* cell = static_cast<OrderCell*>(t->dequeueReusableCellWithIdentifier(QStringLiteral("Cell")));
  if (!cell) cell = new OrderCell();
  const auto& entry = resultArray.at(path.row);
  cell->text->setText(entry.first);
  cell->icon->setImage(UIImage::named(entry.second));
  // Set both ways for every row, since a reused cell keeps the mark of the row it showed before.
  cell->check->setVisible(isRowChecked(path.row));
  return cell;
}

void OrderByViewController::didSelectRowAtIndexPath(TableView* t, const IndexPath& path) {
  t->deselectRowAtIndexPath(path, true);
  const quint64 order = path.row == 0 ? 0 : 1;
  if (order != listorder) {
    listorder = order;
    t->reloadData();
  }
  // Runs even when the checked row is tapped again. The order is stored before the post, so an
  // observer that reads the setting finds the new value.
  if (notifyName) {
    UserDefaults::standard().setInteger(qint64(listorder), QString::fromLatin1(kOrderKey));
    NotificationCenter::defaultCenter().post(*notifyName, nullptr,
                                             {{QStringLiteral("order"), listorder}});
  }
  if (popover) popover->dismissPopoverAnimated(true);
}
