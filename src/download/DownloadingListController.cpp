/*
 * Shows the registered download tasks as table rows and turns taps and buttons into calls on those
 * tasks. reloadData copies the registry's order into resultArray, and the table draws from that
 * copy, while the actions check or change the live registry. Notifications from tasks and rows
 * lead back to reloadData as long as the pane is observing, which ends when it disappears and
 * resumes when it appears. Between reloads a timer polls the queue's first transfer and updates
 * its row in place, and it stops itself once the queue is empty.
 */
#include "download/DownloadingListController.h"

#include "app/AppDelegate.h"
#include "download/DownloadingSongTableViewCell.h"
#include "platform/NotificationCenter.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueRequest.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "views/ErrorPageView.h"

namespace {
const QString kDownloadingCellId = QStringLiteral("MyDownloadingCell");
const QString kDownloadingPageName = QStringLiteral("DownloadingListController");
constexpr int kEmptyTag = 198;
// Added to an item's sid to form its row tag, so sid 500 gives tag 609. cellForRowAtIndexPath and
// rowForSong must use the same sum, or the running row is no longer found.
constexpr int kRowTagOffset = 109;

Button* toolButton(qreal x, const QString& image, QWidget* parent) {
  auto* b = new Button(QRectF(x, 10, 106, 30), parent);
  b->setImage(UIImage::named(image));
  return b;
}
}  // namespace

DownloadingListController::DownloadingListController(QObject* parent) : ViewController(parent) {}

DownloadingListController::~DownloadingListController() {
  // The observer blocks capture this, so they have to be gone before the object is.
  NotificationCenter::defaultCenter().removeObserver(this);
  stopTimer();
}

void DownloadingListController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 513));
  v->setObjectName(QStringLiteral("downloadingList"));
  v->setBackgroundColor(UIColor::white());
  setView(v);
  resultArray.clear();

  table = new TableView(QRectF(0, 50, 820, 416), v);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::clear());
  table->setSeparatorStyle(TableView::SeparatorStyle::SingleLine);
  table->setSeparatorColor(UIColor::rgb255(217, 238, 239));
  table->setSeparatorInsetLeft(0);
  table->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
  table->setRowHeight(114);
  table->setDataSource(this);
  table->setTableDelegate(this);

  removeAllButton = toolButton(694, QStringLiteral("download_downloading_removeAll"), v);
  removeAllButton->setObjectName(QStringLiteral("removeAllButton"));
  removeAllButton->addTarget(this, [this](Button*) { removeAll(); });
  // The buttons are laid out from right to left, each 106 wide with a gap of 10, which puts them
  // at 694, 578 and 462.
  stopAllButton = toolButton(694 - 10 - 106, QStringLiteral("download_downloading_pauseAll"), v);
  stopAllButton->setObjectName(QStringLiteral("stopAllButton"));
  stopAllButton->addTarget(this, [this](Button*) { stopAll(); });
  startAllButton = toolButton(694 - 2 * (10 + 106), QStringLiteral("download_downloading_startAll"), v);
  startAllButton->setObjectName(QStringLiteral("startAllButton"));
  startAllButton->addTarget(this, [this](Button*) { startAll(); });

  addEmptyListWarn();
  observe();
}

void DownloadingListController::observe() {
  // Both loadView and viewWillAppear come here; the flag keeps the first appearance from
  // registering the same handlers twice.
  if (observing_) return;
  observing_ = true;
  NotificationCenter& center = NotificationCenter::defaultCenter();
  center.addObserver(this, Notifications::DownloadingListChanged, [this](const Notification&) { reloadData(); });
  // A notification without a song yields a null pointer, which removeSong accepts.
  center.addObserver(this, Notifications::DownloadingSongRemove, [this](const Notification& n) {
    removeSong(n.userInfo.value(QStringLiteral("song")).value<AudioPtr>());
  });
}

void DownloadingListController::viewWillAppear(bool) {
  Analytics::beginLogPageView(kDownloadingPageName);
  // A pane shown again after it was left listens again.
  observe();
}

// Changes made while the pane was hidden sent it no notification, so the rows are rebuilt on every
// appearance.
void DownloadingListController::viewDidAppear(bool) { reloadData(); }

void DownloadingListController::viewWillDisappear(bool) { Analytics::endLogPageView(kDownloadingPageName); }

void DownloadingListController::viewDidDisappear(bool) {
  NotificationCenter::defaultCenter().removeObserver(this);
  // Cleared together with the observers, otherwise observe would return early at the next
  // appearance and the list would stay deaf.
  observing_ = false;
  stopTimer();
}

void DownloadingListController::reloadData() {
  AppDelegate* app = AppDelegate::shared();
  folderCount = app->downloaders().size();
  // Replaced before the table reloads, because the row count and the cells are both read from it.
  resultArray = app->orderedDownloaders();
  if (table) table->reloadData();
  addEmptyListWarn();
  addDownloadTimer();
}

