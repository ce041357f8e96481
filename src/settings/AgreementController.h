#pragma once
#include <QPointer>
#include <QString>

#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class WebView;

// The service agreement ("网络服务协议"): asked of the server with
// "qiv.getDoc" each time the page opens, and taken from the app's own page
// "Corvix_agreement.html" when the server cannot give it.
class AgreementController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  explicit AgreementController(QObject* parent = nullptr);
  ~AgreementController() override;

  QPointer<WebView> webView;
  // What the page shows: the server's text or the bundled page (tests).
  enum class Shown { Nothing, ServerText, BundledPage };
  Shown shown = Shown::Nothing;

  void loadDoc();
  void showWebViewByHtmlString(const QString& html);
  void showWebViewNoNetwork();
  // The bundled agreement page (empty when it cannot be read).
  static QString bundledAgreement();
  // The grey frame every shown text is put in.
  static QString styledHtml(const QString& body);
  bool isBusy() const;

  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 protected:
  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void addWebView(const QString& html);
};
