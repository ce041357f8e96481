/*
 * Builds the widgets of a web page pane and runs the loading indicator laid over the page. No
 * state is kept here: the indicator belongs to the HUD attached to the page view, so showLoading
 * and reload must be given the same view to find it again.
 */
#include "web/WebPagePane.h"

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "views/StoshelIndicator.h"

namespace WebPagePane {

WebView* makeWebView(const QRectF& frame, QWidget* parent) {
  auto* page = new WebView(frame, parent);
  page->setObjectName(QStringLiteral("myWebView"));
  page->setOpaque(true);
  page->setScalesPageToFit(true);
  return page;
}

void showLoading(WebView* page) {
  ProgressHUD* hud = ProgressHUD::HUDForView(page);
  // A HUD already on the page is reused, so repeated calls while loading do not stack indicators;
  // it still gets a new indicator view below.
  if (!hud) hud = ProgressHUD::showHUDAddedTo(page, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(QColor(0, 0, 0, 0));
}

void reload(WebView* page) {
  ProgressHUD::hideHUDForView(page, false);
  page->reload();
}

Button* makeBackButton(QWidget* strip) {
  auto* b = new Button(QRectF(0, 0, 50, 50), strip);
  b->setObjectName(QStringLiteral("backBtn"));
  b->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
  EscapeKey::tapsButton(b);
  return b;
}

Button* makeReloadButton(qreal x, QWidget* strip) {
  auto* b = new Button(QRectF(x, 0, 50, 50), strip);
  b->setObjectName(QStringLiteral("reloadBtn"));
  b->setImage(UIImage::named(QStringLiteral("moreStories_ques_reload")));
  return b;
}

}  // namespace WebPagePane
