#pragma once
#include <QString>

// The User-Agent text that the app's web views send (the web engine's default
// profile). Read on the main thread; a call from another thread waits for it.
class WebViewUserAgent {
 public:
  static QString defaultUserAgent();
};
