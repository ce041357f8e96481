#pragma once
#include <QList>
#include <QPointer>
#include <QSet>
#include <memory>

#include "model/Chapter.h"
#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class Button;
class View;

// The chapter download picker: a dimmed panel over the screen listing the
// chapters of a multi-chapter story with a check mark each. Every chapter
// that can be chosen is chosen at first; downloaded and downloading chapters
// are disabled. OK stores the story with its chapters and hands the chosen
// ones to the batch download entry. A touch outside the panel closes it.
class ChapterDownloadController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit ChapterDownloadController(const std::shared_ptr<Song>& song, QObject* parent = nullptr);
  ~ChapterDownloadController() override;

  SongPtr currentSong;
  QList<ChapterPtr> chapterSongList;
  QList<ChapterPtr> downloadedChapters;
  QSet<qint64> disableIndexes;
  QSet<qint64> selectedChapterIndexes;
  QPointer<TableView> chapterTabelView;
  QPointer<Button> selectAll;
  QPointer<View> showView;
  QPointer<View> headView;

  void loadChaptersInfo();
  // The OK button.
  void downloadChapters();
  // The select-all check.
  void selectAllClicked(Button* sender);
  // The cancel button and touches outside the panel.
  void cancel();
  // Recomputes the disabled chapters and redraws the rows; a chapter that
  // became downloaded or started downloading leaves the selection, and the
  // select-all check follows.
  void reloadTableView();
  void touchesBegan(const QPoint& point);
  // Whether the row at the position can be chosen now.
  bool isSelectableAt(qint64 index) const;

  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 70; }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
  void viewWillDisappear(bool animated) override;

 private:
  void showOverlay(const QString& text, bool animated, double seconds);
  void chooseAllSelectable();
  void updateSelectAllCheck();
  bool closing_ = false;
};
