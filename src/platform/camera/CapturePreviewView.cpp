/*
 * Draws the session's last frame centred over black and repaints on each frameChanged().
 */
#include "platform/camera/CapturePreviewView.h"

#include <QPainter>

#include "platform/camera/CaptureSession.h"

CapturePreviewView::CapturePreviewView(CaptureSession* session, const QRectF& frame, QWidget* parent)
    : View(frame, parent), session_(session) {
  setBackgroundColor(Qt::black);
  setUserInteractionEnabled(false);
  if (session) connect(session, &CaptureSession::frameChanged, this, qOverload<>(&QWidget::update));
}

void CapturePreviewView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QImage frame = session_ ? session_->lastFrame() : QImage();
  if (frame.isNull()) return;
  // Expanding covers the whole view: a 640x480 frame in a 300x300 view becomes 400x300, and x =
  // (300 - 400) / 2 = -50 crops both sides evenly.
  const QSize fill = frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  const QRect target(QPoint((width() - fill.width()) / 2, (height() - fill.height()) / 2), fill);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(target, frame);
}
