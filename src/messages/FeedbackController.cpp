/*
 * Runs the feedback conversation: it lists stored messages, sends new ones and fetches replies. A
 * written message is stored and shown first, then handed to deliver; a FeedbackSendCall carries
 * the outcome back to sendFinished, which updates its row. Replies are asked for on appearing, on
 * a pull and by a timer while the pane is shown, and handleReplies adds the ones the store lacks.
 * The list belongs to the family in shownFor_ and is reloaded when another family is current.
 * inFlight_ holds the messages on their way, and pendingSends_ decides when the waiting HUD goes.
 */
#include "messages/FeedbackController.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QSysInfo>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGetGuestbookHelper.h"
#include "api/ApiQivGuestbookHelper.h"
#include "app/AppDelegate.h"
#include "platform/DeviceInfo.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/PullRefreshView.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/VKPushedView.h"

namespace {
UserDefaults& defaults() { return UserDefaults::standard(); }
}  // namespace

// The delegate of one qiv.guestbook call: it knows the message it carries.
class FeedbackSendCall : public QObject, public XmlRpcConnectionDelegate {
 public:
  // As a child of the pane the call is deleted with it, if no answer has come by then.
  FeedbackSendCall(FeedbackController* owner, FeedbackMessagePtr message)
      : QObject(owner), owner_(owner), message_(std::move(message)) {}
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& response) override {
    ApiQivGuestbookHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    // A message counts as sent only if the answer decodes, the HTTP check gives 0, a result is
    // present and the return code is 0.
    const bool decoded = answer.DeCoderResponse() && answer.checkHttpResponse() == 0 && answer.result().isValid();
    finish(decoded && answer.retcode() == 0, decoded);
  }
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) override {
    ApiBaseHelper::reportRequestFailure(error);
    finish(false, true);
  }
  // Ending without an answer is reported as a failure too; otherwise the message would stay in
  // flight and the waiting HUD would stay up.
  void requestDidFinishWithoutAnswer(const XmlRpcRequest&) override { finish(false, true); }

 private:
  // Called from inside the connection's callback, so the object must outlast this call: it is
  // deleted later, not at once.
  void finish(bool sent, bool answered) {
    if (owner_) owner_->sendFinished(message_, sent, answered);
    deleteLater();
  }
  QPointer<FeedbackController> owner_;
  FeedbackMessagePtr message_;
};

FeedbackController::FeedbackController(const QRect& frame, QObject* parent) : ViewController(parent), frame(frame) {
  setTitle(QStringLiteral("意见反馈"));
}

// A label inside a row has a parent widget that deletes it. The weak pointers turn null for labels
// already gone, so none is deleted twice.
FeedbackController::~FeedbackController() {
  // Labels that no row holds belong to the pane.
  for (const QPointer<RichTextLabel>& l : m_labelArray)
    if (l && !l->parentWidget()) delete l.data();
}

// Local time without a zone, in a fixed-width form that sorts by time when compared as text.
QString FeedbackController::nowText() {
  return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariantMap FeedbackController::guestbookParams(const QString& text) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // The size is in device-independent units and is multiplied by the scale below: 1280 x 800 at
  // 2.0 is reported as 2560 x 1600. Without a screen 1024 x 768 at 1.0 is used. Fractions are cut
  // off.
  const QSizeF points = screen ? QSizeF(screen->size()) : QSizeF(1024, 768);
  const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
  return {{QStringLiteral("message"), text},
          {QStringLiteral("mode"), QStringLiteral("%1,%2,%3")
                                       .arg(DeviceInfo::deviceModel(), QSysInfo::productType(),
                                            QivConfigUtil::getSystemVersion())},
          {QStringLiteral("width_px"), QString::number(qint64(points.width() * scale))},
          {QStringLiteral("height_px"), QString::number(qint64(points.height() * scale))}};
}

