#pragma once
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QVariantMap>
#include <functional>

#include "platform/services/SharePanel.h"

class QWidget;
class ViewController;

// The share hook of the maker's pages ("/shareInWebView/" followed by base64
// JSON with iconUrl, title, linkUrl and description): opens the share panel
// over the screen that shows the page (the root screen, or the personal
// centre) and, when the user picks a platform, fetches the share picture and
// completes each platform's content. The panel goes with the page: the page
// (the parent) closes it when it leaves the screen, and it is closed when
// the page is gone.
class WebPageShare : public QObject, public SharePanelDelegate {
  Q_OBJECT
 public:
  explicit WebPageShare(QObject* parent = nullptr);
  ~WebPageShare() override;

  QVariantMap shareDict;
  QPointer<SharePanel> sharePanel;

  // Opens the panel with the content (an empty map opens it with no text).
  void shareInWebView(const QVariantMap& content);
  // Closes the panel, if one is open.
  void closeSharePanel();
  // The full-screen view of the screen that holds a page: the view of the
  // page's outermost container below the navigation controller (the page's
  // own view when it stands alone).
  static QWidget* screenViewFor(ViewController* page);

  // Reads the picture at an address; done gets it, or a null picture.
  static void getImageFromURL(const QString& url, QObject* context, std::function<void(const QPixmap&)> done);
  // Fills in one platform's data from the content and the picture (null = "shareAppIcon").
  static void completeShareData(const QString& platform, const QVariantMap& content, const QPixmap& picture,
                                ShareData& data);

  // SharePanelDelegate
  bool completeSnsPlatformLater(const QString& platform, const ShareData& data,
                                std::function<void(const ShareData&)> done) override;
  void didCloseSharePanel() override;
};
