#pragma once
#include <QPointer>

#include "platform/ui/ViewController.h"

class StoshelListController;
class View;

// The pane of the recently played stories (list type -3, the newest 50) on the mine stack: a head picture over the
// embedded personal list, which does all reading, playing and deleting.
class RecentSongsViewController : public ViewController {
  Q_OBJECT
 public:
  // initWithType: the list type handed to the embedded list.
  explicit RecentSongsViewController(qint64 type, QObject* parent = nullptr);
  ~RecentSongsViewController() override;

  qint64 alisttype = 0;
  QPointer<View> recentSongsHeadView;
  QPointer<View> recentSongsBodyView;
  QPointer<StoshelListController> recentSongsListVC;

 protected:
  void loadView() override;
};