void FeedbackController::loadView() {
  const int W = frame.width(), H = frame.height();
  auto* v = new VKPushedView(QRectF(frame), QStringLiteral("意见反馈"));
  v->setObjectName(QStringLiteral("feedbackPane"));
  v->setBackgroundColor(UIColor::rgbF(0.83, 0.96, 1.0));

  // With H = 624 the table covers 50 to 538, and the send bar below it starts at 539.
  tableView = new TableView(QRectF(0, 50, W, H - 136), v);
  tableView->setObjectName(QStringLiteral("tableView"));
  tableView->setSeparatorStyle(TableView::SeparatorStyle::None);
  tableView->setBackgroundColor(QColor(0, 0, 0, 0));
  tableView->setAllowsSelection(false);
  tableView->setDataSource(this);
  tableView->setTableDelegate(this);
  tableView->setAlwaysBounceVertical(true);
  footer = new PullRefreshView(tableView, PullRefreshView::Position::Bottom);
  footer->setBackgroundColor(UIColor::rgbF(0.83, 0.96, 1.0));
  footer->setTexts(QStringLiteral("上拉加载更多..."), QStringLiteral("放手开始加载..."), QStringLiteral("加载中..."));
  footer->setDateKey(QStringLiteral("FeedbackList"));
  // The callbacks are held by widgets, so they capture a weak pointer and do nothing once the
  // controller is gone.
  QPointer<FeedbackController> self(this);
  footer->onTrigger = [self] {
    if (self) self->requestReplies();
  };

  // One unit wider than the pane on the left, right and bottom, so that of the 1-unit border only
  // the top line falls inside the pane.
  sendView = new View(QRectF(-1, H - 85, W + 2, 86), v);
  sendView->setObjectName(QStringLiteral("sendView"));
  sendView->setBackgroundColor(UIColor::rgbF(0.8, 0.95, 0.98));
  sendView->setBorder(1, UIColor::rgbF(0.86, 0.94, 0.96));
  messageText = new TextField(QRectF(15, 14, W - 141, 57), sendView);
  messageText->setObjectName(QStringLiteral("messageText"));
  messageText->setBackgroundColor(QColor(255, 255, 255));
  messageText->setTextColor(QColor(0, 0, 0));
  messageText->setBorderStyle(TextField::BorderStyle::RoundedRect);
  messageText->setFontSize(20);
  messageText->setPlaceholderText(QStringLiteral("写下你的意见或问题"));
  // Return sends nothing; the field keeps the keyboard.
  messageText->setShouldReturn([](TextField*) { return false; });
  // Starts 10 after the text field: with W = 1024 the field is 883 wide from 15, so the button
  // starts at 908.
  sendButton = new Button(QRectF(15 + (W - 141) + 10, 14, 101, 57), sendView);
  sendButton->setObjectName(QStringLiteral("sendButton"));
  sendButton->setImage(UIImage::named(QStringLiteral("sendmessage.png")));
  sendButton->addTarget(this, [self](Button*) {
    if (self) self->sendMessage();
  });
  setView(v);
  // Show and hide events of the pane also lead to appear and disappear, so showing the widget
  // itself is enough to start the polling.
  v->installEventFilter(this);

  // Must come after the table is built and set as this pane's view, since it fills and reloads
  // that table.
  showConversationOfTheFamily();
  if (messageArr.isEmpty()) requestReplies();
}

// Remembers the family before loading its messages, so later isCurrent checks compare against the
// list really shown. The in-flight marks belong to the list being replaced and are dropped with
// it.
void FeedbackController::showConversationOfTheFamily() {
  shownFor_ = FamilySession::current();
  messageArr = QivDBUtil::getMessageArray();
  inFlight_.clear();
  prepareLabels();
  if (tableView) tableView->reloadData();
}

void FeedbackController::viewWillAppear(bool animated) { appear(); }

bool FeedbackController::eventFilter(QObject* watched, QEvent* event) {
  // appear and disappear can be reached twice for one change, from here and from the viewWill
  // methods; shown_ makes the second call do nothing. The event is passed on, not consumed.
  if (watched == view() && event->type() == QEvent::Show) appear();
  if (watched == view() && event->type() == QEvent::Hide) disappear();
  return ViewController::eventFilter(watched, event);
}

void FeedbackController::appear() {
  if (shown_) return;
  shown_ = true;
  // Opening the pane counts as reading: the stored reply count goes back to "0" and the reading
  // time is set to now.
  defaults().setString(QStringLiteral("0"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForFeedback));
  defaults().setString(nowText(), QString::fromLatin1(QivConfigUtil::kReadTimeForFeedback));
  defaults().synchronize();
  // The family may have changed while the pane was hidden. This must come before the scroll, which
  // goes by the length of messageArr.
  if (!FamilySession::isCurrent(shownFor_)) showConversationOfTheFamily();
  if (!messageArr.isEmpty()) scrollToLastRow(int(TableView::ScrollPosition::Bottom), true);
  requestReplies();
  // The timer of the last appearance was only stopped, so it is discarded here; otherwise each
  // appearance would leave one more timer behind.
  if (timer) {
    timer->stop();
    timer->deleteLater();
  }
  timer = new QTimer(this);
  // In milliseconds: replies are asked for every 30 seconds, counted from this appearance, besides
  // the request just made.
  timer->setInterval(30000);
  QPointer<FeedbackController> self(this);
  connect(timer, &QTimer::timeout, this, [self] {
    if (self) self->requestReplies();
  });
  timer->start();
  Analytics::beginLogPageView(QStringLiteral("FeedbackController"));
}

void FeedbackController::viewWillDisappear(bool animated) { disappear(); }

