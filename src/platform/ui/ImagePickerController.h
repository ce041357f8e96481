#pragma once
#include <QImage>
#include <functional>

class QWidget;

// Picks a picture: from the photo album (a file chooser of the pictures
// folder) or from the camera (QCamera; none on this machine). "Editing" hands back the
// picture cut to a centred square, as the tablet's picker does.
class ImagePickerController {
 public:
  enum class Source { PhotoLibrary, Camera };
  static bool isSourceTypeAvailable(Source source);
  // done runs once with the edited picture, or a null one when cancelled.
  static void pick(Source source, QWidget* over, std::function<void(const QImage& edited)> done);
  // Tests and screenshots answer the picker themselves.
  static void setPickerOverride(std::function<QImage(Source)> answer);
  // The centred square the editing step keeps.
  static QImage editedSquare(const QImage& image);
};