void DownloadingListController::addEmptyListWarn() {
  if (!isViewLoaded()) return;
  // An empty registry shows the picture, and loaded rows take it away. When tasks are registered
  // but resultArray is still empty, as in loadView before the first reload, nothing changes.
  if (AppDelegate::shared()->downloaders().isEmpty()) {
    emptyListWarn(QString());
  } else if (!resultArray.isEmpty()) {
    for (QWidget* child : view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (View::tagOf(child) == kEmptyTag) {
        View::removeFromSuperview(child);
        child->deleteLater();
      }
    // deleteLater leaves the widget alive for now, so the pointer is cleared by hand;
    // emptyListWarn must not mistake it for a picture still in use.
    emptyView = nullptr;
  }
}

void DownloadingListController::emptyListWarn(const QString&) {
  if (!isViewLoaded()) return;
  // One picture is enough, however often the empty list reloads.
  if (emptyView && emptyView->parentWidget() == view()) {
    emptyView->raise();
    return;
  }
  auto* empty = new EmptyView(QRectF(0, 0, 820, 513));
  empty->setObjectName(QStringLiteral("emptyView"));
  empty->setBackgroundColor(UIColor::white());
  empty->setTag(kEmptyTag);
  View::addSubviewTo(view(), empty);
  empty->raise();
  emptyView = empty;
}

qint64 DownloadingListController::numberOfRowsInSection(TableView*, qint64) { return resultArray.size(); }

TableViewCell* DownloadingListController::cellForRowAtIndexPath(TableView* tableView, const IndexPath& path) {
  auto* cell = qobject_cast<DownloadingSongTableViewCell*>(tableView->dequeueReusableCellWithIdentifier(kDownloadingCellId));
  if (!cell) cell = new DownloadingSongTableViewCell(kDownloadingCellId);
  // value gives a null task for a row outside the list instead of failing, and the cell then goes
  // back unfilled.
  const DownloaderPtr task = resultArray.value(path.row);
  if (!task || !task->song()) return cell;
  const AudioPtr item = task->song();
  cell->setObjectName(QStringLiteral("downloadingRow_%1").arg(path.row));
  cell->iconView->setImageWithURL(item->faceUrl, UIImage::named(QStringLiteral("songIcon_placeHolder")));
  cell->setTag(int(item->sid + kRowTagOffset));
  cell->songTitle->setText(item->name);
  // The remove button of the cell works on this item, so it has to follow each reuse of the cell.
  cell->song = item;
  cell->setProgress(task->downloadProgress());
  cell->tipsLabel->setText(task->stateLine());
  return cell;
}

void DownloadingListController::didSelectRowAtIndexPath(TableView* tableView, const IndexPath& path) {
  tableView->deselectRowAtIndexPath(path, true);
  if (!resultArray.isEmpty()) {
    const DownloaderPtr task = resultArray.value(path.row);
    // Only a task still registered is acted on.
    if (task && AppDelegate::shared()->downloaders().value(task->song()->songId) == task) {
      // Paused and failed tasks start again; a waiting, initialising or downloading one is paused.
      if (task->state() == Downloader::StatePaused || task->state() == Downloader::StateError) {
        task->restart();
      } else {
        // Cancelled first and marked paused second, so that paused is the state left standing.
        task->cancel();
        task->pause();
      }
    }
  }
  reloadData();
}

void DownloadingListController::startAll() {
  AppDelegate* app = AppDelegate::shared();
  // Only paused and failed tasks are queued again; the others keep the transfer they have.
  // initAndAddInQueue posts no notification, so the whole round costs the single reload at the
  // end.
  for (int i = 0; i < app->orderedDownloaders().size(); ++i) {
    const DownloaderPtr task = app->orderedDownloaders()[i];
    if (task->state() == Downloader::StatePaused || task->state() == Downloader::StateError)
      task->initAndAddInQueue();
  }
  // Unlike restart, initAndAddInQueue doesn't resume a suspended queue, so it is done here once
  // for all the tasks.
  DownloadQueue* queue = app->downloadQueue();
  if (queue && queue->isSuspended()) queue->go();
  // The waiting tasks keep the screen awake again.
  app->updateIdleTimer();
  reloadData();
}

void DownloadingListController::stopAll() {
  AppDelegate* app = AppDelegate::shared();
  // Works on a copy, so the loop holds even if cancelling a task changes the registry.
  const QList<DownloaderPtr> tasks = app->orderedDownloaders();
  for (const DownloaderPtr& task : tasks) {
    // Failed tasks are not skipped: they turn into paused ones, and their rows show the paused
    // text instead of the cause of the failure.
    if (task->state() == Downloader::StatePaused) continue;
    task->cancel();
    task->pause();
  }
  reloadData();
}

void DownloadingListController::removeAll() {
  auto* alert = new AlertView(QStringLiteral("全部删除"), QStringLiteral("确定清空全部下载任务？"),
                              QStringLiteral("取消"), {QStringLiteral("清空")});
  // The alert can outlive this controller; the guarded pointer turns a late answer into nothing.
  QPointer<DownloadingListController> self(this);
  alert->setOnClicked([self](AlertView*, int index) {
    if (self) self->alertClickedButtonAtIndex(index);
  });
  alert->show();
}

void DownloadingListController::alertClickedButtonAtIndex(int index) {
  // Index 0 is the cancel button.
  if (index == 0) return;
  // Each task is out of the registry before it is discarded, and the loop ends when takeFirst
  // returns null. Timer, saved list and notifications follow once, when the registry is already
  // empty.
  AppDelegate* app = AppDelegate::shared();
  while (const DownloaderPtr first = app->downloadRegistry().takeFirst()) first->discard();
  app->updateIdleTimer();
  app->saveDownloadingSongsToFile();
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber);
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
}

