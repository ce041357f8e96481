#include "messages/PublicMessageDetailViewController.h"

#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebView.h"
#include "views/VKPushedView.h"
#include "web/TopAtvViewController.h"

PublicMessageDetailViewController::PublicMessageDetailViewController(QObject* parent) : ViewController(parent) {
  setTitle(QStringLiteral("消息详情"));
}

QString PublicMessageDetailViewController::pageForMessage(const QString& message) {
  QString body = message;
  body.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  return QStringLiteral("<html><head><title></title></head><body style=\"background:transparent;\">") + body +
         QStringLiteral("</body></html>");
}

bool PublicMessageDetailViewController::shouldStartLoad(const QUrl& url) {
  const QString address = url.toString();
  if (address == QLatin1String("about:blank")) return true;
  if (address.endsWith(QLatin1Char('&'))) {
    if (auto* stack = qobject_cast<StackedViewController*>(parentViewController()))
      stack->pushViewController(new TopAtvViewController(address, 0, QStringLiteral("")), nullptr, true);
    return false;
  }
  return true;
}

void PublicMessageDetailViewController::loadView() {
  auto* v = new VKPushedView(QRectF(0, 0, 820, 709), QStringLiteral("消息详情"));
  v->setObjectName(QStringLiteral("publicMessageDetailPane"));
  webView = new WebView(QRectF(0, 50, 820, 659), v);
  webView->setObjectName(QStringLiteral("webView"));
  webView->setOpaque(false);
  QPointer<PublicMessageDetailViewController> self(this);
  webView->shouldStartLoad = [self](const QUrl& url) { return self ? self->shouldStartLoad(url) : false; };
  setView(v);
  webView->loadHTMLString(pageForMessage(dic.value(QStringLiteral("message")).toString()));
}
