#pragma once
#include <QPointer>
#include <QPixmap>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class AttributedLabel;
class Button;
class Label;
class LoadCell;
#include "platform/ui/PullRefreshView.h"
class StackedViewController;
class View;

// The study room of one family: a head bar with the room's title, a header
// with the child, the number of books and the room's rank, and the books four
// to a row, loaded page by page. Kind 0 is the signed-in family's own room
// (kept in the archive "BookRoom" for offline use, and shareable), kind 1
// another family's room from the rankings.
class MyStudyViewController : public ViewController,
                              public XmlRpcConnectionDelegate,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public ErrorPageViewDelegate,
                              public SharePanelDelegate {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 20;
  static const QString kArchiveName;  // "BookRoom"

  MyStudyViewController(qint64 fromType, const QVariantMap& studyDic, QObject* parent = nullptr);
  ~MyStudyViewController() override;

  // --- the room's title and what it shows ------------------------------------
  // "我的书房", or "%@的书房" for another family's room.
  static QString titleFor(const QVariantMap& studyDic, const QString& signedInUid);
  // Whether the share button belongs in the head (the own room).
  static bool isOwnRoom(const QVariantMap& studyDic, const QString& signedInUid);
  // "共藏书%ld本，总藏书排第%ld名" or "共藏书%ld本，暂未排名".
  static QString countLineFor(qint64 count, qint64 rank);
  // Book rows for n books.
  static qint64 rowsForBooks(qint64 n) { return (n + 3) / 4; }

  // --- the archive of the own room ------------------------------------------------
  struct Archive {
    QVariantList books;
    qint64 page = 1;
    qint64 bookNumber = 0;
    qint64 bookRank = 0;
    QString uid;
  };
  static QString archivePath();
  // The archive of the given account; nothing when the file is missing,
  // unreadable, or belongs to another account.
  static std::optional<Archive> readArchive(const QString& uid);
  static bool writeArchive(const Archive& archive);

  // --- loading ------------------------------------------------------------------
  void sendRequest();
  void refresh();
  void bookTapped(Button* sender);
  void openBook(const QVariantMap& record);
  void bookRemoved();

  // --- sharing ------------------------------------------------------------------
  void shareMyStudyRoom();
  static QString shareLinkFor(const QString& uid);
  static QString shareDescriptionFor(qint64 count);
  QVariantMap shareDict;
  void didSelectSnsPlatform(const QString& platform, ShareData& data) override;
  void didCloseSharePanel() override;
  // The content of one platform's share (tests).
  static void fillShareData(const QString& platform, const QVariantMap& shareDict, const QPixmap& picture,
                            ShareData& data);

  // --- table ----------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForHeaderInSection(TableView*, qint64) override { return 176; }
  QWidget* viewForHeaderInSection(TableView*, qint64) override;
  // --- requests -------------------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  // Also a request whose family has gone meanwhile: it ends quietly.
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override;
  // --- error page -----------------------------------------------------------------
  QWidget* viewToShowErrorPage() override { return bodyView; }
  void resendRequest() override { sendRequest(); }

  qint64 myFromType = 0;
  QVariantMap myDataDic;
  QVariantList bookListArray;
  qint64 requestPage = 1;
  qint64 bookNumber = 0;
  qint64 bookRank = 0;
  qint64 resultCountNumber = 0;
  bool isNet = false;
  bool hasMore = false;
  bool isLoading = false;
  // A page of the list came from the server on this screen.
  bool loadedFromServer = false;
  QPointer<LoadCell> loadCell;
  QPointer<ErrorPageView> errorPage;
  View* bodyView = nullptr;
  TableView* listTable = nullptr;
  Label* titleLabel = nullptr;
  Button* shareBtn = nullptr;
  QPointer<AttributedLabel> countLabel;
  QPointer<Label> nameLabel;
  QPointer<PullRefreshView> header;
  QPointer<PullRefreshView> footer;
  QPointer<SharePanel> sharePanel;

 protected:
  void loadView() override;
  void viewWillDisappear(bool animated) override;

 private:
  void applyAnswer(qint64 count, qint64 rank, const QVariantList& books);
  void endRefreshing();
  // A load that brought no books (no answer, or a failure) ends: the
  // overlay and pull views let go, the load row says it failed.
  void endLoadWithoutBooks();
  void showNotice(const QString& text);
  QString signedInUid() const;
  QPixmap sharePicture_;
};
