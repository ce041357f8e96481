#pragma once
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"

class Button;
class LoadCell;
class StackedViewController;
class WebView;

// The list of the maker's announcements "公共消息", 20 a page. An
// announcement opens as a text page, an activity page (an address ending in
// "&") or a web page inside the stack. Leaving the list marks them read.
class PublicMessageViewController : public ViewController,
                                    public XmlRpcConnectionDelegate,
                                    public TableViewDataSource,
                                    public TableViewDelegate,
                                    public ErrorPageViewDelegate {
  Q_OBJECT
 public:
  explicit PublicMessageViewController(QObject* parent = nullptr);

  enum class Opens { Detail, ActivityPage, WebPage };
  // What choosing an announcement with this message text opens.
  static Opens opensForMessage(const QString& message);
  // The platform's URL parser: accepts a (relative) URL of URL characters only.
  static bool isUrl(const QString& text);

  TableView* listTable = nullptr;
  QVariantList messageListArray;
  qint64 page = 1;
  bool hasMore = false;
  bool isLoading = false;
  QPointer<ErrorPageView> errorPage;
  QPointer<LoadCell> loadCell;
  QPointer<WebView> detailWebView;
  QPointer<Button> backBtn;

  void loadData();
  void openAnnouncement(const QVariantMap& record);
  StackedViewController* stack() const;

  // --- table -------------------------------------------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 75; }
  void didSelectRowAtIndexPath(TableView*, const IndexPath&) override;
  // --- requests ------------------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;
  // --- error page ------------------------------------------------------------------
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override { loadData(); }

 protected:
  void loadView() override;
  void viewWillDisappear(bool animated) override;

 private:
  void reloadTwice();
  void showNotice(const QString& text);
  void handleRecords(const QVariantList& records);
};
