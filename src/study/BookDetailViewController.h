#pragma once
#include <QPointer>

#include "model/Book.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/services/SharePanel.h"
#include "platform/ui/ViewController.h"

class Button;
class SharePanel;
class View;
class WebView;

// The web page of one book of a study room in a card over the dimmed screen:
// back within the page, share (while the extra features are on), and, in the
// family's own room, remove the book. A tap outside the card closes it.
class BookDetailViewController : public ViewController, public XmlRpcConnectionDelegate, public SharePanelDelegate {
  Q_OBJECT
 public:
  static const QString kViewportScript;

  BookDetailViewController(BookPtr book, qint64 bookType, QObject* parent = nullptr);

  Button* creatBtnWithImage(const QString& image, const QRectF& frame, std::function<void()> action);
  void backAction();
  void shareBookAction();
  void removeBookAction();
  void removeBook();
  void addNotification();
  // A touch at this point of the page view (outside the card closes).
  void touchAt(const QPointF& point);
  static bool isInsideCard(const QPointF& point);

  void didSelectSnsPlatform(const QString& platform, ShareData& data) override;
  void didCloseSharePanel() override;
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

  BookPtr myBook;
  qint64 myBookType = 0;
  View* showView = nullptr;
  WebView* webView = nullptr;
  Button* backBtn = nullptr;
  Button* removeBtn = nullptr;
  Button* shareBtn = nullptr;
  QPointer<SharePanel> sharePanel;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void close();
  void showWaitingOn(QWidget* w);
  QPixmap shareImage() const;
};
