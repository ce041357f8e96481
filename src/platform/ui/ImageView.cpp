#include "platform/ui/ImageView.h"

#include "platform/ui/UIImage.h"

#include <QPainter>
#include <QPainterPath>

#include "platform/ui/ImageLoader.h"
#include "platform/ui/Window.h"

ImageView::ImageView(QWidget* parent) : View(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (frames_.isEmpty()) return;
    frame_ = (frame_ + 1) % frames_.size();
    if (frame_ == 0 && repeat_ > 0 && ++cycles_ >= repeat_) {
      stopAnimating();
      return;
    }
    changed();
  });
}

void ImageView::changed() {
  update();
  emit pictureChanged();
}

ImageView::ImageView(const QRectF& frame, QWidget* parent) : ImageView(parent) { setFrame(frame); }

ImageView::ImageView(const QPixmap& image, QWidget* parent) : ImageView(parent) {
  setImage(image);
  resize(image.deviceIndependentSize().toSize());
}

ImageView::~ImageView() {
  if (ticket_) ImageLoader::shared()->cancel(ticket_);
}

void ImageView::setImage(const QPixmap& image) {
  imageName_.clear();
  image_ = image;
  dropScaled();
  changed();
}

void ImageView::setImageNamed(const QString& name) {
  imageName_ = name;
  naturalSize_ = QSizeF();
  image_ = QPixmap();
  dropScaled();
  changed();
}

// The scaled copy may be the picture itself: kept, it would keep a picture
// the view no longer shows (and the catalogue's cache could not let it go).
void ImageView::dropScaled() {
  scaled_ = QPixmap();
  scaledKey_ = 0;
}

void ImageView::drawNamedImage(const QPainter& painter) {
  if (imageName_.isEmpty() || width() <= 0 || height() <= 0) return;
  // Drawn at the size the content mode gives it, so that it is then shown
  // as it is, at the pixels of what it is painted on (the screen, or a
  // picture taken of the view).
  // The catalogue is looked up once per name, not at every paint.
  if (naturalSize_.isEmpty()) naturalSize_ = UIImage::naturalSize(imageName_);
  const QSizeF natural = naturalSize_;
  QSizeF drawn;
  switch (mode_) {
    case ContentMode::ScaleToFill:
      drawn = size();
      break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill:
      drawn = natural.scaled(QSizeF(size()), mode_ == ContentMode::ScaleAspectFit ? Qt::KeepAspectRatio
                                                                                   : Qt::KeepAspectRatioByExpanding);
      break;
    case ContentMode::Center:
    case ContentMode::Tile:
      drawn = natural;
      break;
  }
  const QSize points(qMax(1, qRound(drawn.width())), qMax(1, qRound(drawn.height())));
  const qreal deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const qreal scale = qMax(Window::pixelScaleOf(this), deviceScale);
  if (!image_.isNull() && image_.deviceIndependentSize().toSize() == points && qFuzzyCompare(image_.devicePixelRatio(), scale))
    return;
  image_ = UIImage::named(imageName_, points, scale);
}

void ImageView::setHighlightedImage(const QPixmap& image) {
  highlightedImage_ = image;
  changed();
}

void ImageView::setHighlighted(bool on) {
  highlighted_ = on;
  changed();
}

void ImageView::setContentMode(ContentMode m) {
  mode_ = m;
  scaledKey_ = 0;
  refitURLImage();
  changed();
}

void ImageView::setAnimationImages(const QList<QPixmap>& frames) {
  frames_ = frames;
  if (frames_.isEmpty()) stopAnimating();
  changed();
}

void ImageView::setAnimationDuration(double seconds) {
  duration_ = seconds;
  if (isAnimating()) startAnimating();
}

void ImageView::startAnimating() {
  if (frames_.isEmpty()) return;
  const double total = duration_ > 0 ? duration_ : frames_.size() / 30.0;
  timer_.setInterval(qMax(1, qRound(total * 1000 / frames_.size())));
  animating_ = true;
  if (isVisible()) timer_.start();
  cycles_ = 0;
  if (frame_ < 0) frame_ = 0;
  changed();
}

void ImageView::stopAnimating() {
  timer_.stop();
  animating_ = false;
  frame_ = -1;
  changed();
}

void ImageView::showEvent(QShowEvent* e) {
  View::showEvent(e);
  if (animating_ && !timer_.isActive()) timer_.start();
}

void ImageView::hideEvent(QHideEvent* e) {
  View::hideEvent(e);
  timer_.stop();
}

void ImageView::setImageWithURL(const QString& url, const QPixmap& placeholder) {
  if (ticket_) {
    ImageLoader::shared()->cancel(ticket_);
    ticket_ = 0;
  }
  url_ = url;
  urlImageKey_ = 0;
  setImage(placeholder);
  if (url.trimmed().isEmpty()) return;
  requestURLImage();
}

