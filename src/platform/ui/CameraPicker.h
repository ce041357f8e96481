#pragma once
#include <QImage>
#include <functional>

class QWidget;

// Takes a still picture with the camera (ImagePickerController's camera source): a live preview over the window with
// "拍照" and "取消"; the picture is handed back cut to its centred square (the
// tablet's square crop). Where there is no camera, isAvailable() is false and
// the callers offer the album only.
class CameraPicker {
 public:
  static bool isAvailable();
  // done runs once on the main thread: the edited picture, or a null image
  // when cancelled or when no picture could be taken.
  static void pick(QWidget* over, std::function<void(const QImage& edited)> done);
};
