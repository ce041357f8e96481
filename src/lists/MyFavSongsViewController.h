#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class StoshelListController;
class View;

// The pane of the favourites (list type -4) on the mine stack: a head picture over the
// embedded personal list, which does all reading, playing and deleting.
class MyFavSongsViewController : public ViewController {
  Q_OBJECT
 public:
  // initWithType: the list type handed to the embedded list.
  explicit MyFavSongsViewController(qint64 type, QObject* parent = nullptr);
  ~MyFavSongsViewController() override;

  qint64 alisttype = 0;
  QPointer<View> myFavSongsHeadView;
  QPointer<View> myFavSongsBodyView;
  QPointer<StoshelListController> myFavSongsListVC;

 protected:
  void loadView() override;
};
