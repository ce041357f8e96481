#pragma once
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include "model/Song.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class LoadCell;
class PullRefreshView;
class View;

// The candidate list from which stories are added to one scene: rows with a
// check box over a bar with the add button. One class serves four list
// types: -1 same-age listening and -2 same-age most chosen for this scene
// (both from the server, paged, with pull-to-refresh), -3 favourites (filled
// by the editor) and -4 search results (paged, driven by the scene story
// search). Stories are listed once each; a story already in the scene shows
// the already-added box. Adding runs on a worker and answers "添加成功" or
// "故事已存在".
//
// Files: AddSongsListViewController.cpp (building, requests, answers,
// failures, adding), AddSongsListViewControllerRows.cpp (rows, check boxes,
// the popup).
class AddSongsListViewController : public ViewController,
                                   public XmlRpcConnectionDelegate,
                                   public ErrorPageViewDelegate,
                                   public TableViewDataSource,
                                   public TableViewDelegate {
  Q_OBJECT
 public:
  // initWithFrame:withListType:withSceneId:
  AddSongsListViewController(const QRectF& frame, qint64 listType, const QString& sceneId, QObject* parent = nullptr);
  ~AddSongsListViewController() override;

  qint64 listType;
  QString sceneId;
  QRectF addFrame;
  QList<SongPtr> resultListSet;  // ordered, one entry per story
  QSet<qint64> checkIdexSet;
  QList<SongPtr> sceneSongList;
  qint64 requestPage = 1;
  QString keyword;
  bool hasMore = false;
  bool preparing = false;
  QPointer<TableView> tableView;
  QPointer<View> footView;
  QPointer<Button> okBt;
  QPointer<ErrorPageView> errorPage;
  QPointer<LoadCell> loadCell;
  QPointer<PullRefreshView> refreshHeader;

  // Appends stories that are not listed yet.
  void appendStories(const QList<SongPtr>& stories);
  // Replaces the candidates (the favourites tab) and redraws.
  void setResultList(const QList<SongPtr>& stories);
  // Empties the list for a new start (checks, stories, error page).
  void resetList();

  void prepareSameAgeOrMostSelectData();
  void sendGetSongListRequest();
  void sendSearchRequestWithKeywords();
  void reloadSongTableView();
  void addSongToList(Button* sender = nullptr);
  void checkOrNot(Button* sender);
  // The check box picture of a row.
  QString checkImageForRow(qint64 row) const;
  // The local name of this list's own answers.
  QString answerName() const;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;
  qint64 numberOfRowsInSection(TableView*, qint64 section) override;
  TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  qreal heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

  static constexpr int kCheckTagBase = 2000;
  static constexpr int kPageSize = 20;

 protected:
  void loadView() override;

 private:
  void showOverlay(QWidget* over);
  void hideOverlay(QWidget* over);
  void toast(const QString& text, double seconds = 1.0);
  QWidget* overlayHost() const;
  void takeSameAgePage(const QList<SongPtr>& page);
  void takeSearchPage(const QVariant& audios, const QString& domain);
  void endRefreshAndLoadMore();
  void requestNextPage();
};
