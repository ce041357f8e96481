#include "platform/WebViewUserAgent.h"

#include <QWebEngineProfile>

#include "platform/Dispatch.h"

QString WebViewUserAgent::defaultUserAgent() {
  QString agent;
  Dispatch::mainSync([&agent] {
    if (QWebEngineProfile* profile = QWebEngineProfile::defaultProfile())
      agent = profile->httpUserAgent();
  });
  return agent;
}
