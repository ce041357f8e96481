#include "messages/PublicMessageDetailViewController.h"

#include <QJsonArray>
#include <QJsonDocument>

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

// How an announcement's text reads where it names no style of its own (every
// rule matches with no weight, so the text's own markup wins): set off from
// the pane's edges, in the size and colour of the app's texts, its pictures
// and long words kept within the pane's width, so that it only ever scrolls
// downwards.
const QString PublicMessageDetailViewController::kTextStyle = QStringLiteral(
    ":where(body){margin:20px 24px;font-size:18px;line-height:1.6;color:#4a5a6a;overflow-wrap:anywhere}"
    ":where(img,video,table){max-width:100%;height:auto}"
    ":where(a){color:#18a9b4}");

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
  // Given to the page as it is made, before its text is laid out.
  webView->addUserScript(QStringLiteral("announcementTextStyle"),
                         QStringLiteral("(() => { const s = new CSSStyleSheet(); s.replaceSync(%1);"
                                        " document.adoptedStyleSheets = [...document.adoptedStyleSheets, s]; })();")
                             .arg(QString::fromUtf8(QJsonDocument(QJsonArray{kTextStyle}).toJson(QJsonDocument::Compact)
                                                        .sliced(1).chopped(1))));
  setView(v);
  webView->loadHTMLString(pageForMessage(dic.value(QStringLiteral("message")).toString()));
}
