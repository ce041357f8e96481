/*
 * Builds a fixed table of ten timer choices and keeps one row marked. Row numbers are the link
 * with the engine: markEngineSetting reads the row from its timeQuantity, and a tap passes the row
 * back through changeTimeQuantityWithTapIndex, so the order of the texts must match what the
 * engine expects. viewDidLoad fills the list before it makes the table, since the row height and
 * the range check both depend on the list's size.
 */
#include "player/PlayModeTableViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"

namespace {
const QString kPlayModeCellId = QStringLiteral("Play Mode Cell");
}  // namespace

PlayModeTableViewController::PlayModeTableViewController(SongViewController* engine, QObject* parent)
    : ViewController(parent), engine_(engine) {}

void PlayModeTableViewController::loadView() {
  auto* v = new View(QRectF(0, 0, kWidth, kHeight));
  v->setObjectName(QStringLiteral("PlayModeTableViewController"));
  auto* background = new ImageView(QRectF(0, 0, kWidth, kHeight), v);
  background->setImage(UIImage::named(QStringLiteral("playMode_background")));
  background->setContentMode(ImageView::ContentMode::ScaleToFill);
  setView(v);
}

void PlayModeTableViewController::viewDidLoad() {
  QWidget* v = view();
  playModelList = {QStringLiteral("一直放，不限时"), QStringLiteral("1首"),     QStringLiteral("3首"),
                   QStringLiteral("5首"),            QStringLiteral("10首"),    QStringLiteral("10分钟"),
                   QStringLiteral("20分钟"),         QStringLiteral("30分钟"),  QStringLiteral("60分钟"),
                   QStringLiteral("120分钟")};
  auto* title = new Label(QRectF(0, 0, kWidth, 70), v);
  title->setBackgroundColor(UIColor::clear());
  title->setFont(UIFont::boldSystemFont(22));
  title->setTextAlignment(Qt::AlignCenter);
  title->setTextColor(Qt::white);
  title->setText(QStringLiteral("播放时间/次数设置"));
  // The table ends exactly at the view's bottom edge, 64 + 456 = 520; the title's frame reaches 6
  // pixels into it.
  playModeTableView = new TableView(QRectF(0, 64, kWidth, 456), v);
  playModeTableView->setObjectName(QStringLiteral("playModeTableView"));
  playModeTableView->setBackgroundColor(UIColor::clear());
  playModeTableView->setScrollEnabled(false);
  playModeTableView->setDataSource(this);
  playModeTableView->setTableDelegate(this);
  // Integer division: 456 / 10 gives 45, so the rows take 450 pixels and fit without scrolling.
  // The list must not be empty here.
  cellHeight = qint64(456 / playModelList.size());
  markEngineSetting();
}

void PlayModeTableViewController::viewWillAppear(bool) { markEngineSetting(); }

void PlayModeTableViewController::markEngineSetting() {
  SongViewController* engine = engine_ ? engine_.data() : AppDelegate::shared()->songVC.data();
  const qint64 row = engine ? engine->timeQuantity : 0;
  // A row outside the list falls back to the first: with ten texts, 12 or -1 marks row 0. Before
  // viewDidLoad the list is empty, so the result is 0 then too.
  selectIndex = row >= 0 && row < playModelList.size() ? row : 0;
  if (playModeTableView) playModeTableView->reloadData();
}

TableViewCell* PlayModeTableViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  auto* cell = new TableViewCell(TableViewCell::Style::Default, QString());
  cell->setBackgroundColor(UIColor::clear());
  auto* text = new Label(QRectF(0, 0, table->width(), cellHeight), cell->contentView());
  text->setObjectName(path.row == selectIndex ? QStringLiteral("selectedRowText") : QStringLiteral("rowText"));
  text->setText(playModelList.value(path.row));
  text->setTextAlignment(Qt::AlignCenter);
  text->setFont(UIFont::systemFont(18));
  text->setBackgroundColor(UIColor::clear());
  text->setTextColor(path.row == selectIndex ? UIColor::rgbF(0, 0.63, 0.64) : UIColor::grey(0.52));
  // The last row gets no separator: with ten texts, rows 0 to 8 have one.
  if (path.row < playModelList.size() - 1) {
    auto* line = new View(QRectF(15, cellHeight - 1, table->width() - 30, 1), cell->contentView());
    line->setBackgroundColor(UIColor::grey(0.95));
  }
  return cell;
}

void PlayModeTableViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  // Set before reloadData, because cellForRowAtIndexPath compares each row with it to pick the
  // colour. Without an engine the mark still moves, but no timer is set.
  selectIndex = path.row;
  SongViewController* engine = engine_ ? engine_.data() : AppDelegate::shared()->songVC.data();
  if (engine) {
    engine->changeTimeQuantityWithTapIndex(int(path.row));
    if (engine->popover) engine->popover->dismissPopoverAnimated(true);
  }
  table->reloadData();
}
