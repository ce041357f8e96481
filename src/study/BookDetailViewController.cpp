/*
 * Shows one book's web page in a card over a dimmed page view and lets the user share or remove
 * the book. loadView makes the page view, whose touches come back through touchAt, and viewDidLoad
 * puts the card, web view and buttons on it. Removing goes from a confirm alert through removeBook
 * to requestDidReceiveResponse, which updates the stored list, posts the notification and closes
 * the card, in that order. Sharing opens a panel with this controller as its delegate, and
 * didSelectSnsPlatform then fills in what the chosen platform receives.
 */
#include "study/BookDetailViewController.h"

#include <QMouseEvent>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "platform/NotificationCenter.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "store/WenloConfig.h"
#include "study/ScannedBookList.h"
#include "views/StoshelIndicator.h"

namespace {
// removeBook sends this method name and requestDidReceiveResponse compares against it, so an
// answer to another method is ignored there.
const QString kRemove = QStringLiteral("book.delBookFromBookRoom");
// didSelectSnsPlatform matches these same strings. An id added here without a branch there would
// get only the picture.
const QStringList kBookPlatforms{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "sms"};

// The page view: a touch that no child takes goes to the page.
class DetailPageView : public View {
 public:
  DetailPageView(BookDetailViewController* owner, const QRectF& frame) : View(frame), owner_(owner) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (owner_) owner_->touchAt(e->position());
  }

 private:
  // Turns null when the controller is destroyed, so a press on a view that outlives it does
  // nothing.
  QPointer<BookDetailViewController> owner_;
};

// The card swallows its own touches.
class CardView : public View {
 public:
  using View::View;

 protected:
  // In Qt an ignored press travels on to the parent widget, here the page view that closes the
  // card.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
};
}  // namespace

// The script needs a head element to append to, which is why it runs from didFinishLoad and not
// before the load.
const QString BookDetailViewController::kViewportScript = QStringLiteral(
    "var meta = document.createElement('meta');meta.name = 'viewport';meta.content = 'width=320, "
    "initial-scale=1.0,minimum-scale=0.1, maximum-scale=2.0, user-scalable=yes';"
    "document.getElementsByTagName('head')[0].appendChild(meta);");

BookDetailViewController::BookDetailViewController(BookPtr book, qint64 bookType, QObject* parent)
    : ViewController(parent), myBook(std::move(book)), myBookType(bookType) {
  // The other methods dereference myBook without a check, so a null book is replaced by an empty
  // one here.
  if (!myBook) myBook = std::make_shared<Book>();
  setTitle(QStringLiteral("童书详情"));
}

void BookDetailViewController::loadView() {
  auto* v = new DetailPageView(this, QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("bookDetailPage"));
  v->setBackgroundColor(QColor(0, 0, 0, 128));
  setView(v);
}

// The button comes back without a parent, and the caller has to add it to a view. The action is
// copied into the tap handler, so the caller's own function object may go away; an empty one makes
// the tap do nothing.
Button* BookDetailViewController::creatBtnWithImage(const QString& image, const QRectF& frame,
                                                   std::function<void()> action) {
  auto* b = new Button(frame);
  b->setImage(UIImage::named(image));
  b->addTarget(this, [action](Button*) {
    if (action) action();
  });
  return b;
}