void FeedbackController::disappear() {
  if (!shown_) return;
  shown_ = false;
  if (messageText) messageText->resignFirstResponder();
  // The timer stays but does not fire until the next appearing replaces it.
  if (timer) timer->stop();
  Analytics::endLogPageView(QStringLiteral("FeedbackController"));
}

void FeedbackController::viewDidDisappear(bool animated) {
  if (footer) footer->onTrigger = nullptr;
}

void FeedbackController::requestReplies() {
  // The conversation shown is the family's at the device now.
  if (!FamilySession::isCurrent(shownFor_)) showConversationOfTheFamily();
  // Timer, pull and appearance can ask in quick succession. Overlapping answers do no harm,
  // because handleReplies skips replies already stored.
  ApiQivGetGuestbookHelper call(ApiBaseHelper::kRequestType);
  call.sendRequestWithXMLDelegate(this);
}

void FeedbackController::showNotice(const QString& text, QWidget* on) {
  if (!on) return;
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(on, false);
  hud->setMode(ProgressHUD::Mode::Text);
  hud->setLabelText(text);
  hud->hide(true, 1.0);
}

void FeedbackController::sendMessage() {
  if (!QivConfigUtil::HasReachable()) {
    showNotice(QStringLiteral("似乎已断开与互联网的连接"), tableView);
    return;
  }
  const QString text = messageText ? messageText->text() : QString();
  // Trimming serves only this test: a text of blanks is refused, while " hi " is sent with its
  // blanks.
  if (text.isEmpty() || text.trimmed().isEmpty()) {
    showNotice(QStringLiteral("请给点意见"), tableView);
    return;
  }
  auto message = FeedbackMessage::initWithGuestBookId(QString(), FeedbackMessage::kWritten, QString(), QString(),
                                                      text, nowText());
  // Stored and listed as being sent before the network is tried, so the text is kept whatever
  // becomes of the request.
  message->sendStatus = FeedbackMessage::kSending;
  QivDBUtil::addMessage(message);
  messageArr.append(message);
  // Must come before deliver, which calls sendFinished directly when the request cannot start;
  // added afterwards, the message would stay marked as in flight.
  inFlight_.append(message);
  prepareLabels();
  tableView->reloadData();
  scrollToLastRow(int(TableView::ScrollPosition::Top), true);
  deliver(message);
  // The field is cleared even if sending failed at once; the text is still in its row, from where
  // it can be sent again.
  messageText->clear();
  messageText->resignFirstResponder();
}

void FeedbackController::resendMessage(const FeedbackMessagePtr& message) {
  // A message already on its way is refused, so a repeated tap does not send it twice.
  if (!message || inFlight_.contains(message)) return;
  if (!QivConfigUtil::HasReachable()) {
    showNotice(QStringLiteral("似乎已断开与互联网的连接"), tableView);
    return;
  }
  // The same record is reused and its status updated, so sending again adds no second row. An
  // unreachable network returns above and leaves the failed status alone.
  message->sendStatus = FeedbackMessage::kSending;
  QivDBUtil::updateMessageSendStatus(message);
  inFlight_.append(message);
  tableView->reloadData();
  deliver(message);
}

void FeedbackController::deliver(const FeedbackMessagePtr& message) {
  ApiQivGuestbookHelper call(ApiBaseHelper::kRequestType);
  const QVariantMap params = guestbookParams(message->context);
  // addParam takes the value first and the name second.
  for (auto it = params.begin(); it != params.end(); ++it) call.addParam(it.value(), it.key());
  auto* delegate = new FeedbackSendCall(this, message);
  if (!call.sendRequestWithXMLDelegate(delegate)) {
    // No request took the delegate over, so it is deleted here and the failure is reported
    // directly instead of through it.
    delete delegate;
    sendFinished(message, false, true);
    return;
  }
  ++pendingSends_;
  // Sends running side by side share one HUD: two of them raise pendingSends_ to 2, and it is
  // hidden when the second one ends.
  ProgressHUD* hud = ProgressHUD::HUDForView(view());
  if (!hud) hud = ProgressHUD::showHUDAddedTo(view(), true);
  hud->setMode(ProgressHUD::Mode::Indeterminate);
  hud->setLabelText(QStringLiteral("请稍等..."));
  // Raised above the middle, so that a keyboard does not hide it.
  hud->setYOffset(-120);
}

void FeedbackController::sendFinished(const FeedbackMessagePtr& message, bool sent, bool answered) {
  // Removed before the table reloads, because showsResend is false for a message in flight and its
  // row would miss the offer to send again.
  inFlight_.removeAll(message);
  // The waiting HUD is taken off before the notice goes up on the same view, as hideHUDForView is
  // told only the view and not which HUD is meant.
  if (pendingSends_ > 0 && --pendingSends_ == 0) ProgressHUD::hideHUDForView(view(), false);
  message->sendStatus = sent ? FeedbackMessage::kSent : FeedbackMessage::kFailed;
  QivDBUtil::updateMessageSendStatus(message);
  if (tableView) tableView->reloadData();
  showNotice(sent ? QStringLiteral("反馈成功") : QStringLiteral("反馈失败"), view());
}

