/*
 * Joins a camera source to an overlay with a live preview and two buttons, and turns the first
 * outcome into a single callback. pick() obtains the source and hands it to the overlay, which
 * becomes its parent and starts it. Frames go to the preview, while a capture, a failure and the
 * cancel button all end in finish(), which stops the camera, closes the overlay and reports. A
 * null image stands for an ending without a picture.
 */
#include "platform/ui/CameraPicker.h"

#include <QPointer>

#include "platform/camera/FrameSource.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/OverlayView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {

class CameraOverlay : public OverlayView {
 public:
  CameraOverlay(CameraFrameSource* camera, std::function<void(const QImage&)> done)
      : done_(std::move(done)), camera_(camera) {
    // Qt parenting ties the source's lifetime to the overlay, so it is deleted along with it.
    camera_->setParent(this);
    setBackgroundColor(QColor(0, 0, 0, 200));
    box_ = new View(this);
    box_->setBackgroundColor(QColor(20, 20, 20));
    box_->setCornerRadius(16);
    setBox(box_);
    preview_ = new ImageView(box_);
    preview_->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    shoot_ = new Button(box_);
    shoot_->setTitle(QStringLiteral("拍照"));
    shoot_->setTitleFont(UIFont::systemFont(20));
    shoot_->setTitleColor(UIColor::white());
    shoot_->setBackgroundColor(UIColor::rgb255(24, 201, 214));
    shoot_->setCornerRadius(25);
    shoot_->addTarget(this, [this](Button*) { camera_->capture(); });
    cancel_ = new Button(box_);
    cancel_->setTitle(QStringLiteral("取消"));
    cancel_->setTitleFont(UIFont::systemFont(20));
    cancel_->setTitleColor(UIColor::white());
    cancel_->addTarget(this, [this](Button*) { finish({}); });

    connect(camera_, &FrameSource::frameAvailable, this,
            [this](const QImage& frame) { preview_->setImage(QPixmap::fromImage(frame)); });
    connect(camera_, &CameraFrameSource::captured, this,
            [this](const QImage& picture) { finish(ImagePickerController::editedSquare(picture)); });
    connect(camera_, &CameraFrameSource::failed, this, [this] { finish({}); });
    // Started after the connections are made, so a frame or failure signalled at once is not lost.
    camera_->start();
  }

 protected:
  void layoutBox() override {
    const QSize s(520, 500);
    // Centres the fixed-size box: in a 1024 x 768 overlay it lands at (252, 134). The children
    // below use coordinates inside the box.
    box_->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    preview_->setGeometry(20, 20, 480, 380);
    cancel_->setGeometry(40, 425, 120, 50);
    shoot_->setGeometry(200, 425, 120, 50);
  }

 private:
  void finish(const QImage& image) {
    // A capture, a failure and a cancel can follow one another; the first wins and later ones are
    // dropped, so done runs at most once.
    if (finished_) return;
    finished_ = true;
    camera_->stop();
    // Copied to the stack so that the call after dismissal does not depend on this object's
    // members.
    auto done = done_;
    dismissOverlay(true);
    if (done) done(image);
  }
  std::function<void(const QImage&)> done_;
  View* box_ = nullptr;
  ImageView* preview_ = nullptr;
  Button* shoot_ = nullptr;
  Button* cancel_ = nullptr;
  CameraFrameSource* camera_;
  bool finished_ = false;
};

}  // namespace

bool CameraPicker::isAvailable() { return CameraFrameSource::isCameraAvailable(); }

void CameraPicker::pick(QWidget* over, std::function<void(const QImage&)> done) {
  CameraFrameSource* camera = CameraFrameSource::create(nullptr, true);
  if (!camera) {
    // Without a source the caller gets its null image before pick() returns, and no overlay is
    // made.
    if (done) done({});
    return;
  }
  auto* overlay = new CameraOverlay(camera, std::move(done));
  overlay->showOver(over ? over->window() : nullptr, true);
}
