#pragma once
#include <QByteArray>
#include <QPixmap>

#include "platform/ui/View.h"

class QBuffer;
class QMovie;

// An animated picture from GIF data, scaled to the view's bounds and played
// in a loop. Data that is not a picture shows nothing.
class GifView : public View {
  Q_OBJECT
 public:
  GifView(const QRectF& frame, const QByteArray& data, QWidget* parent = nullptr);
  ~GifView() override;
  bool hasPicture() const { return frames_ > 0; }
  int frameCount() const { return frames_; }
  QPixmap currentPixmap() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QByteArray data_;
  QBuffer* buffer_ = nullptr;
  QMovie* movie_ = nullptr;
  int frames_ = 0;
};