// Only the user's own failed messages can be sent again, and not while a new attempt is running.
bool FeedbackController::showsResend(const FeedbackMessagePtr& m) const {
  return m && m->inOrOut == FeedbackMessage::kWritten && m->sendFailed() && !inFlight_.contains(m);
}

void FeedbackController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() != ApiQivGetGuestbookHelper::methodName()) return;
  ApiQivGetGuestbookHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (!answer.DeCoderResponse() || answer.checkHttpResponse() != 0 || !answer.result().isValid() ||
      answer.retcode() != 0)
    return;
  QPointer<PullRefreshView> f(footer);
  // Put off to the next turn of the event loop, so the replies below are in the table before the
  // footer ends its loading state. The footer may be gone by then, hence the weak pointer.
  QTimer::singleShot(0, this, [f] {
    if (f) f->finishLoading();
  });
  handleReplies(answer.resultMap());
}

void FeedbackController::handleReplies(const QVariantMap& result) {
  const QVariant replys = result.value(QStringLiteral("replys"));
  if (replys.typeId() != QMetaType::QVariantList) return;
  for (const QVariant& record : replys.toList()) {
    // Entries that are not maps are skipped one by one; the rest of the list is still read.
    if (record.typeId() != QMetaType::QVariantMap) continue;
    FeedbackMessagePtr reply = FeedbackMessage::initWithDictionary(record);
    // A reply without an id could never be told apart from the next one.
    if (reply->replyid.isEmpty() || QivDBUtil::hasMessage(reply)) continue;
    messageArr.append(reply);
    prepareLabels();
    if (tableView) {
      // The rectangle starts one table height above the end of the content, which brings the
      // newest reply into view: content of 1500 in a table of 488 gives 1012.
      tableView->reloadData();
      tableView->scrollRectToVisible(
          QRectF(0, tableView->contentSize().height() - tableView->height(), frame.width(), frame.height()), false);
    }
    // Stored within the loop, so the same reply occurring again later in this answer is caught by
    // hasMessage.
    QivDBUtil::addMessage(reply);
  }
}

void FeedbackController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  ApiBaseHelper::reportRequestFailure(error);
  // Polls by the timer end here as well, not just a pull; the rows already shown stay as they are.
  if (footer) footer->finishLoading();
}

void FeedbackController::openLink(const QUrl& url) {
  // Only addresses that some program opens leave the app.
  static const QStringList kSchemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                                       QStringLiteral("file"), QStringLiteral("mailto"), QStringLiteral("tel")};
  // A link without a scheme has an empty one, which is not in the list, so it is ignored.
  if (!url.isValid() || !kSchemes.contains(url.scheme().toLower())) return;
  AppDelegate::openExternalUrl(url);
}

void FeedbackController::keyboardWillShow(qreal k) {
  heights = float(k);
  const int W = frame.width(), H = frame.height();
  // A pane 624 high rises 85 less than the keyboard's height, and never by a negative amount: k =
  // 352 lifts it 267, k = 60 lifts it 0. Other heights rise by all of k.
  const qreal lift = H == 624 ? qMax<qreal>(0, k - 85) : k;
  View::setFrameOf(tableView, QRectF(0, 50, W, H - 135 - lift));
  // Placed after the table because it is measured from it. QRect's bottom() is the last row
  // inside, so 1 is added: with H = 624 and a lift of 267 the table is 222 high and the bar starts
  // at 272.
  View::setFrameOf(sendView, QRectF(0, tableView->geometry().bottom() + 1, W, 85));
  scrollToLastRow(int(TableView::ScrollPosition::Bottom), true);
}

void FeedbackController::keyboardWillHide() {
  const int W = frame.width(), H = frame.height();
  // Back to the resting layout: the table ends at 50 + (H - 135) = H - 85, exactly where the bar
  // begins.
  View::setFrameOf(sendView, QRectF(0, H - 85, W, 85));
  View::setFrameOf(tableView, QRectF(0, 50, W, H - 135));
  scrollToLastRow(int(TableView::ScrollPosition::Bottom), true);
}

void FeedbackController::scrollToLastRow(int position, bool animated) {
  // An empty conversation would give row -1, so nothing is scrolled. With 5 messages the target is
  // row 4.
  if (!tableView || messageArr.isEmpty()) return;
  tableView->scrollToRowAtIndexPath(IndexPath::forRow(messageArr.size() - 1),
                                    static_cast<TableView::ScrollPosition>(position), animated);
}
