#pragma once
#include <QPointer>
#include <QStringList>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class SongViewController;

// The sleep-timer picker: ten settings (no limit, a number of stories, a
// number of minutes). A tap hands the row to the engine, which sets its sleep
// timer, and closes the popover. Each opening marks the engine's setting of
// that moment, so a timer that has run out shows "no limit" again.
class PlayModeTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  static constexpr int kWidth = 290;
  static constexpr int kHeight = 520;

  explicit PlayModeTableViewController(SongViewController* engine, QObject* parent = nullptr);

  QStringList playModelList;
  qint64 selectIndex = 0;
  qint64 cellHeight = 45;
  QPointer<TableView> playModeTableView;

  // Marks the engine's current setting (called as the popover opens).
  void markEngineSetting();

  qint64 numberOfRowsInSection(TableView*, qint64) override { return playModelList.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return cellHeight; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

 private:
  QPointer<SongViewController> engine_;
};
