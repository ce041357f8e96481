#pragma once
#include <QString>

class QWidget;
class WebPageSurface;

// The web engine's library (libwenlo_webengine.so): loaded with the first web
// page, not at start. When the last page has closed, its profile, and with it
// the engine's page processes, is let go after a while (the next page makes a
// new one).
class WebEngineLibrary {
 public:
  // A new page in parent; nullptr when the library cannot be loaded.
  static WebPageSurface* createPage(QWidget* parent);
  static bool isLoaded();
  // Pages alive.
  static int pageCount();
  // How long the engine is kept after the last page closed (default 60 s).
  static void setReleaseDelay(int ms);
  // Every page starts over, empty, in a profile that knows nothing of the
  // pages before (history, cookies, storage, cache); nothing when no page was
  // ever made.
  static void startNewSession();
  // The User-Agent text of the engine's pages (loads the library).
  static QString userAgent();
  // The resource of the page side of the web channel lives in the engine's
  // libraries: loads them.
  static bool load();
};
