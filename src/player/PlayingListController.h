#pragma once
#include <QList>
#include <QPointer>
#include <QSet>

#include "model/Audio.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class Button;
class SongViewController;
struct Notification;

// The playing list: the engine's queue as the user thinks of it, every story,
// and for a book its row followed by one row per chapter. It marks the playing
// row, scrolls to it when the engine moves on by itself, plays the row tapped,
// and empties the whole queue after a confirmation. The engine shows its view
// in an overlay of the root screen; the list follows the engine's
// notifications whether it is shown or not.
class PlayingListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
  Q_OBJECT
 public:
  static constexpr qreal kWidth = 345;
  static constexpr qreal kHeight = 590;

  explicit PlayingListController(SongViewController* engine, QObject* parent = nullptr);
  ~PlayingListController() override;

  // --- state ---------------------------------------------------------------------
  QList<AudioPtr> resultArray;    // the queue as the engine plays it
  QList<AudioPtr> showListArray;  // the rows: each book followed by its chapters
  qint64 index = 0;               // the playing row
  QSet<qint64> chapterSongsIndex; // rows that are chapters
  bool isManualScroll = false;
  QPointer<TableView> songListTableView;
  QPointer<Button> clearButton;

  // "ReloadPlayList": the engine replaced or restored its queue.
  void ReloadPlayList(const Notification& n);
  // "ChangeToSongPlaying": the queue index of the item that started.
  void changeSongPlaying(qint64 queueIndex);
  // The clear button: asks first.
  void clearPlayList();
  // "清空" in that alert.
  void clearConfirmed();

  enum class RowKind { Story, Book, Chapter };
  RowKind kindOfRow(qint64 row) const;

  // --- table -----------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override { return showListArray.size(); }
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  SongViewController* engine() const;
  QPointer<SongViewController> engine_;
};
