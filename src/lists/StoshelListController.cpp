// The personal list: creating it, building its view, reading its folder,
// grouping by name and the notifications it follows.
#include "lists/StoshelListController.h"
#include "model/Folder.h"

#include <algorithm>

#include "app/AppDelegate.h"
#include "platform/Collator.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"
#include "views/ErrorPageView.h"
#include "views/QivViewUtil.h"
#include "views/StoshelIndicator.h"

namespace {
// This type doubles as the folder id given to the store for the recent stories. The category type
// below does not: reloadData reads Folder::kDownloaded and narrows it by taxonomy.
constexpr qint64 kRecent = -3;
constexpr qint64 kCategory = -5;
constexpr qint64 kRecentLimit = 50;
constexpr qreal kDefaultHeight = 513;
}  // namespace

// --- creating --------------------------------------------------------------------------------

StoshelListController::StoshelListController(const QString& title, qint64 type, QObject* parent)
    : ViewController(parent), listtype(type), title_(title) {
  // An empty title, as initWithHeight passes, makes no title view here. For the downloaded and
  // favourites lists updateTitle creates one on the first read.
  if (!title.isEmpty()) navigationItem().titleView = QivViewUtil::createNaviTitleView(title);
}

// The category's name serves twice: in the title, and as the taxonomy that reloadData filters the
// downloaded stories by. It therefore has to be set before the view is built, because loadView
// already reads.
StoshelListController* StoshelListController::initWithCategory(const QVariantMap& category) {
  const QString name = category.value(QStringLiteral("cat_name")).toString();
  auto* list = new StoshelListController(QStringLiteral("%1(本地)").arg(name), kCategory);
  list->taxonomy = name;
  return list;
}

StoshelListController* StoshelListController::initWithHeight(qint64 h, qint64 type) {
  auto* list = new StoshelListController(QString(), type);
  list->height = h;
  return list;
}

// The observers capture a raw this, so they must be gone before the object is. The table may
// already have been destroyed with its view; the QPointer is null then.
StoshelListController::~StoshelListController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  if (table) table->setDataSource(nullptr);
}

// These codes are numbered apart from the list types and must not be mixed with them. As a list
// type -3 means recently played, but as a cell type -3 means favourites and recently played is -2.
// A category shares -1 with the full downloaded list.
qint64 StoshelListController::cellTypeForListType(qint64 type) {
  switch (type) {
    case Folder::kDownloaded:
    case kCategory:
      return -1;
    case Folder::kFavorites:
      return -3;
    case kRecent:
      return -2;
    default:
      return 0;
  }
}

QString StoshelListController::clickLabelForListType(qint64 type) {
  switch (type) {
    case kCategory:
      return QStringLiteral("CategoryList");
    case Folder::kFavorites:
      return QStringLiteral("favoritedList");
    case kRecent:
      return QStringLiteral("latestPlayList");
    case Folder::kDownloaded:
      return QStringLiteral("downSongList");
    default:
      return QString();
  }
}

// --- building ---------------------------------------------------------------------------------

