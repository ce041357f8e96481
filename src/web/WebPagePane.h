#pragma once
#include <QRectF>

class Button;
class QWidget;
class WebView;

// The pieces the web page panes share: the page view, its loading indicator,
// and the back and reload buttons of the title strip.
namespace WebPagePane {

// An opaque page view that scales the page to fit.
WebView* makeWebView(const QRectF& frame, QWidget* parent);
// The spinning indicator over the page while it loads (one at a time).
void showLoading(WebView* page);
// Takes the indicator away at once and loads the page again.
void reload(WebView* page);
// The title strip's back button (left) and reload button (at x).
Button* makeBackButton(QWidget* strip);
Button* makeReloadButton(qreal x, QWidget* strip);

}  // namespace WebPagePane
