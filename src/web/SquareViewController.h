#pragma once
#include <QList>
#include <QPointer>
#include <QStringList>

#include "platform/ui/GridView.h"
#include "platform/ui/StackedViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "views/ShadowViewDelegate.h"

class Button;
class StackedViewController;

// The activity square behind the head bar's square tab: a grid of picture
// tiles, each opening a page of the maker's mobile or shop site in an
// activity pane, and the last one the study room's entry page. The panes open
// on a stack of the square's own, dimmed like the other stacks. With the
// extra-features switch off only the last tile shows.
class SquareViewController : public ViewController,
                             public GridViewDataSource,
                             public GridViewDelegate,
                             public StackedViewDelegate,
                             public ShadowViewDelegate {
  Q_OBJECT
 public:
  explicit SquareViewController(QObject* parent = nullptr);

  // A tile: title, image resource name, address ("" for the study room).
  struct Tile {
    QString title;
    QString image;
    QString address;
  };
  // The tiles for the switch (all eight when on, else only the last).
  static QList<Tile> tilesForSwitch(bool moreSwitchOn);

  QList<Tile> listArray;
  QPointer<GridView> myCollectionView;
  QPointer<StackedViewController> psstackedVC;
  QPointer<ViewController> pssListVC;
  qint64 selectIndexPath = -1;

  // The tiles' button action.
  void squareBtnClick(Button* sender);
  void openTile(qint64 index);

  // GridViewDataSource / GridViewDelegate
  qint64 numberOfItemsInGridView(GridView*) override;
  GridViewCell* cellForItemAtIndex(GridView*, qint64 index) override;
  // StackedViewDelegate
  void stackedViewWillInsertViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewWillRemoveViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewDidRemoveViewController(StackedViewController* stack, ViewController* vc) override;
  // ShadowViewDelegate
  TapGestureRecognizer* getRecognizer() override;

 protected:
  void loadView() override;
};
