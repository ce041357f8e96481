#pragma once
#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QObject;
class QWidget;

// What draws and runs a web page inside a WebView. The web engine lives in a
// library of its own that is loaded with the first page (WebEngineLibrary),
// so that a start without web pages never loads it; this is the whole of what
// the app asks of it.
class WebPageSurface {
 public:
  // How a navigation came about.
  enum class Navigation { Link, Typed, Form, BackForward, Reload, Redirect, Other };

  struct Callbacks {
    // Answers whether a navigation may load.
    std::function<bool(const QUrl& url, Navigation how, bool mainFrame)> acceptNavigation;
    std::function<void()> loadStarted;
    std::function<void(bool ok)> loadFinished;
    // A load that failed or was stopped, with the engine's error code.
    std::function<void(bool stopped, int errorCode, const QUrl& url)> loadFailed;
    std::function<void(const QString& title)> titleChanged;
    // The engine changed its mind on whether the page should keep running.
    std::function<void()> recommendedStateChanged;
  };

  virtual ~WebPageSurface() = default;
  // The widget the page is drawn in (owned by its parent; deleting it ends the page).
  virtual QWidget* widget() = 0;
  virtual void setCallbacks(Callbacks callbacks) = 0;

  virtual void load(const QUrl& url) = 0;
  virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
  virtual void reload() = 0;
  virtual void back() = 0;
  virtual void forward() = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  // The address one step back in the history.
  virtual QUrl backUrl() const = 0;
  virtual QUrl url() const = 0;

  virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
  virtual void setZoomFactor(qreal factor) = 0;
  virtual void setPageBackground(const QColor& color) = 0;
  // A script run in every main-frame document as it is created, before the
  // page's own scripts, in the page's world.
  virtual void addUserScript(const QString& name, const QString& source) = 0;
  // Offers an object to page scripts under a name, over a web channel
  // ("qt.webChannelTransport" in the page); replaces what was offered before.
  virtual void exposeObject(const QString& name, QObject* object) = 0;

  // Whether the engine's page is drawn on screen. The engine's view shows and
  // hides its page with itself; a page covered by other views is hidden by
  // its owner.
  virtual bool pageVisible() const = 0;
  virtual void setPageVisible(bool visible) = 0;
  // Whether the engine wants the page running (it loads, it makes sound).
  virtual bool engineWantsActive() const = 0;
  // A frozen page runs no scripts or timers and draws nothing.
  virtual bool isFrozen() const = 0;
  virtual void setFrozen(bool frozen) = 0;
};

// The entry points of the engine's library (C names, looked up when it is loaded).
extern "C" {
using WenloCreateWebPageFn = WebPageSurface* (*)(QWidget* parent);
using WenloWebPageCountFn = int (*)();
using WenloReleaseWebEngineFn = bool (*)();
using WenloWebUserAgentFn = void (*)(QString* agent);
using WenloStartNewWebSessionFn = void (*)();
}
