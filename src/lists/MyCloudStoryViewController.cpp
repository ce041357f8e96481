/*
 * Builds a fixed 820 by 624 page and embeds a child list controller in its body. The constructor
 * does the work in a set order: it has loadView create the head, body and button, then creates the
 * list controller and moves its view into the body. After that the page handles just its sync
 * button, which it turns into a notification.
 */
#include "lists/MyCloudStoryViewController.h"

#include "lists/CloudStoryListController.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"

MyCloudStoryViewController::MyCloudStoryViewController(qint64 type, QObject* parent) : ViewController(parent) {
  // Must come first: loadView creates myCloudStoryBodyView, which the list is parented to below.
  // alisttype is still 0 while it runs.
  view();  // built at once, as the stack takes it
  alisttype = type;
  if (!myCloudStoryListVC) {
    myCloudStoryListVC = new CloudStoryListController(QString(), alisttype);
    // The list learns that it shows with the page (child containment).
    addChildViewController(myCloudStoryListVC);
  }
  // Asking for the view builds the list, whose first request leaves now.
  QWidget* list = myCloudStoryListVC->view();
  View::setFrameOf(list, QRectF(0, 0, 820, 513));
  myCloudStoryListVC->listorder = 0;
  list->setParent(myCloudStoryBodyView);
  // Qt hides a widget when it gets a new parent, so the list needs an explicit show() here.
  list->show();
  list->raise();
}

MyCloudStoryViewController::~MyCloudStoryViewController() = default;

void MyCloudStoryViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("myCloudStoryPane"));
  v->setBackgroundColor(UIColor::clear());
  setView(v);
  myCloudStoryHeadView = new View(QRectF(0, 0, 820, 111), v);
  myCloudStoryHeadView->setObjectName(QStringLiteral("myCloudStoryHeadView"));
  auto* headPicture = new ImageView(QRectF(0, 0, 820, 111), myCloudStoryHeadView);
  headPicture->setContentMode(ImageView::ContentMode::Tile);
  headPicture->setImage(UIImage::named(QStringLiteral("myCloudStory_head")));
  // Starts where the head ends and takes the rest of the page: 111 + 513 = 624.
  myCloudStoryBodyView = new View(QRectF(0, 111, 820, 513), v);
  myCloudStoryBodyView->setObjectName(QStringLiteral("myCloudStoryBodyView"));
  myCloudStoryBodyView->setBackgroundColor(UIColor::white());
  synBtn = new Button(v);
  synBtn->setObjectName(QStringLiteral("synBtn"));
  synBtn->setFrame(QRectF(707, 73, 95, 31));
  synBtn->setBackgroundImage(UIImage::named(QStringLiteral("myCloudStory_btn")));
  synBtn->addTarget(this, [this](Button* b) { synSceneView(b); });
  synBtn->raise();
}

void MyCloudStoryViewController::synSceneView(Button*) {
  NotificationCenter::defaultCenter().post(Notifications::SceneSynButtonClick);
}
