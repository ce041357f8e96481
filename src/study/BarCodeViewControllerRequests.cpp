// The scanner's look-up, book dialog and adding to the room.
#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiWenloGetAudioInfoHelper.h"
#include "api/SecurityUtil.h"
#include "platform/Clock.h"
#include "platform/camera/CaptureSession.h"
#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcRequest.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CustomAlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/WenloConfig.h"
#include "study/BarCodeViewController.h"
#include "study/ScannedBookList.h"
#include "study/TopAlertView.h"

namespace {
// Takes a scanned code to the server and the found book into the room. The look-up's answer is
// kept in _childrenBookDic, which the dialog and the add request both read, while _stringValue
// holds the code they belong to. Both kinds of request report to the same callbacks, which tell
// them apart by method name where it matters. Recognition is paused when a look-up starts, so a
// path that ends one must resume it or leave that to an open dialog. An add runs in the background
// after its dialog has closed.
const QString kLookUp = QStringLiteral("book.getBookByIsbn");
const QString kAdd = QStringLiteral("book.addBookIntoBookRoom");

QString scannedText(const QVariant& v) {
  if (v.isNull() || !v.isValid()) return {};
  return v.toString();
}

// Tries whole-number text first, then a floating-point value cut toward zero: "12" gives 12 and
// "1.9" gives 1. A missing value or plain words give 0, so a book without "suit_child_status" is
// treated as one that can be added.
qint64 scannedInteger(const QVariant& v) {
  bool ok = false;
  const qint64 n = v.toString().trimmed().toLongLong(&ok);
  if (ok) return n;
  return qint64(v.toDouble());
}

// A parameter of a sent call, read back from its one base64 JSON parameter.
QString sentParameter(const XmlRpcRequest& request, const QString& key) {
  // Undoes the packing step by step: first parameter, base64, JSON map, value. An empty text comes
  // back when the parameter is absent, cannot be decoded or lacks the key.
  if (request.parameters().isEmpty()) return {};
  const auto json = SecurityUtil::decodeBase64String(request.parameters().first().toString());
  if (!json) return {};
  return ApiBaseHelper::parseJsonText(*json).toMap().value(key).toString();
}

// A time stamp never set gives -1, for which timeLabel returns an empty label, so no event is
// sent.
double secondsSince(const QDateTime& t) { return t.isValid() ? double(t.msecsTo(Clock::now())) / 1000.0 : -1; }
}  // namespace

// Expects recognition to be paused already and _stringValue to hold the code. If the call cannot
// be sent, the wait ends here and scanning goes on.
void BarCodeViewController::getChildrenBookDetail() {
  showWaiting();
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kLookUp);
  call.addParam(_stringValue, QStringLiteral("isbn"));
  dateForRequest = Clock::now();
  if (!call.sendRequestWithXMLDelegate(this)) {
    hideWaiting();
    resumeRecognition();
  }
}

void BarCodeViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (request.method() == kLookUp) {
    // Reported for the first look-up answer of this screen only, measured from the loading of the
    // view. The flag falls before the answer is examined, so an unreadable one uses it up as well.
    if (IsFirstView) sendScanGapSuccessful(secondsSince(dateForFirstView));
    IsFirstView = false;
    sendScanSuccess(secondsSince(dateForRequest));
    ApiWenloGetAudioInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0 || answer.result().typeId() != QMetaType::QVariantMap) {
      // Nothing to read: end the wait and look for codes again.
      hideWaiting();
      resumeRecognition();
      return;
    }
    hideWaiting();
    _childrenBookDic = answer.resultMap();
    const std::optional<qint32> code = ApiBaseHelper::int32Value(_childrenBookDic.value(QStringLiteral("retcode")));
    if (code && *code == 999) Analytics::event(QStringLiteral("scan_server_response"), QStringLiteral("no_book_data"));
    // A look-up needs a retcode of exactly 0; a missing one counts as not found. Code 999 differs
    // only in its extra event and leads to the same alert.
    if (!code || *code != 0) {
      auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("未查询到该书"), QString(), {QStringLiteral("确定")});
      alert->setObjectName(QStringLiteral("notFoundAlert"));
      QPointer<BarCodeViewController> self(this);
      // Recognition stays paused behind the alert until its button is tapped, so the same book
      // cannot stack up further alerts.
      alert->setOnClicked([self](AlertView*, int index) {
        if (self && index == 0) self->resumeRecognition();
      });
      alert->show();
      return;
    }
    // Set for a found book even when it turns out not to be a children's book; viewWillDisappear
    // reads it to name the visit's event.
    IsScanSuccess = true;
    const QVariantMap book = _childrenBookDic.value(QStringLiteral("book")).toMap();
    Analytics::event(QStringLiteral("scan_server_response"), scannedText(book.value(QStringLiteral("book_id"))).isEmpty()
                                                                 ? QStringLiteral("no_bookid")
                                                                 : QStringLiteral("server_success"));
    showAlertViewWithSuitChildStatus(scannedInteger(book.value(QStringLiteral("suit_child_status"))));
    return;
  }
  if (request.method() != kAdd) return;
  // The answer is matched to its scan by the book id in the request, because _stringValue may hold
  // a newer code by now.
  const QString bookId = sentParameter(request, QStringLiteral("book_id"));
  ApiWenloGetAudioInfoHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  if (answer.checkHttpResponse() != 0) return;
  const QVariantMap result = answer.resultMap();
  const std::optional<qint32> code = ApiBaseHelper::int32Value(result.value(QStringLiteral("retcode")));
  // Only a retcode that is present and not 0 counts as a refusal here, unlike in the look-up
  // above.
  if (code && *code != 0) {
    addingCodes_.remove(bookId);
    // Refused by the server: the book is not in the room, and the list stays.
    const QString message = scannedText(result.value(QStringLiteral("retmsg")));
    AlertCenter::postAlertWithMessage(message.isEmpty() ? QStringLiteral("收入藏书失败，请重试") : message);
    return;
  }
  // The code the request was sent for (recognition may have moved on since).
  const QString added = addingCodes_.take(bookId);
  if (!added.isEmpty()) ScannedBookList::save(ScannedBookList::afterAdd(ScannedBookList::load(), added));
  const bool credit = scannedInteger(result.value(QStringLiteral("credit_num"))) != 0;
  TopAlertView* banner =
      TopAlertView::showWithText(credit ? QStringLiteral("成功加入藏书，+1贝壳") : QStringLiteral("成功加入藏书"), [] {}, view());
  banner->dismissBlock = [] {};
}