void StoshelListController::loadView() {
  // A height of 0 means that the creator gave none, so the view becomes 513 high.
  const qreal h = height != 0 ? qreal(height) : kDefaultHeight;
  auto* v = new View(QRectF(0, 0, 820, h));
  v->setObjectName(QStringLiteral("stoshelList"));
  v->setBackgroundColor(UIColor::white());
  setView(v);
  // Rows are created and filled with this code, and playSong compares against it, so it is settled
  // before the first read below.
  songCellType = cellTypeForListType(listtype);
  // Each newly built view starts in stored order; an order chosen earlier does not carry over.
  listorder = 0;
  resultArray.clear();
  resultGroupDict.clear();

  table = new TableView(QRectF(0, 0, 820, h), v);
  table->setObjectName(QStringLiteral("table"));
  table->setBackgroundColor(UIColor::clear());
  table->setSeparatorColor(UIColor::rgb255(217, 238, 239));
  table->setSeparatorInsetLeft(0);
  table->setTableFooterView(new View(QRectF(0, 0, 820, 0)));
  table->setDataSource(this);
  table->setTableDelegate(this);
  table->show();

  // The indicator stays until addEmptyListWarn hides it at the end of reloadData, so each way
  // through a read has to reach that method.
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(v, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(UIColor::clear());

  observeNotifications();
  // Not every container tells its panes that they appear (the mine tab's
  // stack does not): the list reads its folder as soon as it is built, and
  // again whenever it is told that it shows.
  reloadData();
}

void StoshelListController::observeNotifications() {
  auto& center = NotificationCenter::defaultCenter();
  // Dropping earlier registrations first keeps a rebuilt view from being notified twice for one
  // post.
  center.removeObserver(this);
  // A category is a part of the downloaded folder, so it follows that folder's changes as well.
  const bool downloadedFolder = listtype == Folder::kDownloaded || listtype == kCategory;
  if (downloadedFolder || listtype == Folder::kFavorites) {
    center.addObserver(this, Notifications::songListChanged, [this](const Notification& n) { removeLocalData(n); });
    center.addObserver(this, Notifications::onListOrderBy, [this](const Notification& n) { onOrderBy(n); });
  }
  if (listtype == Folder::kFavorites)
    center.addObserver(this, Notifications::FavoritedListChanged, [this](const Notification&) { reloadTableView(); });
  if (listtype == Folder::kDownloaded)
    center.addObserver(this, Notifications::DownloadingListChanged, [this](const Notification&) { reloadTableView(); });
  if (downloadedFolder)
    center.addObserver(this, Notifications::DownloadedListChanged, [this](const Notification&) { reloadTableView(); });
  for (NotificationName name : {Notifications::ChangeToSongPlaying, Notifications::PlayListChanged})
    center.addObserver(this, name, [this](const Notification&) { reloadTableView(); });
  center.addObserver(this, Notifications::ChangePlayViewDownloadButton, [this](const Notification&) { reloadData(); });
  // Unlike the handlers that go through reloadTableView, this one and the one above read again
  // without closing an open action panel.
  center.addObserver(this, Notifications::ReloadSceneSong, [this](const Notification&) { refreshTableView(); });
}

void StoshelListController::viewWillAppear(bool) {
  Analytics::beginLogPageView(QStringLiteral("StoshelListController"));
  reloadData();
}

void StoshelListController::viewWillDisappear(bool) {
  Analytics::endLogPageView(QStringLiteral("StoshelListController"));
}

void StoshelListController::setListorder(qint64 order) { listorder = order; }

// --- reading ------------------------------------------------------------------------------------

void StoshelListController::updateTitle() {
  // A count of 12 gives "本地故事(12)", while 0 gives the bare name. Recent and category lists return
  // early and keep the title they were created with.
  QString text;
  if (listtype == Folder::kDownloaded)
    text = folderCount < 1 ? QStringLiteral("本地故事") : QStringLiteral("本地故事(%1)").arg(folderCount);
  else if (listtype == Folder::kFavorites)
    text = folderCount < 1 ? QStringLiteral("收藏夹") : QStringLiteral("收藏夹(%1)").arg(folderCount);
  else
    return;
  setTitle(text);
  // An existing label is reused. The cast yields null when there is no title view or it is of
  // another class, and a new one is made then.
  if (auto* label = qobject_cast<Label*>(navigationItem().titleView.data())) label->setText(text);
  else navigationItem().titleView = QivViewUtil::createNaviTitleView(text);
}

// Reads the store anew, rebuilds the groups, refreshes the table and finally settles the empty
// notice. The order matters: the table asks for sections and rows out of resultArray, sectionKeys_
// and resultGroupDict, so all three must agree before it reloads.
void StoshelListController::reloadData() {
  if (!isViewLoaded()) return;
  // Only these two types are counted here. The recent list gets its count in addEmptyListWarn, and
  // a category is not counted at all.
  if (listtype == Folder::kDownloaded || listtype == Folder::kFavorites) {
    folderCount = QivDBUtil::countSongAtFolderId(listtype);
    updateTitle();
  }
  switch (listtype) {
    case Folder::kDownloaded:
    case Folder::kFavorites:
      resultArray = QivDBUtil::getSongList(listtype);
      break;
    case kRecent:
      resultArray = QivDBUtil::getSongList(kRecent, kRecentLimit);
      break;
    case kCategory:
      resultArray = QivDBUtil::getSongList(Folder::kDownloaded, taxonomy);
      break;
    default:
      resultArray.clear();
  }
  // Any order other than 1 shows the stored order and needs no groups, so old ones are dropped.
  if (listorder == 1) {
    resultGroupDict = groupByNameIndex(resultArray);
    sectionKeys_ = sortedKeys(resultGroupDict.keys());
  } else {
    resultGroupDict.clear();
    sectionKeys_.clear();
  }
  if (table) {
    table->setSeparatorStyle(resultArray.isEmpty() ? TableView::SeparatorStyle::None
                                                   : TableView::SeparatorStyle::SingleLine);
    table->reloadData();
  }
  // A category whose last story is gone has nothing to show and leaves the stack. The check for
  // the top controller keeps it from popping another screen that lies above it.
  if (listtype == kCategory && resultArray.isEmpty()) {
    if (NavigationController* nav = navigationController())
      if (nav->topViewController() == this) nav->popViewControllerAnimated(true);
  }
  addEmptyListWarn();
}

void StoshelListController::addEmptyListWarn() {
  QWidget* v = view();
  ProgressHUD::hideHUDForView(v, true);
  if (listtype == kRecent) folderCount = QivDBUtil::countSongAtFolderId(kRecent);
  // Stories are there, so a notice from an earlier empty read is taken away. A category has
  // folderCount 0 and falls through to the type check below, which ends the method without a
  // notice.
  if (folderCount != 0 && !resultArray.isEmpty()) {
    while (QWidget* old = View::viewWithTag(v, kEmptyTag)) {
      View::removeFromSuperview(old);
      old->deleteLater();
    }
    return;
  }
  if (listtype != Folder::kDownloaded && listtype != Folder::kFavorites && listtype != kRecent) return;
  // Each old notice is detached before deleteLater, which deletes it only later. If it were still
  // attached, viewWithTag would find the same one again and the loop would not end.
  while (QWidget* old = View::viewWithTag(v, kEmptyTag)) {
    View::removeFromSuperview(old);
    old->deleteLater();
  }
  auto* empty = new EmptyView(QRectF(0, listtype == Folder::kDownloaded ? -50 : 0, 820, 513), v);
  empty->setTag(kEmptyTag);
  empty->setBackgroundColor(UIColor::white());
  empty->addEmptyWarn(QString());
  empty->show();
  empty->raise();
}

void StoshelListController::reloadTableView() {
  // The open panel is remembered by its index path, which may name another story once the rows are
  // read again, so it is closed first.
  panels().close(false);
  reloadData();
}

void StoshelListController::refreshTableView() { reloadData(); }

// --- grouping --------------------------------------------------------------------------------------

QMap<QString, QList<SongPtr>> StoshelListController::groupByNameIndex(const QList<SongPtr>& songs) {
  QMap<QString, QList<SongPtr>> groups;
  for (const SongPtr& s : songs) {
    if (!s) continue;
    QString key = s->nameIndex.trimmed();
    // A story without a usable index still belongs in the list: under "#".
    if (key.isEmpty() || key == QStringLiteral("(null)")) key = QStringLiteral("#");
    groups[key] << s;
  }
  // The sort is stable, so stories whose names compare equal keep their stored order.
  for (auto it = groups.begin(); it != groups.end(); ++it)
    std::stable_sort(it.value().begin(), it.value().end(),
                     [](const SongPtr& a, const SongPtr& b) { return Collator::compare(a->name, b->name) < 0; });
  return groups;
}

// For example B, #, A, 1 comes out as #, 1, A, B.
QStringList StoshelListController::sortedKeys(const QList<QString>& keys) {
  QStringList out(keys.begin(), keys.end());
  // "#" before digits before letters: the order of the texts' characters.
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
  return out;
}

// --- deleting and ordering ---------------------------------------------------------------------------

void StoshelListController::removeLocalData(const Notification& note) {
  // Only a deletion confirmed in one of this list's own rows: every list reads
  // its own story records, so the story object tells whose row it was.
  SongPtr story;
  for (const SongPtr& s : resultArray)
    if (s.get() == note.object) story = s;
  if (!story) return;
  // A category row is deleted from the downloaded folder, since a category has no folder of its
  // own.
  if (listtype == Folder::kDownloaded || listtype == kCategory) {
    QivDBUtil::removeSong(story, Folder::kDownloaded);
    Analytics::event(QStringLiteral("audio_delete"));
  } else if (listtype == Folder::kFavorites) {
    QivDBUtil::removeSong(story, Folder::kFavorites);
  }
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(QStringLiteral("已删除"));
  hud->hide(true, 1.0);
  auto& center = NotificationCenter::defaultCenter();
  // Posted after the removal, so that handlers read a store without the story. The downloaded and
  // category lists observe this notification themselves and refresh their rows through it.
  center.post(Notifications::DownloadedListChanged);
  center.post(Notifications::DownloadingListChanged);
}

void StoshelListController::onOrderBy(const Notification& note) {
  // The number rides in the user info ("order"; "object" from older posters).
  QVariant order = note.userInfo.value(QStringLiteral("order"));
  if (!order.isValid()) order = note.userInfo.value(QStringLiteral("object"));
  if (!order.isValid()) return;
  // A value that cannot be converted becomes 0, the stored order. An unchanged order returns
  // without reading the store.
  const qint64 value = order.toLongLong();
  if (value == listorder) return;
  listorder = value;
  reloadData();
}

// Also keeps the converted list in chapterResultListArray, which getPlayList leaves untouched.
// Both follow resultArray, so grouping by name does not change the play order.
QList<AudioPtr> StoshelListController::getSongList() {
  chapterResultListArray = StoryPaging::playListOf(resultArray);
  return chapterResultListArray;
}

QList<AudioPtr> StoshelListController::getPlayList() const { return StoryPaging::playListOf(resultArray); }