void BookDetailViewController::viewDidLoad() {
  auto* v = static_cast<View*>(view());
  // isInsideCard repeats this frame as fixed numbers: 200 + 624 = 824 and 60 + 648 = 708. Move or
  // resize both together.
  showView = new CardView(QRectF(200, 60, 624, 648), v);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setCornerRadius(15);
  showView->setBackgroundColor(UIColor::rgbF(1.0, 0.749, 0.867));
  auto* title = new Label(QRectF(0, 0, 624, 50), showView);
  title->setText(QStringLiteral("童书详情"));
  title->setTextAlignment(Qt::AlignCenter);
  title->setFont(UIFont::boldSystemFont(20));
  title->setTextColor(Qt::white);
  webView = new WebView(QRectF(0, 50, 624, 648 - 50), showView);
  webView->setObjectName(QStringLiteral("webView"));
  // The callbacks below hold this guarded pointer instead of a bare this, because they may fire
  // after the controller is gone.
  QPointer<BookDetailViewController> self(this);
  webView->shouldStartLoad = [](const QUrl&) { return true; };
  webView->didStartLoad = [self] {
    if (self && self->webView) self->showWaitingOn(self->webView);
  };
  webView->didFinishLoad = [self] {
    if (!self || !self->webView) return;
    // Whether there is a page to go back to changes with each load, so the button is shown or
    // hidden again every time one finishes.
    self->backBtn->setVisible(self->webView->canGoBack());
    self->webView->evaluateJavaScript(kViewportScript, [](const QVariant&) {});
    ProgressHUD::hideHUDForView(self->webView, false);
  };
  // A failed load has to take the indicator down as well, or it would stay over the web view.
  webView->didFailLoad = [self] {
    if (self && self->webView) ProgressHUD::hideHUDForView(self->webView, false);
  };
  const QString link = myBook->bookLink();
  if (!link.isEmpty()) webView->loadRequest(QUrl(WenloConfig::transformSeverUrlString(link)));

  backBtn = creatBtnWithImage(QStringLiteral("moreStories_ques_back"), QRectF(10, 2, 45, 45), [self] {
    if (self) self->backAction();
  });
  // Escape goes back a page while the card's back button shows, and closes
  // the card as a tap beside it does otherwise.
  EscapeKey::tapsButton(backBtn);
  EscapeKey::setAction(v, [self] {
    if (self) self->close();
  });
  backBtn->setObjectName(QStringLiteral("backBtn"));
  showView->addSubview(backBtn);
  backBtn->setVisible(false);
  // Type 0 gets both buttons side by side: share covers 524 to 569 and remove 569 to 614. For
  // other types share moves to the card's right edge, 579 to 624, and removeBtn stays null.
  if (myBookType == 0) {
    removeBtn = creatBtnWithImage(QStringLiteral("removeBookImg"), QRectF(569, 2, 45, 45), [self] {
      if (self) self->removeBookAction();
    });
    removeBtn->setObjectName(QStringLiteral("removeBtn"));
    showView->addSubview(removeBtn);
    shareBtn = creatBtnWithImage(QStringLiteral("shareBookImg"), QRectF(524, 2, 45, 45), [self] {
      if (self) self->shareBookAction();
    });
  } else {
    shareBtn = creatBtnWithImage(QStringLiteral("shareBookImg"), QRectF(579, 2, 45, 45), [self] {
      if (self) self->shareBookAction();
    });
  }
  shareBtn->setObjectName(QStringLiteral("shareBtn"));
  showView->addSubview(shareBtn);
  if (!QivConfigUtil::getSettingMoreSwitch()) shareBtn->setVisible(false);
}

