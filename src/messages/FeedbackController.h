#pragma once
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include "messages/MarkupParser.h"
#include "model/FeedbackMessage.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class Button;
class PullRefreshView;
class RichTextLabel;
class TextField;
class View;

// The feedback chat: the family's messages to the maker's service and its
// replies as bubbles. The conversation lives in the GUESTBOOK table; a sent
// message shows at once, is marked failed when the server does not take it
// (with a button that sends it again), and replies are polled while the
// pane is shown.
class FeedbackController : public ViewController,
                           public XmlRpcConnectionDelegate,
                           public TableViewDataSource,
                           public TableViewDelegate {
  Q_OBJECT
 public:
  explicit FeedbackController(const QRect& frame, QObject* parent = nullptr);
  ~FeedbackController() override;

  QRect frame;
  QList<FeedbackMessagePtr> messageArr;
  QList<QPointer<RichTextLabel>> m_labelArray;
  QList<qreal> m_rowHeights;
  MarkupParser wk_markupParser;
  // Emoji markers to picture resources; nothing fills it.
  QMap<QString, QString> m_emojiDic;
  TableView* tableView = nullptr;
  View* sendView = nullptr;
  TextField* messageText = nullptr;
  Button* sendButton = nullptr;
  PullRefreshView* footer = nullptr;
  QPointer<QTimer> timer;
  float heights = 0;

  // The send button.
  void sendMessage();
  // The resend button of a failed message.
  void resendMessage(const FeedbackMessagePtr& message);
  // Asks for the replies.
  void requestReplies();
  // Prepares every bubble label again from messageArr.
  void prepareLabels();
  // The platform keyboard (an on-screen keyboard of height k).
  void keyboardWillShow(qreal k);
  void keyboardWillHide();
  // The answer of the reply poll: new replies (by reply id) are added and stored.
  void handleReplies(const QVariantMap& result);
  // A tapped link of a bubble.
  void openLink(const QUrl& url);

  // Parameters of qiv.guestbook for a text.
  static QVariantMap guestbookParams(const QString& text);
  static QString nowText();

  // --- TableViewDataSource / TableViewDelegate ------------------------------
  qint64 numberOfRowsInSection(TableView*, qint64) override;
  TableViewCell* cellForRowAtIndexPath(TableView*, const IndexPath&) override;
  qreal heightForRowAtIndexPath(TableView*, const IndexPath&) override;

  // --- XmlRpcConnectionDelegate (the reply poll) ----------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FeedbackSendCall;
  void showNotice(const QString& text, QWidget* on);
  void deliver(const FeedbackMessagePtr& message);
  void sendFinished(const FeedbackMessagePtr& message, bool sent, bool answered);
  void fillCell(TableViewCell* cell, qint64 row);
  void scrollToLastRow(int position, bool animated);
  // Being shown and no longer shown: from the container's appearance calls,
  // or from the view's own show and hide where a container makes none.
  void appear();
  void disappear();
  bool shown_ = false;
  int pendingSends_ = 0;
  // Messages whose qiv.guestbook call is under way.
  QList<FeedbackMessagePtr> inFlight_;
  // The family session whose conversation is shown; another one's is read
  // from the store in its place before the pane shows or asks again.
  quint64 shownFor_ = 0;
  void showConversationOfTheFamily();
 public:
  // Whether the row of a message shows the resend button.
  bool showsResend(const FeedbackMessagePtr& message) const;
};
