#pragma once
#include <QImage>
#include <QString>
#include <functional>

class QWidget;

// Picks a picture from the photo album: a file chooser opened on the pictures
// folder, then the editing step that keeps the centred square of the picture
// (what the tablet's square crop frame holds when the user accepts it).
class AlbumPicker {
 public:
  using Chooser = std::function<QString(QWidget* over)>;
  // done runs once, on the main thread: the edited picture, or a null image
  // when the user cancelled or the file is not a picture.
  static void pick(QWidget* over, std::function<void(const QImage& edited)> done);
  // Tests and screenshots choose the file themselves (empty text: cancelled).
  // Nothing set: the desktop's file dialog.
  static void setChooser(Chooser chooser);
  // The centred square of the picture, the shorter side long.
  static QImage squareCrop(const QImage& image);
  static QString picturesFolder();
};
