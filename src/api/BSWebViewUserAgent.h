#pragma once
#include <QString>

#include "platform/WebViewUserAgent.h"

// Finds the User-Agent text that the app's web views send, which differs from
// the app's own User-Agent of API calls. The device-token registration sends
// it as "http_agent". The text comes from the web engine's default profile,
// so nothing is loaded and no network is needed, and the caller never waits
// on an open-ended event loop.
class BSWebViewUserAgent {
 public:
  // The captured text; read from the web engine on the first call.
  QString userAgentString() {
    if (userAgent_.isEmpty()) userAgent_ = WebViewUserAgent::defaultUserAgent();
    return userAgent_;
  }

  const QString& userAgent() const { return userAgent_; }
  void setUserAgent(const QString& agent) { userAgent_ = agent; }

 private:
  QString userAgent_;
};