void BarCodeViewController::requestDidFinishWithoutAnswer(const XmlRpcRequest& request) {
  // A look-up without an answer ends the wait as an unreadable one does.
  if (request.method() != kLookUp) return;
  hideWaiting();
  // An open dialog resumes recognition itself when it closes; doing so now would let a new code
  // replace the one it shows.
  if (!myAlertView) resumeRecognition();
}

void BarCodeViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  hideWaiting();
  sendScanFailure(secondsSince(dateForRequest));
  // The label depends on the error's domain: an HTTP error gives its number as text, such as
  // "404", without a message to the user. A URL error other than no network or a timeout leaves
  // the label empty, so only the two half-hour events below are sent for it.
  QString label;
  if (error.domain() == NetworkError::kHTTPDomain) {
    label = QString::number(error.code());
  } else if (error.domain() == NetworkError::kURLDomain) {
    if (error.code() == NetworkError::NoNetwork) {
      AlertCenter::postAlertWithMessage(QStringLiteral("暂无网络，请设置网络后重试"));
      label = QStringLiteral("no_network");
    } else if (error.code() == NetworkError::TimedOut) {
      AlertCenter::postAlertWithMessage(QStringLiteral("连接超时，请重试"));
      label = QStringLiteral("request_time_out");
    }
  } else if (error.domain() == NetworkError::kCFNetworkDomain) {
    AlertCenter::postAlertWithMessage(QStringLiteral("网络异常，请设置网络后重试"));
    label = QStringLiteral("net_error");
  }
  if (!label.isEmpty()) {
    Analytics::event(QStringLiteral("http_request_code"), label);
    Analytics::event(QStringLiteral("scan_server_response"), label);
  }
  // A dialog still open keeps recognition paused until it closes.
  if (!myAlertView) resumeRecognition();
  const QString slot = QivConfigUtil::timeIntervalHalfhour();
  Analytics::event(QStringLiteral("http_request_errortime"), slot);
  Analytics::event(QStringLiteral("scan_server_response"), slot);
}

void BarCodeViewController::showAlertViewWithSuitChildStatus(qint64 status) {
  auto* alert = new CustomAlertView();
  alert->setObjectName(QStringLiteral("bookDialog"));
  // A QPointer, so it also turns null if the dialog is deleted in some other way; the callbacks
  // use it to tell whether a dialog is open.
  myAlertView = alert;
  alert->setContainerView(createDemoViewWithSuitChildStatus(status));
  // There is a single button, index 0, for both kinds of book; alertButtonTouchUpInside decides
  // from the stored answer whether it adds or just closes.
  alert->setButtonTitles({status == 1 ? QStringLiteral("知道了") : QStringLiteral("收入藏书")});
  QPointer<BarCodeViewController> self(this);
  alert->onButtonTouchUpInside = [self](CustomAlertView* a, int index) {
    if (self) self->alertButtonTouchUpInside(a, index);
  };
  alert->onTapOutside = [self](CustomAlertView* a) {
    if (self) self->alertTapOutside(a);
  };
  alert->setUseMotionEffects(true);
  // Over the scanner, which covers the screen: its close button stays above.
  alert->show(view());
}

