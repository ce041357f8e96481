#pragma once
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "catalog/SongInfoViewDelegate.h"
#include "catalog/StoryPaging.h"
#include "model/Song.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/SceneSongCell.h"
#include "views/SceneCellDelegate.h"

class Button;
class SceneSongCell;
struct Notification;

// The list of the family's own stories that several panes embed: all
// downloaded stories (-1), the downloaded stories of one category (-5), the
// favourites (-4) and the recently played stories (-3, the newest 50). It
// reads one folder of the store each time its view is shown and on the
// notifications of that folder, shows the stories with the shared story row in
// stored order (0) or grouped by the first letter of their names (1), opens the
// detail popup on a tap and plays a story together with the rest of the list.
//
// A story deleted in one of this list's own rows is removed from this list's
// folder; a deletion confirmed in another list never touches this one's.
//
// Files: StoshelListController.cpp (building, reading, grouping, notifications),
// StoshelListControllerRows.cpp (table, rows, panels, playing, popup).
class StoshelListController : public ViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public SceneCellDelegate,
                              public SongInfoViewDelegate {
  Q_OBJECT
 public:
  // initWithTitle:withType:
  StoshelListController(const QString& title, qint64 type, QObject* parent = nullptr);
  // initWithCategory: a category dictionary of the downloaded stories (-5).
  static StoshelListController* initWithCategory(const QVariantMap& category);
  // initWithHeight:withType: a view of 820 by the given height.
  static StoshelListController* initWithHeight(qint64 height, qint64 type);
  ~StoshelListController() override;

  // --- what the creator gave ------------------------------------------------------
  qint64 listtype = 0;
  qint64 listorder = 0;
  qint64 songCellType = 0;
  qint64 height = 0;
  QString taxonomy;

  // --- what was read -----------------------------------------------------------------
  qint64 folderCount = 0;
  QList<SongPtr> resultArray;
  QMap<QString, QList<SongPtr>> resultGroupDict;
  QList<AudioPtr> chapterResultListArray;
  QPointer<TableView> table;

  // The list kind code that a list type hands to its rows and popups.
  static qint64 cellTypeForListType(qint64 type);
  // The usage label of a list type's taps ("downSongList" ...).
  static QString clickLabelForListType(qint64 type);
  // The section keys of the grouped view, in their shown order.
  QStringList sectionKeys() const { return sectionKeys_; }
  // Groups stories by name index: "#" and letters, each group sorted by
  // name with the collation of the texts; a story with no index goes under "#".
  static QMap<QString, QList<SongPtr>> groupByNameIndex(const QList<SongPtr>& songs);
  static QStringList sortedKeys(const QList<QString>& keys);

  void setListorder(qint64 order);
  QList<AudioPtr> getSongList();
  QList<AudioPtr> getPlayList() const;
  void reloadData();
  void reloadTableView();
  void refreshTableView();
  // The story at a place of the table (null for the end row).
  SongPtr songAt(const IndexPath& path) const;

  // --- rows and popups -----------------------------------------------------------------
  ViewController* getSuperViewController() override;
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;
  void tapShowMore(Button* sender);
  SceneSongCell* showMoreViewCell() const { return openCell_.data(); }
  QPointer<ViewController> songInfoPopup;

  qint64 numberOfSectionsInTableView(TableView*) override;
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForHeaderInSection(TableView*, qint64 section) override;
  QWidget* viewForHeaderInSection(TableView*, qint64 section) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void scrollViewDidScroll(ScrollView*) override;
  void scrollViewWillBeginDragging(ScrollView*) override;

  static constexpr int kEmptyTag = 198;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void observeNotifications();
  void removeLocalData(const Notification& note);
  void onOrderBy(const Notification& note);
  void addEmptyListWarn();
  void updateTitle();

  QString title_;
  QStringList sectionKeys_;
  StoryPaging::OpenPanel panels() { return {openCell_, openPath_}; }
  QPointer<SceneSongCell> openCell_;
  IndexPath openPath_{-1, -1};
};
