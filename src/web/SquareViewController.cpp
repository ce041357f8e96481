/*
 * Shows a grid of activity tiles and opens the tapped one as a pane on a stack above the grid.
 * tilesForSwitch decides the list, the cells carry their tile's index on their button, and a click
 * leads through squareBtnClick to openTile, which pushes a web pane or, for the last tile, the
 * children's book pane. The stack's insert and remove callbacks are passed on to PaneStack.
 */
#include "web/SquareViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "study/ChildrenBookViewController.h"
#include "views/PaneStack.h"
#include "views/ShadowView.h"
#include "web/SquareCollectionCell.h"
#include "web/TopAtvViewController.h"
#include "web/WebPageContract.h"

namespace {
// Insertion and removal have to pass the same base, so both callbacks use this constant.
constexpr int kShadowTagBase = 300;
const QString kCellIdentifier = QStringLiteral("collectionCell");
}  // namespace

SquareViewController::SquareViewController(QObject* parent) : ViewController(parent) {}

// The book tile has to stay last, in the full list and in the short one: openTile recognises it by
// position, and its empty address is never loaded.
QList<SquareViewController::Tile> SquareViewController::tilesForSwitch(bool moreSwitchOn) {
  const QString mobile = WebPageContract::mobileSiteBase();
  const QString shop = WebPageContract::shopSiteBase();
  const QList<Tile> all{
      {QStringLiteral("贝壳换好礼"), QStringLiteral("exchangeImg"),
       mobile + QStringLiteral("/mobile.php?etr=touch&mod=marketGoods&hidden=1&")},
      {QStringLiteral("签到有惊喜"), QStringLiteral("attendance"),
       mobile + QStringLiteral("/mobile.php?etr=touch&mod=activitySign&do=sign&hidden=1&")},
      {QStringLiteral("抽奖到手软"), QStringLiteral("Lottery"),
       mobile + QStringLiteral("/mobile.php?etr=touch&mod=activityRotary&do=rotary&hidden=1&ac_id=5&")},
      {QStringLiteral("做任务有赏"), QStringLiteral("task"),
       mobile + QStringLiteral("/mobile.php?etr=touch&mod=task&hidden=1&")},
      {QStringLiteral("商城有好货"), QStringLiteral("shoppingMall"), shop + QStringLiteral("/mobile/index.php?1=1&")},
      {QStringLiteral("活动伙伴多"), QStringLiteral("activity"),
       mobile + QStringLiteral("/mobile.php?etr=touch&mod=activity&hidden=1&")},
      // The activity pane appends its query directly: this base ends in "&" like the others.
      {QStringLiteral("教育资源赞"), QStringLiteral("education"),
       mobile + QStringLiteral("/?hidden=2&caller=%1&").arg(QStringLiteral("2007"))},
      {QStringLiteral("Pagoro"), QStringLiteral("scanChildrenBookImg"), QString()}};
  if (moreSwitchOn) return all;
  return {all.last()};
}

void SquareViewController::loadView() {
  const QRectF frame(0, 0, 1024, 624);
  auto* v = new View(frame);
  v->setObjectName(QStringLiteral("squareView"));
  auto* pattern = new ImageView(frame, v);
  pattern->setObjectName(QStringLiteral("squareBackground"));
  pattern->setContentMode(ImageView::ContentMode::Tile);
  pattern->setImage(UIImage::named(QStringLiteral("homeVC_BG")));

  myCollectionView = new GridView(frame, v);
  myCollectionView->setObjectName(QStringLiteral("myCollectionView"));
  myCollectionView->setBackgroundColor(UIColor::clear());
  myCollectionView->setItemSize(QSize(SquareCollectionCell::kWidth, SquareCollectionCell::kHeight));
  // The side insets leave 1024 - 120 = 904 points. Five tiles would need at least 5 x 166 + 4 x 25
  // = 930, so four fit across and the full list of eight takes two rows.
  myCollectionView->setSectionInset(QMargins(60, 40, 60, 40));
  myCollectionView->setSpacing(25, 50);
  myCollectionView->setDataSource(this);
  myCollectionView->setGridDelegate(this);

  psstackedVC = PaneStack::install(this, this, v, frame, &pssListVC);
  // Lowered after the grid and the stack are in place, so the pattern lies behind both.
  pattern->lower();
  setView(v);

  // The switch is read here only, so a change made later does not alter the tiles until the view
  // is loaded again. The grid already has its data source, hence the reload after the list is
  // filled.
  listArray = tilesForSwitch(QivConfigUtil::getSettingMoreSwitch());
  myCollectionView->reloadData();
}

qint64 SquareViewController::numberOfItemsInGridView(GridView*) { return listArray.size(); }

GridViewCell* SquareViewController::cellForItemAtIndex(GridView* grid, qint64 index) {
  // The cast relies on this identifier being used for SquareCollectionCell alone.
  auto* cell = static_cast<SquareCollectionCell*>(grid->dequeueReusableCellWithIdentifier(kCellIdentifier));
  if (!cell) {
    cell = new SquareCollectionCell(kCellIdentifier);
    QPointer<SquareViewController> self(this);
    // Added only when a cell is created. Adding it on reuse as well would pile up handlers on one
    // button and open several panes for a tap.
    cell->squareBtn->addTarget(this, [self](Button* sender) {
      if (self) self->squareBtnClick(sender);
    });
  }
  const Tile& tile = listArray.at(index);
  cell->squareBtn->setImage(UIImage::named(tile.image));
  // Written on each use, because a recycled cell's button still carries the index of the tile it
  // showed before.
  cell->squareBtn->setProperty("tileIndex", index);
  cell->squareLabel->setText(tile.title);
  return cell;
}

void SquareViewController::squareBtnClick(Button* sender) {
  if (!sender) return;
  bool ok = false;
  const qint64 index = sender->property("tileIndex").toLongLong(&ok);
  // A button without the property leaves ok false. Without this check its value would read as 0
  // and open the first tile.
  if (ok) openTile(index);
}

void SquareViewController::openTile(qint64 index) {
  // Also covers a tap before loadView has set up the stack: nothing is selected or pushed.
  if (index < 0 || index >= listArray.size() || !psstackedVC) return;
  selectIndexPath = index;
  const Tile& tile = listArray.at(index);
  ViewController* pane = nullptr;
  // With the full list this is index 7. With the short list it is index 0, so the only tile opens
  // the book pane.
  if (index == listArray.size() - 1)
    pane = new ChildrenBookViewController();
  else
    pane = new TopAtvViewController(tile.address, 1, tile.title);
  psstackedVC->pushViewController(pane, nullptr, true);
}

void SquareViewController::stackedViewWillInsertViewController(StackedViewController* stack, ViewController*) {
  PaneStack::willInsert(stack, kShadowTagBase, this);
}

void SquareViewController::stackedViewWillRemoveViewController(StackedViewController* stack, ViewController*) {
  PaneStack::willRemove(stack, kShadowTagBase);
}

void SquareViewController::stackedViewDidRemoveViewController(StackedViewController* stack, ViewController*) {
  // The name must match the one loadView gives the pattern view.
  PaneStack::didRemove(stack, view(), QStringLiteral("squareBackground"));
}

// Each call makes a new recognizer, whose tap takes one pane off the stack. It does nothing once
// the controller or its stack is gone.
TapGestureRecognizer* SquareViewController::getRecognizer() {
  QPointer<SquareViewController> self(this);
  return new TapGestureRecognizer([self](TapGestureRecognizer*) {
    if (self && self->psstackedVC) self->psstackedVC->popViewControllerAnimated(true);
  });
}
