#pragma once
#include <QColor>
#include <QPainterPath>

#include "platform/ui/Slider.h"

// The thin buffer bar under the play panel's slider: a progress view that
// draws a pill across the whole bar in the download colour and, from the left
// edge, a pill of the buffered fraction in the progress colour.
class DDPlayerProgressView : public ProgressView {
  Q_OBJECT
 public:
  explicit DDPlayerProgressView(const QRectF& frame, QWidget* parent = nullptr);

  QColor progressTintColor() const { return progressTint_; }
  void setProgressTintColor(const QColor& c) { progressTint_ = c; update(); }
  QColor downloadTintColor() const { return downloadTint_; }
  void setDownloadTintColor(const QColor& c) { downloadTint_ = c; update(); }

  // The pill of width w in a bar of height h: straight edges joined by half
  // circles of radius h / 2.
  static QPainterPath pillPath(qreal w, qreal h);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QColor progressTint_;
  QColor downloadTint_;
};
