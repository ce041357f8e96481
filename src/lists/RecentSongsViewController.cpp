/*
 * Lays out a pane with a head picture and puts an embedded list controller's view in the space
 * below. The constructor needs the body from loadView before it can place the list, which it
 * creates with the given type. From then on the pane itself has no further part in what happens.
 */
#include "lists/RecentSongsViewController.h"

#include "lists/StoshelListController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

RecentSongsViewController::RecentSongsViewController(qint64 type, QObject* parent) : ViewController(parent) {
  // Runs loadView now, so that recentSongsBodyView exists when the list is parented to it.
  view();  // built at once, as the stack takes it
  alisttype = type;
  if (!recentSongsListVC) {
    // The list gets its type but no sort order from this pane.
    recentSongsListVC = new StoshelListController(QString(), alisttype);
    // The list learns that it shows with the pane (child containment).
    addChildViewController(recentSongsListVC);
  }
  QWidget* list = recentSongsListVC->view();
  View::setFrameOf(list, QRectF(0, 0, 820, 513));
  list->setParent(recentSongsBodyView);
  // Changing the parent hides a Qt widget, so it must be shown again.
  list->show();
  list->raise();
}

RecentSongsViewController::~RecentSongsViewController() = default;

void RecentSongsViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("recentSongsPane"));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
  recentSongsHeadView = new View(QRectF(0, 0, 820, 111), v);
  recentSongsHeadView->setObjectName(QStringLiteral("recentSongsHeadView"));
  // The head picture, tiled across the head.
  auto* headPicture = new ImageView(QRectF(0, 0, 820, 111), recentSongsHeadView);
  headPicture->setContentMode(ImageView::ContentMode::Tile);
  headPicture->setImage(UIImage::named(QStringLiteral("laterPlay_headView")));
  recentSongsBodyView = new View(QRectF(0, 111, 820, 513), v);
  recentSongsBodyView->setObjectName(QStringLiteral("recentSongsBodyView"));
}