// Builds the dialog's content from _childrenBookDic, which must hold the answer before this is
// called. Only status 1 gets the orange note.
QWidget* BarCodeViewController::createDemoViewWithSuitChildStatus(qint64 status) {
  const QVariantMap book = _childrenBookDic.value(QStringLiteral("book")).toMap();
  auto* v = new View(QRectF(0, 0, 450, 280));
  v->setObjectName(QStringLiteral("bookDialogContent"));
  auto* cover = new ImageView(QRectF(150, 12, 150, 150), v);
  cover->setObjectName(QStringLiteral("cover"));
  cover->setBackgroundColor(Qt::white);
  cover->setContentMode(ImageView::ContentMode::ScaleToFill);
  // The server may send a path instead of a full address: "/img/a.png" becomes the server's file
  // base followed by "img/a.png". The default cover is handed over as the placeholder.
  cover->setImageWithURL(WenloConfig::transformSeverUrlString(scannedText(book.value(QStringLiteral("book_img_url")))),
                         UIImage::named(QStringLiteral("bookcover_default.png")));

  auto* title = new Label(v);
  title->setObjectName(QStringLiteral("bookName"));
  title->setFont(UIFont::systemFont(20));
  title->setNumberOfLines(2);
  title->setTextAlignment(Qt::AlignCenter);
  title->setTextColor(Qt::black);
  title->setText(scannedText(book.value(QStringLiteral("book_name"))).trimmed());
  const QSize need = title->sizeThatFits(QSize(432, 40));
  // The title takes the height its text needs, up to 40: a need of 24 gives 24, one of 60 is cut
  // to 40. The rows below have fixed positions, so a taller title would run into them.
  View::setFrameOf(title, QRectF(10, 177, 432, qMin(40, need.height())));

  const bool notChildren = status == 1;
  auto grey = [v](const QRectF& r, const QString& name, const QString& text) {
    auto* l = new Label(r, v);
    l->setObjectName(name);
    l->setTextAlignment(Qt::AlignCenter);
    l->setTextColor(UIColor::gray());
    l->setFont(UIFont::systemFont(17));
    l->setText(text);
  };
  // With the note shown, the author moves up from 215 to 213 and the publisher from 240 to 233.
  // The publisher's row then ends at 250, clear of the note at 256.
  grey(QRectF(0, notChildren ? 213 : 215, 450, 17), QStringLiteral("author"),
       QStringLiteral("作者：%1").arg(scannedText(book.value(QStringLiteral("book_author_txt")))));
  grey(QRectF(0, notChildren ? 233 : 240, 450, 17), QStringLiteral("publisher"),
       QStringLiteral("出版社：%1").arg(scannedText(book.value(QStringLiteral("book_publisher")))));
  if (notChildren) {
    auto* note = new Label(QRectF(120, 256, 220, 15), v);
    note->setObjectName(QStringLiteral("note"));
    note->setTextAlignment(Qt::AlignCenter);
    note->setTextColor(UIColor::rgb255(255, 128, 0));
    note->setFont(UIFont::systemFont(17));
    note->setText(QStringLiteral("不是童书，无法加入藏书"));
    auto* icon = new ImageView(QRectF(115, 256, 15, 15), v);
    icon->setObjectName(QStringLiteral("noteIcon"));
    icon->setImage(UIImage::named(QStringLiteral("alarmForScanBook")));
  }
  return v;
}

// The add comes before recognition resumes because it reads _stringValue and _childrenBookDic,
// which the next scan replaces. A status of 1 makes the button close the dialog only.
void BarCodeViewController::alertButtonTouchUpInside(CustomAlertView* alert, int index) {
  if (index == 0) {
    const QVariantMap book = _childrenBookDic.value(QStringLiteral("book")).toMap();
    if (scannedInteger(book.value(QStringLiteral("suit_child_status"))) != 1) favoriteBookAction();
  }
  resumeRecognition();
  if (alert) alert->close();
  // Cleared at once, so that an answer or failure arriving later finds no dialog and resumes
  // recognition.
  myAlertView = nullptr;
}

// Closes the dialog as the button does, but sends nothing to the server.
void BarCodeViewController::alertTapOutside(CustomAlertView* alert) {
  resumeRecognition();
  if (alert) alert->close();
  myAlertView = nullptr;
}

void BarCodeViewController::favoriteBookAction() {
  // The stored list of scanned codes is asked first. Both refusals show their own message and
  // return before a request is made.
  switch (ScannedBookList::decide(ScannedBookList::load(), _stringValue)) {
    case ScannedBookList::Decision::AlreadyAdded:
      AlertCenter::postAlertWithMessage(QStringLiteral("您已收藏该书"));
      return;
    case ScannedBookList::Decision::TooOften:
      AlertCenter::postAlertWithMessage(QStringLiteral("请勿重复扫描该书"));
      return;
    case ScannedBookList::Decision::Add:
      break;
  }
  const QVariantMap book = _childrenBookDic.value(QStringLiteral("book")).toMap();
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, kAdd);
  call.addParam(book.value(QStringLiteral("book_id")), QStringLiteral("book_id"));
  call.addParam(QStringLiteral("scan"), QStringLiteral("from"));
  call.addParam(QivConfigUtil::getUserId(), QStringLiteral("uid"));
  // Noted only when the call went out, so a failed send leaves no entry. The key is the id as
  // text, since sentParameter reads it back as text: a book_id of 42 is stored and later found
  // under "42".
  if (call.sendRequestWithXMLDelegate(this)) addingCodes_.insert(book.value(QStringLiteral("book_id")).toString(), _stringValue);
}
