#pragma once
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "platform/ui/View.h"
#include "platform/ui/WebPageSurface.h"

class CoverWatch;
class QWebEngineView;

// A web view: loads an address or an HTML text, asks its owner before each
// navigation the page starts (a link, a form, a script), tells when a load
// starts, finishes or fails, and goes back through its history.
//
// A page that is not shown rests: a second after the view was hidden (its
// pane, its tab or a view around it hidden) or entirely covered by opaque
// views of its window (a pane pushed or presented over it), the page is
// frozen (no scripts, timers or drawing) once it has finished loading and
// makes no sound, and it is active again as soon as the view shows, or any
// part of it does.
class WebView : public View {
  Q_OBJECT
 public:
  explicit WebView(const QRectF& frame, QWidget* parent = nullptr);
  ~WebView() override;

  // Any navigation, in any frame, to another scheme than http, https or
  // about:blank (and a frame's about:srcdoc) is refused; so is loading one.
  static bool isWebAddress(const QUrl& url);

  void loadRequest(const QUrl& url);
  // An HTML text without a base address ("about:blank" as its own).
  void loadHTMLString(const QString& html, const QUrl& baseUrl = QUrl());
  void reload();
  void goBack();
  void goForward();
  bool canGoBack() const;
  bool canGoForward() const;
  bool isLoading() const { return loading_; }
  QUrl url() const;
  // Not opaque: a transparent page shows the colour the view lies on (its
  // own background colour, else that of the first view around it with a
  // solid one).
  void setOpaque(bool opaque);
  bool isOpaque() const { return opaque_; }
  // Pages are laid out at the view's width (zoomed out when they are wider).
  void setScalesPageToFit(bool on) { scalesPageToFit_ = on; }

  // Answers whether a navigation of the page may load; absent = all may.
  std::function<bool(const QUrl&)> shouldStartLoad;
  std::function<void()> didStartLoad;
  std::function<void()> didFinishLoad;
  std::function<void()> didFailLoad;
  // A failed load with its error: for an answer with an HTTP status of 400 or
  // above that status (404, or a site's own code such as 10010), else the
  // engine's network error (negative), 0 for a stopped load. Runs after didFailLoad.
  std::function<void(int code)> didFailLoadWithError;
  int lastErrorCode() const { return lastErrorCode_; }
  // The address whose load failed last.
  QUrl lastErrorUrl() const { return lastErrorUrl_; }
  // Keeps the page shown before a failed load: when the failed address's
  // document replaced it, steps back to it. Answers the address gone back to
  // (empty when nothing changed).
  QUrl keepPageBeforeFailure();
  // A tap on the page (the page still gets its own clicks).
  std::function<void(const QPointF& pos)> didTapPage;

  // A script that runs in every document of this view as it is created,
  // before the page's own scripts, in the page's own world.
  void addUserScript(const QString& name, const QString& source);
  // Offers an object of the application to page scripts under a name, over a
  // web channel ("qt.webChannelTransport" in the page); replaces what was
  // offered before.
  void exposeObject(const QString& name, QObject* object);
  // Ends any text editing in the page (closes the keyboard).
  void endEditing();

  // The engine's widget the page is drawn in (absent when the engine's library
  // could not be loaded).
  QWidget* pageWidget() const { return view_; }
  // The same as the engine's own view (QWebEngineView), for code that includes
  // the engine's headers and links it itself (tests).
  template <class EngineView = QWebEngineView>
  EngineView* engineView() const {
    return static_cast<EngineView*>(view_);
  }
  // Every web view starts over, for a new session of its user: its page is
  // replaced by an empty one in a profile that knows nothing of the pages
  // before (no history to go back or forward to, no cookies, storage or
  // cache), and, a moment later, shows again the page it showed, asked for
  // anew (setAddressForNewSession) unless its owner loaded another since.
  static void startNewSession();
  // How the address a view showed is asked for in a new session (the pages
  // of a site may carry their user's items in their addresses); absent: as
  // it was.
  static void setAddressForNewSession(std::function<QUrl(const QUrl&)> address);

  // The page's text (tests): runs JavaScript and hands the result over.
  void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> done);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 signals:
  void loadStarted();
  void titleChanged(const QString& title);

 private:
  WebPageSurface* surface_ = nullptr;
  QWidget* view_ = nullptr;
  bool acceptNavigation(const QUrl& url, WebPageSurface::Navigation how, bool mainFrame);
  void pageLoaded();
  bool loading_ = false;
  bool going_ = false;  // set while the view is being deleted
  bool scalesPageToFit_ = false;
  bool opaque_ = true;
  QColor backdropColor() const;
  void applyPageBackground();
  int lastErrorCode_ = 0;
  QUrl lastErrorUrl_;
  QPointF pressPos_;
  bool pressed_ = false;
  bool ownHtmlPending_ = false;
  // The address asked for last with loadRequest (reload loads it again while
  // no page has come in its place).
  QUrl requested_;
  // The app's own text shown last, with its base address.
  QString ownHtml_;
  QUrl ownHtmlBase_;
  // Loads the owner asked for so far.
  quint64 loads_ = 0;
  // What the view shows again in a new session, as it showed it.
  void showAgainInNewSession(const QUrl& address, bool ownHtml);
  void watchForTaps(QObject* child);
  // Freezes the page a while after the view was hidden when the engine sees
  // no reason to keep it running (a load, a sound); makes it active otherwise.
  void settlePageState();
  bool pageMayRest() const;
  void wakePage();
  QTimer restTimer_;
  CoverWatch* cover_ = nullptr;
  void coverChanged(bool covered);
};
