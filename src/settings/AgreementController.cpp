/*
 * Fetches the service agreement from the server and shows it in a web view, with a bundled HTML
 * page for refusals and failures. loadView makes the hidden web view and the progress overlay
 * before it calls loadDoc; the outcome comes back through the two delegate methods, which take the
 * overlay down first. Both sources pass through styledHtml and addWebView, and `shown` records
 * which of them was used last.
 */
#include "settings/AgreementController.h"

#include <QFile>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGetDocHelper.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/WebView.h"
#include "views/VKPushedView.h"

AgreementController::AgreementController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("网络服务协议"));
}

AgreementController::~AgreementController() = default;

QString AgreementController::bundledAgreement() {
  QFile f(QStringLiteral(":/html/Corvix_agreement.html"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

QString AgreementController::styledHtml(const QString& body) {
  // The font tag is left open, so its grey and size run on over the whole body. Only the marker in
  // this template is replaced; percent signs in the body come through unchanged.
  return QStringLiteral("<font color='#727272' size='4pt'>%1").arg(body);
}

void AgreementController::loadView() {
  auto* box = new VKPushedView(QRectF(0, 0, 820, 720), title());
  box->setObjectName(QStringLiteral("agreementPane"));
  box->setBackgroundColor(UIColor::white());
  // The web view is made with the box and shows once it has something to show.
  webView = new WebView(QRectF(20, 50, box->width() - 40, box->height() - 50), box);
  webView->setObjectName(QStringLiteral("agreementWebView"));
  webView->setBackgroundColor(UIColor::clear());
  webView->setOpaque(false);
  webView->hide();
  // Set before loadDoc, since a send that fails at once takes the overlay down through view(), and
  // does so only when isViewLoaded() holds.
  setView(box);
  ProgressHUD* hud = ProgressHUD::showHUDAddedTo(box, true);
  hud->setLabelText(QStringLiteral("努力加载中..."));
  loadDoc();
}

bool AgreementController::isBusy() const {
  // The overlay itself is the busy state, so no separate flag can get out of step with it.
  // isViewLoaded() is tested first so that a mere question does not call view() on a page not yet
  // built.
  return isViewLoaded() && ProgressHUD::HUDForView(const_cast<AgreementController*>(this)->view()) != nullptr;
}

void AgreementController::loadDoc() {
  ApiQivGetDocHelper call(ApiBaseHelper::kRequestType);
  call.addParam(QStringLiteral("1.0"), QStringLiteral("xieyi_ver"));
  call.addParam(QStringLiteral("story_xieyi"), QStringLiteral("need"));
  if (!call.sendRequestWithXMLDelegate(this)) {
    // Nothing could be sent (no endpoint): the page is not left busy.
    if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
    showWebViewNoNetwork();
  }
}

void AgreementController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  // Whatever the answer holds, the page stops being busy.
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  if (response.isFault()) {
    showWebViewNoNetwork();
    return;
  }
  if (request.method() != ApiQivGetDocHelper::methodName()) return;  // not this page's call
  ApiQivGetDocHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(response);
  answer.DeCoderResponse();
  // 0 means success in both checks, and retcode() is looked at only when the first has passed.
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) {
    // The server refused or answered something unreadable: the bundled page.
    showWebViewNoNetwork();
    return;
  }
  const QVariant data = answer.resultMap().value(QStringLiteral("data"));
  // The text is looked up by key, so only a map will do: toMap() on a plain string would give an
  // empty map and with it a blank page marked as server text.
  const bool usable = data.isValid() && !data.isNull() && data.typeId() == QMetaType::QVariantMap;
  if (usable) showWebViewByHtmlString(data.toMap().value(QStringLiteral("story_xieyi")).toString());
}

void AgreementController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  if (isViewLoaded()) ProgressHUD::hideHUDForView(view(), false);
  showWebViewNoNetwork();
  ApiBaseHelper::reportRequestFailure(error);
}

void AgreementController::showWebViewByHtmlString(const QString& html) {
  shown = Shown::ServerText;
  addWebView(styledHtml(html));
}

void AgreementController::showWebViewNoNetwork() {
  shown = Shown::BundledPage;
  addWebView(styledHtml(bundledAgreement()));
}

void AgreementController::addWebView(const QString& html) {
  // Null before loadView has run and once the web view is destroyed, so an answer that comes then
  // loads nothing.
  if (!webView) return;
  webView->loadHTMLString(html);
  webView->show();
}

void AgreementController::viewWillAppear(bool) { Analytics::beginLogPageView(QStringLiteral("AgreementController")); }

void AgreementController::viewWillDisappear(bool) { Analytics::endLogPageView(QStringLiteral("AgreementController")); }
