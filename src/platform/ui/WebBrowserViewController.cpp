/*
 * Runs a simple browser screen around one WebView, with a toolbar whose taps drive the page.
 * Loading the view builds the widgets, connects them and only then requests the starting address;
 * from there the web view's load notifications keep the back and forward buttons in step with its
 * history. The action button opens a sheet that leads to opening or copying the current address. A
 * dismiss button may be set before or after the browser is wrapped for modal use, since its target
 * is looked up on each tap.
 */
#include "platform/ui/WebBrowserViewController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace {
constexpr int kToolbar = 48;
// One handler shared by every browser in the process; while it is empty, addresses go to
// QDesktopServices.
std::function<void(const QUrl&)> g_openExternally;

Button* toolButton(const QString& picture, const QString& name, qreal x, QWidget* bar) {
  auto* b = new Button(QRectF(x, 0, 56, kToolbar), bar);
  b->setObjectName(name);
  b->setImage(UIImage::named(picture));
  return b;
}
}  // namespace

WebBrowserViewController::WebBrowserViewController(const QUrl& url, QObject* parent) : ViewController(parent), url(url) {}

void WebBrowserViewController::setOpenExternallyHandler(std::function<void(const QUrl&)> handler) {
  g_openExternally = std::move(handler);
}

void WebBrowserViewController::setDismissButton(Button* button) {
  dismissButton = button;
  if (!button) return;
  // A button that brings a title or an image keeps its own look and frame. dismissButtonTitle is
  // read here, not when the view loads, so it must be set before this call.
  if (button->titleForState(Button::Normal).isEmpty() && button->imageForState(Button::Normal).isNull()) {
    // A plain button: the dismiss title, sized for the title bar.
    button->setTitle(dismissButtonTitle.isEmpty() ? QStringLiteral("完成") : dismissButtonTitle);
    button->setTitleFont(UIFont::systemFont(17));
    button->setTitleColor(UIColor::white());
    button->setFrame(QRectF(0, 0, 64, 36));
  }
  QPointer<WebBrowserViewController> self(this);
  button->addTarget(this, [self](Button*) {
    if (!self) return;
    // The browser is presented inside its navigation controller.
    ViewController* presented = self->navigationController() ? static_cast<ViewController*>(self->navigationController())
                                                             : static_cast<ViewController*>(self);
    presented->dismissViewControllerAnimated(true);
  });
  // Escape closes the browser as its dismiss button does.
  EscapeKey::tapsButton(button);
  navigationItem().leftBarButtonItem = button;
}

// Only wraps the browser: the caller still has to present the result and to set a dismiss button.
NavigationController* WebBrowserViewController::modalBrowser(WebBrowserViewController* browser) {
  auto* nav = new NavigationController(browser);
  nav->setModalPresentationStyle(PresentationStyle::FullScreen);
  nav->setModalTransitionStyle(TransitionStyle::CoverVertical);
  return nav;
}

void WebBrowserViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768 - NavigationBar::kHeight));
  v->setObjectName(QStringLiteral("webBrowser"));
  v->setBackgroundColor(UIColor::white());
  webView = new WebView(QRectF(0, 0, v->width(), v->height() - kToolbar), v);
  webView->setObjectName(QStringLiteral("webBrowserPage"));
  // After a load, a page wider than the view is zoomed out to fit: one 1280 wide in this 1024 view
  // gets 1024 / 1280 = 0.8, and the factor never drops below 0.25.
  webView->setScalesPageToFit(true);
  auto* bar = new View(QRectF(0, v->height() - kToolbar, v->width(), kToolbar), v);
  bar->setObjectName(QStringLiteral("webBrowserToolbar"));
  bar->setBackgroundColor(UIColor::fromHex(QStringLiteral("#EAF9FB")));
  backButton = toolButton(QStringLiteral("webBrowser_back"), QStringLiteral("webBrowserBack"), 24, bar);
  forwardButton = toolButton(QStringLiteral("webBrowser_forward"), QStringLiteral("webBrowserForward"), 96, bar);
  reloadButton = toolButton(QStringLiteral("webBrowser_reload"), QStringLiteral("webBrowserReload"), v->width() - 168, bar);
  actionButton = toolButton(QStringLiteral("webBrowser_action"), QStringLiteral("webBrowserAction"), v->width() - 88, bar);
  // Read once, here: changing either setting after the view has loaded leaves the buttons as they
  // are.
  reloadButton->setVisible(showReloadButton);
  actionButton->setVisible(showActionButton);

  QPointer<WebBrowserViewController> self(this);
  backButton->addTarget(this, [self](Button*) {
    if (self && self->webView) self->webView->goBack();
  });
  forwardButton->addTarget(this, [self](Button*) {
    if (self && self->webView) self->webView->goForward();
  });
  reloadButton->addTarget(this, [self](Button*) {
    if (self && self->webView) self->webView->reload();
  });
  actionButton->addTarget(this, [self](Button*) {
    if (self) self->showActions();
  });
  // The web view holds these callbacks as plain functions that no QObject connection removes,
  // hence the check that the controller still exists.
  auto refresh = [self] {
    if (self) self->updateButtons();
  };
  webView->didStartLoad = refresh;
  webView->didFinishLoad = refresh;
  webView->didFailLoad = refresh;
  // Unlike the button settings, showPageTitles and the title view are checked at each title
  // change.
  connect(webView, &WebView::titleChanged, this, [self](const QString& title) {
    if (!self || !self->showPageTitles || self->navigationItem().titleView) return;
    self->setTitle(title);
    if (NavigationController* nav = self->navigationController())
      if (nav->navigationBar()->titleLabel()) nav->navigationBar()->titleLabel()->setText(title);
  });
  setView(v);
  updateButtons();
  // Comes last so that the callbacks and buttons are in place before the load can report anything.
  webView->loadRequest(url);
}

// Checking the web view is enough for the buttons too, as loadView() makes them all before its
// first call here.
void WebBrowserViewController::updateButtons() {
  if (!webView) return;
  backButton->setEnabled(webView->canGoBack());
  forwardButton->setEnabled(webView->canGoForward());
}

void WebBrowserViewController::showActions() {
  // The page being shown wins over the starting address: after a link from A to B, B is offered.
  // The start address serves while the web view has none yet.
  const QUrl current = webView && webView->url().isValid() && !webView->url().isEmpty() ? webView->url() : url;
  auto* sheet = new ActionSheet(showUrlInActionSheet ? current.toString() : QString(), QStringLiteral("取消"), QString(),
                                {QStringLiteral("在浏览器中打开"), QStringLiteral("复制链接")});
  QPointer<WebBrowserViewController> self(this);
  // The indexes follow the order of the titles passed above, so the two must change together; any
  // other index does nothing.
  sheet->setOnClicked([self](ActionSheet*, int index) {
    if (!self) return;
    if (index == 0) self->openInExternalBrowser();
    if (index == 1) self->copyAddress();
  });
  // The button's frame is relative to the toolbar, so its origin is mapped into the view the sheet
  // is shown in.
  sheet->showFromRect(actionButton ? QRect(actionButton->mapTo(view(), QPoint(0, 0)), actionButton->size()) : QRect(),
                      view(), true);
}

void WebBrowserViewController::openInExternalBrowser() {
  const QUrl current = webView && !webView->url().isEmpty() ? webView->url() : url;
  if (g_openExternally)
    g_openExternally(current);
  else
    QDesktopServices::openUrl(current);
}

void WebBrowserViewController::copyAddress() {
  const QUrl current = webView && !webView->url().isEmpty() ? webView->url() : url;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(current.toString());
  Toast::showToast(QStringLiteral("链接已复制"), view(), true, 1.5);
}
