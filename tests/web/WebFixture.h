#pragma once
#include <QStringList>
#include <functional>

#include "SandboxServer.h"
#include "TestHome.h"

class ViewController;
class WebView;

// A fresh home, the stand-in server on loopback as the API endpoint (its host
// is also the maker's web site) and the network reported reachable. Pages
// load in real web views.
class WebTest : public HomeTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The hub with its root screen in a shown window (store front, engine).
  void buildRootScreen();
  // Shows a controller's view in a window of its own (web views draw only when shown).
  void show(ViewController* vc, int width = 1024, int height = 768);
  // Runs script in the page and answers its result (waits for it).
  static QVariant evaluate(WebView* view, const QString& script, int timeoutMs = 10000);
  // Waits until script answers expected (a text) in the page.
  static bool waitForPage(WebView* view, const QString& script, const QString& expected, int timeoutMs = 15000);

  SandboxServer server;
  QStringList openedUrls;
  QList<QWidget*> windows;
};
