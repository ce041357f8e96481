/*
 * Caches the web engine's user agent, asking again while it is empty.
 */
#include "api/BSWebViewUserAgent.h"

#include "platform/WebViewUserAgent.h"

QString BSWebViewUserAgent::userAgentString() {
  if (userAgent_.isEmpty()) userAgent_ = WebViewUserAgent::defaultUserAgent();
  return userAgent_;
}
