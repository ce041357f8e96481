#pragma once
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/View.h"

class Button;
class ImageView;
class Label;

// A link a share carries besides its page address: a web page (kind 0) or a
// music link (kind 3). Absent while the kind is negative.
struct ShareUrlResource {
  int resourceType = -1;
  QString url;
  bool isSet() const { return resourceType >= 0 && !url.isEmpty(); }
};

// What one share sends: text, picture, title and page address, and the URL
// resources of the share and of the WeChat timeline.
struct ShareData {
  QString text;
  QPixmap image;
  QString title;
  QString url;
  ShareUrlResource urlResource;
  ShareUrlResource wxTimelineUrlResource;
};

// The owner of a share panel: it fills in the share data of the platform the
// user picked, and hears when the panel has closed.
class SharePanelDelegate {
 public:
  virtual ~SharePanelDelegate() = default;
  virtual void didSelectSnsPlatform(const QString& platform, ShareData& data) {}
  // A delegate that must first fetch something (a picture from the network)
  // answers true and later calls done, once, with the completed data; the
  // panel waits for it before it sends the share and closes. Answering false
  // (the default) completes the data through didSelectSnsPlatform at once.
  virtual bool completeSnsPlatformLater(const QString& platform, const ShareData& data,
                                        std::function<void(const ShareData&)> done) {
    return false;
  }
  virtual void didCloseSharePanel() {}
};

// The share panel: a box over a dimmed view with the share's text and picture,
// one button per platform and a cancel button. A tap on a platform asks the
// delegate for that platform's data, hands it to the share client and closes
// the panel; a tap beside the box or on cancel closes it. The panel deletes
// itself once closed.
class SharePanel : public View {
  Q_OBJECT
 public:
  SharePanel(QWidget* over, const QString& text, const QPixmap& image, const QStringList& platforms,
             SharePanelDelegate* delegate);
  ~SharePanel() override;

  QStringList platforms() const { return platforms_; }
  Button* buttonForPlatform(const QString& platform) const;
  View* box() const { return box_; }
  // Picks a platform as its button does.
  void selectPlatform(const QString& platform);
  // Closes the panel (once): tells the delegate and lets go of it.
  void close();
  bool isClosed() const { return closed_; }
  // A platform was picked and its data is still being completed.
  bool isWaiting() const { return waiting_; }

 protected:
  void mousePressEvent(class QMouseEvent* e) override;

 private:
  QString text_;
  QPixmap image_;
  QStringList platforms_;
  // The delegate, when it is still there: a delegate that is a QObject is
  // watched, so a panel that outlives it never calls it.
  SharePanelDelegate* delegate() const;
  SharePanelDelegate* delegate_ = nullptr;
  QPointer<QObject> delegateObject_;
  bool delegateIsObject_ = false;
  View* box_ = nullptr;
  QList<Button*> buttons_;
  bool closed_ = false;
  bool waiting_ = false;
};
