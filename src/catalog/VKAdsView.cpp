#include "catalog/VKAdsView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "platform/ui/ImageView.h"

namespace {
// The shadow view paints a blurred black band (opacity 0.9, blur radius 30).
// The band is drawn once per size into a picture that later paints reuse.
class BandShadow : public View {
 public:
  BandShadow(const QRectF& frame, QWidget* parent) : View(frame, parent) {
    setUserInteractionEnabled(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const qreal dpr = devicePixelRatioF();
    const QSize px = (QSizeF(size()) * dpr).toSize();
    if (band_.size() != px || band_.devicePixelRatio() != dpr) band_ = bandFor(size(), dpr);
    QPainter p(this);
    p.drawPixmap(0, 0, band_);
  }

 private:
  // The banners are all of one size: they share one band picture.
  static QPixmap bandFor(const QSize& size, qreal dpr) {
    const QString key = QStringLiteral("VKAdsView band %1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    pm = drawBand(size, dpr);
    QPixmapCache::insert(key, pm);
    return pm;
  }
  static QPixmap drawBand(const QSize& size, qreal dpr) {
    QPixmap pm((QSizeF(size) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF band = VKAdsView::shadowRectFor(size);
    // A blur approximated by layered, growing rounded bands of falling alpha.
    constexpr int kSteps = 15;
    constexpr qreal kRadius = 30;
    for (int i = kSteps; i >= 0; --i) {
      const qreal grow = kRadius * i / kSteps;
      QColor c(0, 0, 0);
      c.setAlphaF(0.9 / (kSteps + 1) * (1.0 - qreal(i) / (kSteps + 1)) * 2.2);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(band.adjusted(-grow, -grow, grow, grow), grow + 4, grow + 4);
    }
    return pm;
  }
  QPixmap band_;
};
}  // namespace

VKAdsView::VKAdsView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setObjectName(QStringLiteral("VKAdsView"));
  const QRectF local(0, 0, frame.width(), frame.height());
  shadowView = new BandShadow(local, this);
  shadowView->setObjectName(QStringLiteral("shadowView"));
  imageView = new ImageView(local, this);
  imageView->setObjectName(QStringLiteral("imageView"));
  imageView->setContentMode(ImageView::ContentMode::ScaleToFill);
  imageView->setCornerRadius(20);
}

QRectF VKAdsView::shadowRectFor(const QSizeF& item) {
  return QRectF(-5, 80, item.width() + 10, item.height() - 160);
}
