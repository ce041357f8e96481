#pragma once
#include <QPointer>
#include <QVariantList>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class LoadCell;
#include "platform/ui/PullRefreshView.h"
class StackedViewController;
class View;

// The rankings of the families' study rooms ("更多书房"): two tabs, the
// recently active rooms and the rooms with the most books (with their rank),
// each loading page by page on its own. A room opens that family's room.
class MoreStudyViewController : public ViewController,
                                public XmlRpcConnectionDelegate,
                                public TableViewDataSource,
                                public TableViewDelegate {
  Q_OBJECT
 public:
  static constexpr int kPageSize = 20;

  // One tab's state.
  struct Tab : public ErrorPageViewDelegate {
    MoreStudyViewController* owner = nullptr;
    QString order;  // "time" or "counts"
    QVariantList list;
    qint64 page = 1;
    bool hasMore = false;
    bool isLoading = false;
    QPointer<LoadCell> loadCell;
    QPointer<ErrorPageView> errorPage;
    TableView* table = nullptr;
    Button* button = nullptr;
    QPointer<PullRefreshView> header;
    QPointer<PullRefreshView> footer;
    QWidget* viewToShowErrorPage() override;
    void resendRequest() override;
  };

  explicit MoreStudyViewController(QObject* parent = nullptr);
  ~MoreStudyViewController() override;

  Tab recent;  // "最近活跃", table tag 999
  Tab counts;  // "最多藏书", table tag 888

  void firstPageRequest(Tab& tab);
  void nextPageRequest(Tab& tab);
  void selectTab(Tab& tab);
  Tab* tabForTable(TableView* table);
  // The tab a sent call belongs to, by the "order_str" inside it.
  Tab* tabForRequest(const XmlRpcRequest& request);
  void openRoom(const QVariantMap& room);
  StackedViewController* stack() const;

  // --- table ----------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override;
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;
  // --- requests -------------------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;

 private:
  void send(Tab& tab);
  void applyRooms(Tab& tab, const QVariantList& rooms);
  void endRefreshing(Tab& tab);
  void showNotice(Tab& tab, const QString& text);
  void showOverlay(Tab& tab);
};
