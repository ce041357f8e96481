/*
 * Fills the screen with a web page under a back bar that slides away by itself. One single-shot
 * timer holds the pending hide: loading the view starts it, taps shorten or cancel it, and leaving
 * the page stops it. The bar's own position serves as the state, with no separate flag. stringUrl
 * has to be set before the view loads, because loadView requests it.
 */
#include "web/FullScreenWebViewController.h"

#include "app/AppDelegate.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "player/SongViewController.h"

FullScreenWebViewController::FullScreenWebViewController(QObject* parent) : ViewController(parent) {
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, this, [this] { hideBar(); });
}

void FullScreenWebViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("fullScreenWebPage"));
  v->setBackgroundColor(UIColor::white());
  if (AppDelegate* app = AppDelegate::shared(); app && app->songVC) app->songVC->pause();

  webView = new WebView(QRectF(0, 0, 1024, 768), v);
  webView->setObjectName(QStringLiteral("webView"));
  webView->setScalesPageToFit(true);
  webView->setOpaque(true);

  bgView = new View(QRectF(0, 0, 1024, kBarHeight), v);
  bgView->setObjectName(QStringLiteral("bgView"));
  bgView->setBackgroundColor(UIColor::grey(0, 0.6));
  backBtn = new Button(QRectF(10, (kBarHeight - 43) / 2.0, 35, 43), bgView);
  backBtn->setObjectName(QStringLiteral("backBtn"));
  backBtn->setImage(UIImage::named(QStringLiteral("video_back")));
  QPointer<FullScreenWebViewController> self(this);
  EscapeKey::tapsButton(backBtn);
  backBtn->addTarget(this, [self](Button*) {
    if (self) self->backAction();
  });
  setView(v);

  timer.start(3000);
  webView->didTapPage = [self](const QPointF&) {
    if (self) self->handleTap();
  };
  webView->loadRequest(QUrl(stringUrl));
}

// Any y other than 0 counts as hidden, so a tap that finds the bar part way through a slide brings
// it back.
bool FullScreenWebViewController::isBarShown() const { return bgView && bgView->y() == 0; }

void FullScreenWebViewController::hideBar() {
  if (!bgView) return;
  QPointer<View> bar = bgView;
  Animator::animate(0.5, [bar] {
    // Moves the bar up by its own height, to y -45, so it lies just outside the view and
    // isBarShown turns false.
    if (bar) Animator::setFrame(bar, QRectF(0, -kBarHeight, bar->width(), kBarHeight));
  });
}

void FullScreenWebViewController::handleTap() {
  if (!bgView) return;
  if (isBarShown()) {
    // Restarting the timer replaces the longer wait: a tap 1 s after opening starts the hide at
    // 1.3 s instead of 3 s.
    timer.start(300);
    return;
  }
  // A hide still pending must not fire while the bar is sliding in.
  timer.stop();
  QPointer<FullScreenWebViewController> self(this);
  QPointer<View> bar = bgView;
  Animator::animate(
      0.5, [bar] {
        if (bar) Animator::setFrame(bar, QRectF(0, 0, bar->width(), kBarHeight));
      },
      [self](bool) {
        // The wait starts only when the 0.5 s slide completes, so the bar begins to hide about 3.5
        // s after the tap.
        if (self) self->timer.start(3000);
      });
}

void FullScreenWebViewController::backAction() { dismissViewControllerAnimated(true); }

void FullScreenWebViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  timer.stop();
  if (webView) webView->loadRequest(QUrl(QStringLiteral("about:blank")));
}
