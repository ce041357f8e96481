/*
 * Shows one address in a rounded pane with its own title strip and lets the page's script open
 * windows in the app. loadView builds the views and wires the callbacks without loading anything;
 * viewDidLoad installs the script bridge and only then requests the address, exactly as it was
 * given. isLoad, set by a finished load, splits failures between the error page and a short
 * message. The back button walks the page history first and then pops the stack holding the pane.
 */
#include "web/VKEasyWebViewController.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WebViewJavascriptBridge.h"
#include "views/StoshelIndicator.h"
#include "web/WebPagePane.h"
#include "web/WebScriptBridge.h"

VKEasyWebViewController::VKEasyWebViewController(const QString& url, const QString& title, QObject* parent)
    : ViewController(parent), webUrl(url), myTitle(title) {}

// Covers a pane destroyed without having disappeared; the observer's callback uses a bare this.
VKEasyWebViewController::~VKEasyWebViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

// These are names only: the single callback that setupBridge hands over beside them leads to
// open_window.
QStringList VKEasyWebViewController::bridgeOperations() {
  return {QStringLiteral("open_window:"), QStringLiteral("setupBridge"), QStringLiteral("hideKeyBoard"),
          QStringLiteral("viewToShowErrorPage"), QStringLiteral("resendRequest")};
}

void VKEasyWebViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("easyWebPane"));
  v->setBackgroundColor(UIColor::white());
  v->setCornerRadius(20);
  v->setRoundedCorners(View::TopLeftCorner);
  auto* strip = new View(QRectF(0, 0, 820, 50), v);
  strip->setBackgroundColor(UIColor::rgb255(115, 225, 230));
  // The strip repeats the pane's corner radius, otherwise its square corner would paint over the
  // pane's rounded one.
  strip->setCornerRadius(20);
  strip->setRoundedCorners(View::TopLeftCorner);
  // Leaves 100 free on both sides (100 + 620 = 720 of 820), which keeps the title centred and
  // clear of the buttons.
  titleLabel = new Label(QRectF(100, 0, 620, 50), strip);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setTextColor(UIColor::white());
  titleLabel->setTextAlignment(Qt::AlignHCenter);
  titleLabel->setFont(UIFont::boldSystemFont(20));
  titleLabel->setText(myTitle);
  backBtn = WebPagePane::makeBackButton(strip);
  reloadBtn = WebPagePane::makeReloadButton(820 - 50, strip);

  myWebView = WebPagePane::makeWebView(QRectF(0, 50, 820, 624 - 50), v);
  // Guards the callbacks below, which the web view and buttons may run after the controller is
  // gone.
  QPointer<VKEasyWebViewController> self(this);
  myWebView->didStartLoad = [self] {
    if (self && self->myWebView) WebPagePane::showLoading(self->myWebView);
  };
  myWebView->didFinishLoad = [self] {
    if (!self || !self->myWebView) return;
    ProgressHUD::hideHUDForView(self->myWebView, true);
    self->isLoad = true;
  };
  myWebView->didFailLoadWithError = [self](int code) {
    if (!self || !self->myWebView) return;
    ProgressHUD::hideHUDForView(self->myWebView, true);
    // Other codes end the spinner silently and leave the view as it is.
    if (code != 404 && code != 10010) return;
    // With a page already loaded a message is enough; without one the error page takes its place
    // and offers the retry.
    if (self->isLoad) {
      AlertCenter::postAlertWithMessage(QStringLiteral("加载失败，请重试"));
      self->myWebView->keepPageBeforeFailure();  // the page shown before stays
    } else if (self->errorPage)
      self->errorPage->showErrorPageWithType(ErrorPageView::LoadError);
  };
  backBtn->addTarget(this, [self](Button*) {
    if (self) self->backAction();
  });
  reloadBtn->addTarget(this, [self](Button*) {
    if (self && self->myWebView) WebPagePane::reload(self->myWebView);
  });
  setView(v);

  // Sized to the whole pane, not just the web view, to match the host that viewToShowErrorPage
  // returns.
  errorPage = new ErrorPageView(QRectF(0, 0, v->width(), v->height()), UIColor::white());
  errorPage->setDelegate(this);
  isLoad = false;
}

void VKEasyWebViewController::viewDidLoad() {
  // The bridge's page side must be in place before the first document starts.
  setupBridge();
  if (myWebView) myWebView->loadRequest(QUrl(webUrl));
  NotificationCenter::defaultCenter().addObserver(this, Notifications::hideKeyBoard,
                                                  [this](const Notification&) { hideKeyBoard(); });
}

// Needs myWebView, so it can run only after loadView. The callback checks the controller on each
// call, as the page may outlive it.
void VKEasyWebViewController::setupBridge() {
  QPointer<VKEasyWebViewController> self(this);
  bridge = WebScriptBridge::setupBridge(myWebView, bridgeOperations(), [self](const QString& address) {
    if (self) self->open_window(address);
  });
}

void VKEasyWebViewController::open_window(const QString& address) { WebScriptBridge::openWindow(this, address); }

void VKEasyWebViewController::hideKeyBoard() {
  if (myWebView) myWebView->endEditing();
}

void VKEasyWebViewController::viewDidDisappear(bool animated) {
  ViewController::viewDidDisappear(animated);
  // Ends editing in the page, so the keyboard does not stay up after the pane has gone.
  hideKeyBoard();
  NotificationCenter::defaultCenter().removeObserver(this, Notifications::hideKeyBoard);
}

// Goes back within the page while there is history, otherwise climbs the parents to the nearest
// stack and pops it. A pane inside a navigation controller inside a stack skips the former and
// pops the latter; with no stack above it, nothing happens.
void VKEasyWebViewController::backAction() {
  if (myWebView && myWebView->canGoBack()) {
    myWebView->goBack();
    return;
  }
  // The first page: leave the pane, whichever stack holds it.
  for (ViewController* p = parentViewController(); p; p = p->parentViewController()) {
    if (auto* stack = qobject_cast<StackedViewController*>(p)) {
      stack->popViewControllerAnimated(true);
      return;
    }
  }
}

// Checks first that the view is loaded, so the question alone does not cause it to be built.
QWidget* VKEasyWebViewController::viewToShowErrorPage() { return isViewLoaded() ? view() : nullptr; }

void VKEasyWebViewController::resendRequest() {
  if (myWebView) myWebView->reload();
}
