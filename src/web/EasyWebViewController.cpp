/*
 * Shows one web page in a titled box and keeps webUrl at the address a retry should load. Each
 * request passes shouldStartLoad, which either turns it into a share or records it and lets it
 * load. The finish and failure callbacks then update the back button, the loading display and the
 * error page. The web view's callbacks hold a guarded pointer, since they may run after the
 * controller is gone.
 */
#include "web/EasyWebViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "views/StoshelIndicator.h"
#include "views/VKPushedView.h"
#include "web/WebPageContract.h"
#include "web/WebPagePane.h"
#include "web/WebPageShare.h"

EasyWebViewController::EasyWebViewController(const QString& url, const QString& title, const QRect& frame,
                                             QObject* parent)
    : ViewController(parent), webUrl(url), viewFrame(frame) {
  setTitle(title);
  share_ = new WebPageShare(this);
}

void EasyWebViewController::loadView() {
  // The box takes its title here, so the constructor's setTitle has to come before the view is
  // loaded.
  auto* box = new VKPushedView(QRectF(viewFrame), title());
  box->setObjectName(QStringLiteral("easyWebPage"));
  myWebView = WebPagePane::makeWebView(QRectF(0, 50, viewFrame.width(), viewFrame.height() - 50), box);
  QPointer<EasyWebViewController> self(this);
  myWebView->shouldStartLoad = [self](const QUrl& url) { return self ? self->shouldStartLoad(url) : true; };
  myWebView->didStartLoad = [self] {
    if (self && self->myWebView) WebPagePane::showLoading(self->myWebView);
  };
  myWebView->didFinishLoad = [self] {
    if (!self || !self->myWebView) return;
    ProgressHUD::hideHUDForView(self->myWebView, true);
    // Not reset in this class: after one successful load, later failures take the alert branch
    // instead of the error page.
    self->isLoad = true;
    if (self->backBtn) self->backBtn->setVisible(self->myWebView->canGoBack());
  };
  myWebView->didFailLoadWithError = [self](int code) {
    if (!self || !self->myWebView) return;
    ProgressHUD::hideHUDForView(self->myWebView, true);
    if (code == 0) return;  // stopped, not failed
    if (self->isLoad) {
      AlertCenter::postAlertWithMessage(QStringLiteral("加载失败，请重试"));
      const QUrl kept = self->myWebView->keepPageBeforeFailure();  // the page shown before stays
      // shouldStartLoad had already stored the failed address, so webUrl goes back to the page
      // still on show.
      if (!kept.isEmpty()) self->webUrl = kept.toString(QUrl::FullyEncoded);
    } else if (self->errorPage)
      self->errorPage->showErrorPageWithType(ErrorPageView::LoadError);
  };
  backBtn = WebPagePane::makeBackButton(box->titleStrip());
  backBtn->hide();
  backBtn->addTarget(this, [self](Button*) {
    if (self && self->myWebView && self->myWebView->canGoBack()) self->myWebView->goBack();
  });
  reloadBtn = WebPagePane::makeReloadButton(viewFrame.width() - 50, box->titleStrip());
  reloadBtn->addTarget(this, [self](Button*) {
    if (self && self->myWebView) WebPagePane::reload(self->myWebView);
  });
  errorPage = new ErrorPageView(QRectF(0, 0, myWebView->width(), myWebView->height()), UIColor::white());
  errorPage->setDelegate(this);
  setView(box);
  // Comes last, so the callbacks, buttons and error page exist before the first load can report
  // anything.
  myWebView->loadRequest(QUrl(webUrl));
}

bool EasyWebViewController::shouldStartLoad(const QUrl& url) {
  QVariantMap content;
  // On a share request the method returns before webUrl is touched, so a later retry loads the
  // page and not the share address.
  if (WebPageContract::hookForRequest(url, myWebView ? myWebView->url() : QUrl(), &content) == WebPageContract::Hook::Share) {
    shareDict = content;
    if (share_) share_->shareInWebView(shareDict);
    return false;
  }
  // Only the share hook: a log-in address loads like any page here.
  webUrl = url.toString(QUrl::FullyEncoded);
  return true;
}

QWidget* EasyWebViewController::viewToShowErrorPage() { return myWebView; }

// Loads webUrl afresh, which is the last address let through and not necessarily the one given to
// the constructor.
void EasyWebViewController::resendRequest() {
  if (myWebView) myWebView->loadRequest(QUrl(webUrl));
}

void EasyWebViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (share_) share_->closeSharePanel();
}
