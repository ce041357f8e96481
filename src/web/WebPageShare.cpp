/*
 * Carries a share request from a web page to the data a chosen platform receives. shareInWebView
 * stores the content and opens the panel with this object as its delegate;
 * completeSnsPlatformLater then reads the stored content, gets the picture through getImageFromURL
 * and lets completeShareData fill in the fields before the callback gets them. The steps share
 * shareDict and sharePanel, and sharePanel is cleared whichever side closes the panel.
 */
#include "web/WebPageShare.h"

#include "platform/Log.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIImage.h"
#include "web/WebPageContract.h"

namespace {
const QStringList kPlatforms{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"};
QString text(const QVariantMap& m, const char* key) { return m.value(QString::fromLatin1(key)).toString(); }
}  // namespace

WebPageShare::WebPageShare(QObject* parent) : QObject(parent) {}

WebPageShare::~WebPageShare() { closeSharePanel(); }

QWidget* WebPageShare::screenViewFor(ViewController* page) {
  if (!page) return nullptr;
  ViewController* screen = page;
  // Climbs until the parent is a navigation controller or there is none. For a page inside a tab
  // screen inside a navigation controller, the result is the tab screen's view.
  while (screen->parentViewController() && !qobject_cast<NavigationController*>(screen->parentViewController()))
    screen = screen->parentViewController();
  // A screen whose view is not loaded gives null, and shareInWebView then opens no panel.
  return screen->isViewLoaded() ? screen->view() : nullptr;
}

void WebPageShare::shareInWebView(const QVariantMap& content) {
  shareDict = content;
  QWidget* over = screenViewFor(qobject_cast<ViewController*>(parent()));
  if (!over) return;
  closeSharePanel();
  sharePanel = ShareClient::presentSnsIconSheetView(over, ShareClient::appKey(), text(shareDict, "description"),
                                                    UIImage::named(QStringLiteral("shareAppIcon")), kPlatforms, this);
}

void WebPageShare::closeSharePanel() {
  if (SharePanel* panel = sharePanel) {
    // Cleared before close(), so a delegate call or a second closeSharePanel made during the
    // closing finds no panel left to close.
    sharePanel = nullptr;
    panel->close();
  }
}

void WebPageShare::getImageFromURL(const QString& url, QObject* context, std::function<void(const QPixmap&)> done) {
  qCInfo(lcWeb) << "执行图片下载函数";
  // A page's picture comes from the web, never from the user's own files.
  if (!WebPageContract::isWebPageAddress(url)) {
    // done still runs for a refused address; the null picture makes completeShareData fall back to
    // the app icon.
    done(QPixmap());
    return;
  }
  ImageLoader::shared()->load(url, context, [done](const QPixmap& image, const QString&) { done(image); });
}

void WebPageShare::completeShareData(const QString& platform, const QVariantMap& content, const QPixmap& picture,
                                     ShareData& data) {
  const QPixmap image = picture.isNull() ? UIImage::named(QStringLiteral("shareAppIcon")) : picture;
  const QString title = text(content, "title");
  // Only a web page is passed on as the link.
  QString link = text(content, "linkUrl");
  if (!WebPageContract::isWebPageAddress(link)) link.clear();
  const QString description = text(content, "description");
  data.urlResource = ShareUrlResource{1, link};
  // A platform outside these branches keeps the data it came with, apart from urlResource, which
  // is set for any platform.
  if (platform == QLatin1String("qq") || platform == QLatin1String("qzone") || platform == QLatin1String("wxtimeline") ||
      platform == QLatin1String("wxsession")) {
    data.image = image;
    data.title = title;
    data.url = link;
  } else if (platform == QLatin1String("tencent")) {
    data.image = image;
    data.text = description + link;
    data.title = title;
  } else if (platform == QLatin1String("sina")) {
    data.image = image;
    data.text = description + link;
  } else if (platform == QLatin1String("email")) {
    data.image = QPixmap();
    data.text = description + link;
    data.title = title;
  }
  Analytics::event(QStringLiteral("audio_share"), platform);
}

bool WebPageShare::completeSnsPlatformLater(const QString& platform, const ShareData& data,
                                            std::function<void(const ShareData&)> done) {
  // A copy, so that another shareInWebView call during the download cannot mix its content with
  // this picture.
  const QVariantMap content = shareDict;
  getImageFromURL(text(content, "iconUrl"), this, [platform, data, content, done](const QPixmap& picture) {
    ShareData completed = data;
    completeShareData(platform, content, picture, completed);
    done(completed);
  });
  return true;
}

void WebPageShare::didCloseSharePanel() { sharePanel = nullptr; }
