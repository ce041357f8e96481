/*
 * Sets up a fixed-size pane and hands its content to an embedded list controller. The constructor
 * first has loadView make the head and body, then creates the list for the given type, sets its
 * order and places its view in the body. Nothing here handles input.
 */
#include "lists/MyFavSongsViewController.h"

#include "lists/StoshelListController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

MyFavSongsViewController::MyFavSongsViewController(qint64 type, QObject* parent) : ViewController(parent) {
  // Creates myFavSongsBodyView through loadView, so it has to run before the list is parented to
  // it.
  view();  // built at once, as the stack takes it
  alisttype = type;
  if (!myFavSongsListVC) {
    myFavSongsListVC = new StoshelListController(QString(), alisttype);
    // The list learns that it shows with the pane (child containment).
    addChildViewController(myFavSongsListVC);
    // Set ahead of the view() call below.
    myFavSongsListVC->setListorder(0);
  }
  QWidget* list = myFavSongsListVC->view();
  View::setFrameOf(list, QRectF(0, 0, 820, 513));
  list->setParent(myFavSongsBodyView);
  // Needed after setParent, because Qt hides a widget that changes parent.
  list->show();
  list->raise();
}

MyFavSongsViewController::~MyFavSongsViewController() = default;

void MyFavSongsViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("myFavSongsPane"));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
  myFavSongsHeadView = new View(QRectF(0, 0, 820, 111), v);
  myFavSongsHeadView->setObjectName(QStringLiteral("myFavSongsHeadView"));
  // The head picture, tiled across the head.
  auto* headPicture = new ImageView(QRectF(0, 0, 820, 111), myFavSongsHeadView);
  headPicture->setContentMode(ImageView::ContentMode::Tile);
  headPicture->setImage(UIImage::named(QStringLiteral("myFav_headView")));
  myFavSongsBodyView = new View(QRectF(0, 111, 820, 513), v);
  myFavSongsBodyView->setObjectName(QStringLiteral("myFavSongsBodyView"));
  myFavSongsBodyView->setBackgroundColor(UIColor::white());
}
