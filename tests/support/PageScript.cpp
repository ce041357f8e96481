#include "PageScript.h"

#include <memory>

#include "TestHome.h"
#include "platform/ui/WebView.h"

QVariant runPageScript(WebView* view, const QString& script, int timeoutMs) {
  struct Answer {
    QVariant result;
    bool done = false;
  };
  // Shared with the callback: the page may answer after this function returned.
  auto answer = std::make_shared<Answer>();
  view->evaluateJavaScript(script, [answer](const QVariant& v) {
    answer->result = v;
    answer->done = true;
  });
  waitUntil([&] { return answer->done; }, timeoutMs);
  return answer->result;
}
