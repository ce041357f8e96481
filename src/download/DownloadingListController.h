#pragma once
#include <QList>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "download/Downloader.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class AlertView;
class Button;
class DownloadingSongTableViewCell;

// The downloading list: one row per registered download task in the order
// of registration. A tap pauses or resumes the row's task; start all, pause
// all and remove all act on every task; each row can be removed on its own.
// While transfers are queued a 0.2 s timer refreshes the running row. Every
// action goes through the tasks, so the screen may sleep again as soon as
// nothing downloads any more.
class DownloadingListController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate {
  Q_OBJECT
 public:
  explicit DownloadingListController(QObject* parent = nullptr);
  ~DownloadingListController() override;

  // The rows' tasks: the registry's order at the last reload.
  QList<DownloaderPtr> resultArray;
  QPointer<TableView> table;
  QPointer<QWidget> emptyView;
  QPointer<QTimer> downloadTimer;
  qint64 folderCount = 0;
  QPointer<Button> startAllButton;
  QPointer<Button> stopAllButton;
  QPointer<Button> removeAllButton;

  void reloadData();
  void addEmptyListWarn();
  void emptyListWarn(const QString& text);
  void startAll();
  void stopAll();
  // Asks "全部删除"; the answer comes to alertClickedButtonAtIndex.
  void removeAll();
  void alertClickedButtonAtIndex(int index);
  void removeSong(const AudioPtr& song);
  void addDownloadTimer();
  void updateDownloadProgress();
  void updateCurrentDownloadingCell();
  // The fraction done of a transfer that resumed from a partial file of
  // partialSize bytes: the resumed part counts as done. 0 when the answer
  // announced no length.
  static float progressOf(qint64 bytesRead, qint64 contentLength, qint64 partialSize);
  // The row of a task's item, when it is on screen.
  DownloadingSongTableViewCell* rowForSong(const AudioPtr& song) const;

  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 114; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

 private:
  void observe();
  void stopTimer();
  bool observing_ = false;
};