// Each call needs a later hideHUDForView on the same widget: the web view for page loads, the page
// view for the removal request. The box is made transparent so that only the indicator shows.
void BookDetailViewController::showWaitingOn(QWidget* w) {
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(w, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(QColor(0, 0, 0, 0));
}

void BookDetailViewController::backAction() {
  if (webView && webView->canGoBack()) webView->goBack();
}

// The comparisons are strict, so a point on the border counts as outside: (200, 100) closes the
// card through touchAt, (201, 100) does not.
bool BookDetailViewController::isInsideCard(const QPointF& p) {
  return p.x() > 200 && p.x() < 824 && p.y() > 60 && p.y() < 708;
}

void BookDetailViewController::touchAt(const QPointF& point) {
  if (isInsideCard(point)) return;
  close();
}

void BookDetailViewController::close() {
  // The dimming goes first, so the animated dismissal runs without the dark backdrop.
  if (auto* v = qobject_cast<View*>(view())) v->setBackgroundColor(QColor(0, 0, 0, 0));
  dismissViewControllerAnimated(true);
}

// --- sharing ---------------------------------------------------------------------------

QPixmap BookDetailViewController::shareImage() const {
  QPixmap picture;
  // The cover is looked up under its transformed URL. If there is no cached file, or it can't be
  // decoded, picture stays null and the app icon takes its place.
  const QString cached = ImageLoader::shared()->cachedFilePath(WenloConfig::transformSeverUrlString(myBook->bookImgUrl));
  if (!cached.isEmpty()) picture.load(cached);
  if (picture.isNull()) picture = UIImage::named(QStringLiteral("shareAppIcon"));
  return picture;
}

void BookDetailViewController::shareBookAction() {
  // A share without a link would lead nowhere, so it ends in an alert before any panel opens.
  if (myBook->bookLink().isEmpty()) {
    auto* alert = new AlertView(QStringLiteral("分享失败"), QStringLiteral("分享故事失败，请重试！"), QString(),
                                {QStringLiteral("确定")});
    alert->show();
    return;
  }
  const QString text = QStringLiteral("我正在用#BrevinWenlo#收录了一本儿童书籍《%1》,你也可以试试!").arg(myBook->bookName);
  sharePanel = ShareClient::presentSnsIconSheetView(view(), ShareClient::appKey(), text, shareImage(), kBookPlatforms, this);
}

void BookDetailViewController::didSelectSnsPlatform(const QString& platform, ShareData& data) {
  const QString title = myBook->bookName.isEmpty() ? QStringLiteral("Brevin") : myBook->bookName;
  const QString link = WenloConfig::transformSeverUrlString(myBook->bookLink());
  const QString text = QStringLiteral("我正在用#BrevinWenlo#收录了一本儿童书籍《%1》,你也可以试试!").arg(myBook->bookName);
  // Every platform starts with the picture, and only sms drops it again. The qq, qzone and wx
  // branches add title and link but leave data.text as the panel handed it over; tencent and sina
  // get the text and no link.
  data.image = shareImage();
  if (platform == QLatin1String("qzone") || platform == QLatin1String("qq")) {
    data.title = title;
    data.url = link;
  } else if (platform == QLatin1String("wxtimeline")) {
    data.title = title;
    data.wxTimelineUrlResource = ShareUrlResource{0, link};
    data.url = link;
  } else if (platform == QLatin1String("wxsession")) {
    data.title = title;
    data.urlResource = ShareUrlResource{0, link};
    data.url = link;
  } else if (platform == QLatin1String("tencent")) {
    data.text = text;
    data.title = title;
  } else if (platform == QLatin1String("sina")) {
    data.text = text;
  } else if (platform == QLatin1String("sms")) {
    data.text = text;
    data.image = QPixmap();
  }
  // Counted when a platform is picked, before it is known whether the share goes through.
  Analytics::event(QStringLiteral("book_share"), platform);
}

void BookDetailViewController::didCloseSharePanel() { sharePanel = nullptr; }

// --- removing --------------------------------------------------------------------------

void BookDetailViewController::removeBookAction() {
  auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("您确定要移除该藏书吗？"), QStringLiteral("取消"),
                              {QStringLiteral("确定")});
  alert->setObjectName(QStringLiteral("removeAlert"));
  QPointer<BookDetailViewController> self(this);
  // Index 0 is the cancel button and 1 the confirm button, so only an explicit confirmation
  // removes the book.
  alert->setOnClicked([self](AlertView*, int index) {
    if (self && index == 1) self->removeBook();
  });
  alert->show();
}

void BookDetailViewController::removeBook() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kRemove);
  call.addParam(myBook->bookID, QStringLiteral("book_id"));
  call.addParam(QivConfigUtil::getUserId(), QStringLiteral("uid"));
  // The indicator is shown only once the request is under way, because only the two request
  // callbacks take it down.
  if (!call.sendRequestWithXMLDelegate(this)) return;
  showWaitingOn(view());
}

void BookDetailViewController::addNotification() {
  NotificationCenter::defaultCenter().post(Notifications::BookRemoved, this);
}

void BookDetailViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // Done before any of the early returns, so no outcome leaves the page blocked.
  ProgressHUD::hideHUDForView(view(), false);
  if (request.method() != kRemove) return;
  ApiQivGeneralHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  if (answer.retcode() != 0) {
    // The server kept the book: the page stays and the list is not touched.
    const QString message = answer.resultMap().value(QStringLiteral("retmsg")).toString();
    AlertCenter::postAlertWithMessage(message.isEmpty() ? QStringLiteral("移除藏书失败，请重试") : message);
    return;
  }
  // The server removes by book id, but the stored list is matched by ISBN. It is written back only
  // if afterRemoval yields a list. Saving comes before the notification, so that a listener which
  // reloads the list finds the book gone.
  if (const auto list = ScannedBookList::afterRemoval(ScannedBookList::load(), myBook->bookIsbn))
    ScannedBookList::save(*list);
  addNotification();
  close();
  AlertCenter::postAlertWithMessage(QStringLiteral("已移除藏书"));
}

// Shows at most one message, for the first kind that matches. An error of another kind shows none
// here, but every error is reported.
void BookDetailViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  ProgressHUD::hideHUDForView(view(), false);
  if (error.isNoNetwork()) AlertCenter::postAlertWithMessage(QStringLiteral("暂无网络，请设置网络后重试"));
  else if (error.isTimedOut()) AlertCenter::postAlertWithMessage(QStringLiteral("连接超时，请重试"));
  else if (error.isConnection()) AlertCenter::postAlertWithMessage(QStringLiteral("网络异常，请设置网络后重试"));
  ApiBaseHelper::reportRequestFailure(error);
}
