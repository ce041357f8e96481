/*
 * Shows a web page under a bar with back and reload buttons. loadView builds the pane, sets the
 * load callbacks and button actions, and only then requests the address, so the first load already
 * finds its callbacks in place. Those callbacks keep the busy indicator and the back button in
 * step with the web view.
 */
#include "messages/PublicMessageWebViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "views/StoshelIndicator.h"

PublicMessageWebViewController::PublicMessageWebViewController(const QUrl& url, QObject* parent)
    : ViewController(parent), url(url) {}

void PublicMessageWebViewController::loadView() {
  const int H = 709;
  auto* v = new View(QRectF(0, 0, 820, H));
  v->setObjectName(QStringLiteral("publicMessageWebPane"));
  v->setBackgroundColor(QColor(255, 255, 255));
  v->setCornerRadius(20);
  v->setRoundedCorners(View::TopLeftCorner);
  auto* bar = new View(QRectF(0, 0, 820, 50), v);
  bar->setBackgroundColor(UIColor::rgb255(115, 225, 230));
  bar->setCornerRadius(20);
  bar->setRoundedCorners(View::TopLeftCorner);
  titleLabel = new Label(QRectF(100, 0, 620, 50), bar);
  titleLabel->setTextColor(QColor(255, 255, 255));
  titleLabel->setTextAlignment(Qt::AlignHCenter);
  backBtn = new Button(QRectF(0, 0, 50, 50), bar);
  backBtn->setObjectName(QStringLiteral("backBtn"));
  backBtn->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
  backBtn->hide();
  reloadBtn = new Button(QRectF(820 - 50, 0, 50, 50), bar);
  reloadBtn->setObjectName(QStringLiteral("reloadBtn"));
  reloadBtn->setImage(UIImage::named(QStringLiteral("moreStories_ques_reload")));
  webView = new WebView(QRectF(0, 50, 820, H - 50), v);
  webView->setObjectName(QStringLiteral("detailWebView"));
  webView->setScalesPageToFit(true);
  // The callbacks hold this weak pointer instead of a bare one, so a load that ends after the
  // controller is gone does nothing.
  QPointer<PublicMessageWebViewController> self(this);
  webView->didStartLoad = [self] {
    if (!self || !self->webView) return;
    // An indicator already present is reused, so that repeated start callbacks do not stack
    // several on top of each other.
    ProgressHUD* hud = ProgressHUD::HUDForView(self->webView);
    if (!hud) hud = ProgressHUD::showHUDAddedTo(self->webView, true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
    hud->setBoxColor(QColor(0, 0, 0, 0));
  };
  webView->didFinishLoad = [self] {
    if (!self || !self->webView) return;
    ProgressHUD::hideHUDForView(self->webView, true);
    // Decided anew after each finished load: the button stays hidden on the first page and appears
    // once there is history to return to.
    if (self->backBtn) self->backBtn->setVisible(self->webView->canGoBack());
  };
  webView->didFailLoad = [self] {
    if (self && self->webView) ProgressHUD::hideHUDForView(self->webView, true);
  };
  EscapeKey::tapsButton(backBtn);
  backBtn->addTarget(this, [self](Button*) {
    // Asked again because the button's visibility is updated only when a load finishes, and the
    // history may have changed since.
    if (self && self->webView && self->webView->canGoBack()) self->webView->goBack();
  });
  reloadBtn->addTarget(this, [self](Button*) {
    if (!self || !self->webView) return;
    // Removed without animation, so the start callback of the reload does not pick up an indicator
    // that is just fading out.
    ProgressHUD::hideHUDForView(self->webView, false);
    self->webView->reload();
  });
  setView(v);
  webView->loadRequest(url);
}
