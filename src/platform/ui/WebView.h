#pragma once
#include <QString>
#include <QUrl>
#include <functional>

#include "platform/ui/View.h"

class QWebEngineView;

// A web view: loads an address or an HTML text, asks its owner before each
// navigation the page starts (a link, a form, a script), tells when a load
// starts, finishes or fails, and goes back through its history.
class WebView : public View {
  Q_OBJECT
 public:
  explicit WebView(const QRectF& frame, QWidget* parent = nullptr);
  ~WebView() override;

  void loadRequest(const QUrl& url);
  // An HTML text without a base address ("about:blank" as its own).
  void loadHTMLString(const QString& html, const QUrl& baseUrl = QUrl());
  void reload();
  void goBack();
  bool canGoBack() const;
  bool isLoading() const { return loading_; }
  QUrl url() const;
  // A clear background lets the view's own colour show through a transparent page.
  void setOpaque(bool opaque);
  // Pages are laid out at the view's width (zoomed out when they are wider).
  void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }

  // Answers whether a navigation of the page may load; absent = all may.
  std::function<bool(const QUrl&)> shouldStartLoad;
  std::function<void()> didStartLoad;
  std::function<void()> didFinishLoad;
  std::function<void()> didFailLoad;

  QWebEngineView* engineView() const { return view_; }
  // The page's text (tests): runs JavaScript and hands the result over.
  void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Page;
  QWebEngineView* view_ = nullptr;
  bool loading_ = false;
  bool scalesPageToFit_ = false;
};
