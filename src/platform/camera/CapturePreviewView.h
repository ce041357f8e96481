#pragma once
#include <QPointer>

#include "platform/ui/View.h"

class CaptureSession;

// The camera preview: the session's newest frame, filling the view with its
// aspect kept (cropped at the sides that stick out); black without a frame.
class CapturePreviewView : public View {
  Q_OBJECT
 public:
  CapturePreviewView(CaptureSession* session, const QRectF& frame, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QPointer<CaptureSession> session_;
};
