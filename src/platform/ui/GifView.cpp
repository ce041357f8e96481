/*
 * Plays GIF data from memory: each new frame asks for a repaint, which stretches it to the view's
 * bounds. Without a valid movie nothing is drawn and the frame count stays 0.
 */
#include "platform/ui/GifView.h"

#include <QBuffer>
#include <QMovie>
#include <QPainter>

GifView::GifView(const QRectF& frame, const QByteArray& data, QWidget* parent) : View(frame, parent), data_(data) {
  setUserInteractionEnabled(false);
  if (data_.isEmpty()) return;
  // The buffer reads data_ in place, so data_ must stay unchanged while the movie plays.
  buffer_ = new QBuffer(&data_, this);
  buffer_->open(QIODevice::ReadOnly);
  movie_ = new QMovie(buffer_, QByteArray(), this);
  if (!movie_->isValid()) {
    delete movie_;
    movie_ = nullptr;
    return;
  }
  movie_->setCacheMode(QMovie::CacheAll);
  connect(movie_, &QMovie::frameChanged, this, [this] { update(); });
  movie_->start();
  // At least 1, as QMovie answers 0 when the format cannot tell its count.
  frames_ = qMax(1, movie_->frameCount());
}

GifView::~GifView() {
  if (movie_) movie_->stop();
}

QPixmap GifView::currentPixmap() const { return movie_ ? movie_->currentPixmap() : QPixmap(); }

void GifView::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  if (!movie_) return;
  const QPixmap pm = movie_->currentPixmap();
  if (pm.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), pm);
}
