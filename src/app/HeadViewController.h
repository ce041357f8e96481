#pragma once
#include <QPointer>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

class MoreStoriesViewController;
class StoreController;
class VideoViewController;
class SquareViewController;

// The bar of five tabs along the top of the root screen: mine, more stories,
// video, square and search. A tab shows its pane in the root screen's body
// area and hides the others; the panes other than mine are made on their
// tab's first selection and kept. A red point on the mine tab shows while downloads
// are registered.
class HeadViewController : public ViewController {
  Q_OBJECT
 public:
  explicit HeadViewController(QObject* parent = nullptr);
  ~HeadViewController() override;

  QPointer<Button> mineBtn;
  QPointer<Button> moreStoriesBtn;
  QPointer<Button> videoBtn;
  QPointer<Button> squareBtn;
  QPointer<Button> searchBtn;
  QPointer<ImageView> downloadingRedPoint;
  QPointer<MoreStoriesViewController> moreStoriesViewController;
  QPointer<StoreController> searchController;
  QPointer<VideoViewController> videoController;
  QPointer<SquareViewController> squareController;

  // Tab actions (also called by other code with the bar's own buttons).
  void mineBtnClick(Button* sender);
  void morestoriesBtnClick(Button* sender);
  void videoBtnClick(Button* sender);
  void squareBtnClick(Button* sender);
  void searchBtnClick(Button* sender);
  // The video and square switches behind the parental gate.
  void videoBtnMethod(Button* sender);
  void squareBtnMethod(Button* sender);
  void updateRedPoint();

  // The tab whose button is selected ("mine", "moreStories", "video", "square", "search").
  QString selectedTab() const;
  // The tabs' panes: the mine stack, the store front, video, square, search
  // (null where not made yet).
  QList<ViewController*> tabPanes() const;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void dressHeadView();
  Button* makeTab(const QString& picture, const QRectF& frame, void (HeadViewController::*action)(Button*));
  void selectOnly(Button* selected);
  void commonOpening();
  void resignSearchBar();
  // Shows one tab's pane (the mine stack or another tab's pane) in the body
  // area and hides the others, with their appearance calls.
  void bringToFront(ViewController* pane);
  void askParentsThen(Button* sender, void (HeadViewController::*method)(Button*));
  void showRateViewIfDue();
};