void DownloadingListController::removeSong(const AudioPtr& song) {
  AppDelegate* app = AppDelegate::shared();
  if (song) {
    for (const DownloaderPtr& task : resultArray) {
      // Matched by sid, while the registry goes by text id. remove changes the registry and not
      // resultArray, so the loop stays valid, and resultArray keeps the task alive during the
      // call.
      if (task && task->song() && task->song()->sid == song->sid) {
        task->remove();
        break;
      }
    }
  }
  // Reached for a null or unknown song too: nothing is removed, but the list is still reloaded and
  // saved and both notifications go out.
  reloadData();
  app->saveDownloadingSongsToFile();
  NotificationCenter::defaultCenter().post(Notifications::DownloadingListChanged);
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber);
}

// --- progress refresh -----------------------------------------------------------------------

void DownloadingListController::addDownloadTimer() {
  DownloadQueue* queue = AppDelegate::shared()->queue;
  // Queued transfers, not registered tasks, decide whether the timer runs, so a list of paused
  // tasks with an empty queue has none. Repeated reloads keep the existing timer.
  if (!queue || queue->operationCount() == 0 || downloadTimer) return;
  downloadTimer = new QTimer(this);
  downloadTimer->setObjectName(QStringLiteral("downloadTimer"));
  downloadTimer->setInterval(200);
  connect(downloadTimer, &QTimer::timeout, this, &DownloadingListController::updateDownloadProgress);
  downloadTimer->start();
}

void DownloadingListController::stopTimer() {
  if (!downloadTimer) return;
  downloadTimer->stop();
  downloadTimer->deleteLater();
  // Cleared at once, because the timer object lives on until the event loop deletes it and
  // addDownloadTimer would take it for a running one.
  downloadTimer = nullptr;
}

void DownloadingListController::updateDownloadProgress() {
  DownloadQueue* queue = AppDelegate::shared()->queue;
  if (!queue || queue->operationCount() == 0) {
    // The next reloadData that finds queued transfers creates a new timer.
    stopTimer();
    return;
  }
  updateCurrentDownloadingCell();
}

float DownloadingListController::progressOf(qint64 bytesRead, qint64 contentLength, qint64 partialSize) {
  if (contentLength <= 0) return 0;
  // contentLength covers only what the resumed transfer still has to bring, so the partial size is
  // added on both sides: 300 bytes on disk, 700 announced and 200 read give 500 / 1000 = 0.5.
  const double p = double(bytesRead + partialSize) / double(contentLength + partialSize);
  return static_cast<float>(p);
}

DownloadingSongTableViewCell* DownloadingListController::rowForSong(const AudioPtr& song) const {
  if (!table || !song) return nullptr;
  // Only visible cells are searched, so a row scrolled out of sight gives null and the caller
  // skips it.
  for (TableViewCell* cell : table->visibleCells()) {
    auto* row = qobject_cast<DownloadingSongTableViewCell*>(cell);
    if (row && row->tag() == int(song->sid + kRowTagOffset)) return row;
  }
  return nullptr;
}

void DownloadingListController::updateCurrentDownloadingCell() {
  AppDelegate* app = AppDelegate::shared();
  DownloadQueue* queue = app->queue;
  if (!queue) return;
  const QList<DownloadQueueRequest*> operations = queue->operations();
  if (operations.isEmpty()) return;
  // Only the first queued transfer is followed; other rows keep the progress of their last reload.
  DownloadQueueRequest* request = operations.first();
  const AudioPtr item = request->userInfo().value(Downloader::kSongKey).value<AudioPtr>();
  if (!item) return;
  const DownloaderPtr task = app->downloaders().value(item->songId);
  const float p = progressOf(request->totalBytesRead(), request->contentLength(), request->partialDownloadSize());
  // Until a length and some bytes are known the fraction is 0; leaving here keeps the progress of
  // an earlier attempt from jumping back.
  if (p <= 0) return;
  // Stored in the task even when its row is off screen, so the cell shows the right value when it
  // is next filled.
  if (task) task->setDownloadProgress(p);
  if (DownloadingSongTableViewCell* row = rowForSong(item)) {
    row->setProgress(p);
    row->tipsLabel->setText(Downloader::stateText(Downloader::StateDownloading));
  }
}