ImageLoader::Fit ImageView::shownFit() const {
  if (width() <= 0 || height() <= 0) return {};
  Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
  switch (mode_) {
    case ContentMode::ScaleToFill:
      break;
    case ContentMode::ScaleAspectFit:
      mode = Qt::KeepAspectRatio;
      break;
    case ContentMode::ScaleAspectFill:
      mode = Qt::KeepAspectRatioByExpanding;
      break;
    case ContentMode::Center:
    case ContentMode::Tile:
      return {};  // shown at its own size
  }
  return ImageFit::of(this, mode);
}

void ImageView::requestURLImage() {
  if (ticket_) ImageLoader::shared()->cancel(ticket_);
  urlFit_ = shownFit();
  const QString url = url_;
  ticket_ = 0;
  ticket_ = ImageLoader::shared()->load(
      url, this,
      [this, url](const QPixmap& pm, const QString& error) {
        if (url != url_) return;  // the view shows another picture by now
        ticket_ = 0;
        if (!error.isEmpty() || pm.isNull()) return;
        urlImageKey_ = pm.cacheKey();
        setImage(pm);
      },
      urlFit_);
}

namespace {
// Whether a picture asked for by was is to be asked for again as shown by now:
// at more pixels or by another mode (a smaller view shows what it has).
bool needsNewPicture(const ImageFit& was, const ImageFit& now) {
  if (now.isNull() || now == was) return false;
  if (was.isNull() || now.mode != was.mode) return true;  // asked for before the view had a size
  const QSize had = was.pixels(), need = now.pixels();
  return need.width() > had.width() || need.height() > had.height();
}
}  // namespace

void ImageView::refitURLImage() {
  if (!url_.trimmed().isEmpty() && needsNewPicture(urlFit_, shownFit())) requestURLImage();
}

const QPixmap& ImageView::shown() const {
  if (isAnimating() && frame_ >= 0 && frame_ < frames_.size()) return frames_[frame_];
  if (highlighted_ && !highlightedImage_.isNull()) return highlightedImage_;
  return image_;
}

void ImageView::resizeEvent(QResizeEvent* e) {
  scaledKey_ = 0;
  View::resizeEvent(e);
  refitURLImage();
}

QPixmap ImageView::scaledFor(const QPixmap& src, QRectF* target) {
  const QSizeF natural = src.deviceIndependentSize();
  const QRectF b = rect();
  QRectF t;
  switch (mode_) {
    case ContentMode::ScaleToFill:
    case ContentMode::Tile:
      t = b;
      break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      const QSizeF s = natural.scaled(b.size(), mode_ == ContentMode::ScaleAspectFit ? Qt::KeepAspectRatio
                                                                                      : Qt::KeepAspectRatioByExpanding);
      t = QRectF(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2, s.width(), s.height());
      break;
    }
    case ContentMode::Center:
      t = QRectF(b.center().x() - natural.width() / 2, b.center().y() - natural.height() / 2, natural.width(),
                 natural.height());
      break;
  }
  *target = t;
  if (mode_ == ContentMode::Center) return src;
  // Keep a copy scaled to the target size (a tile: to its own size) at the
  // pixels it takes on the screen (the screen's density times the window's
  // scale of the layout): drawn unscaled, a repaint is a plain copy.
  const qreal dpr = Window::pixelScaleOf(this);
  const QSizeF drawn = mode_ == ContentMode::Tile ? natural : t.size();
  const QSize px(qMax(1, qRound(drawn.width() * dpr)), qMax(1, qRound(drawn.height() * dpr)));
  if (scaledKey_ == src.cacheKey() && scaledSize_ == px) return scaled_;
  // A picture kept at the pixels it is shown at is drawn as it is (a pixel
  // of rounding apart).
  if (qAbs(src.width() - px.width()) <= 1 && qAbs(src.height() - px.height()) <= 1) {
    scaled_ = src;
  } else {
    scaled_ = src.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  scaled_.setDevicePixelRatio(dpr);
  scaledKey_ = src.cacheKey();
  scaledSize_ = px;
  return scaled_;
}

void ImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBackground(p);
  drawNamedImage(p);
  // Painted at more pixels than asked for (the window was scaled up): asked
  // for again once this paint is done.
  if (!url_.isEmpty() && needsNewPicture(urlFit_, shownFit()))
    QMetaObject::invokeMethod(this, &ImageView::refitURLImage, Qt::QueuedConnection);
  const QPixmap& src = shown();
  if (src.isNull()) return;
  p.setOpacity(paintAlpha());
  QRectF target;
  const QPixmap pm = scaledFor(src, &target);
  if (mode_ == ContentMode::Tile) {
    p.drawTiledPixmap(rect(), pm);
    return;
  }
  if (cornerRadius() > 0) {
    // Rounded, anti-aliased clipping: paint the picture as the brush of a rounded rectangle.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPixmap tex = pm;
    tex.setDevicePixelRatio(1);
    QBrush brush(tex);
    QTransform tr;
    tr.translate(target.x(), target.y());
    tr.scale(target.width() / tex.width(), target.height() / tex.height());
    brush.setTransform(tr);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawRoundedRect(QRectF(rect()).intersected(target), cornerRadius(), cornerRadius());
    return;
  }
  if (mode_ == ContentMode::ScaleAspectFill) p.setClipRect(rect());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(target, pm, QRectF(QPointF(0, 0), pm.size()));
}
