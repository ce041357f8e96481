/*
 * Runs the engine query on the main thread and returns its text.
 */
#include "platform/WebViewUserAgent.h"

#include "platform/Dispatch.h"
#include "platform/ui/WebEngineLibrary.h"

QString WebViewUserAgent::defaultUserAgent() {
  QString agent;
  Dispatch::mainSync([&agent] { agent = WebEngineLibrary::userAgent(); });
  return agent;
}
