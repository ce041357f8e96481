#pragma once
#include <QWebEngineView>

#include "platform/ui/WebView.h"

// The web engine's own view behind a WebView (the test programs that look at
// the engine link it themselves).
inline QWebEngineView* engineViewOf(const WebView* view) {
  return view ? qobject_cast<QWebEngineView*>(view->pageWidget()) : nullptr;
}
