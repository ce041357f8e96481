/*
 * Obtains one picture from a preset answer, the camera or a file dialog and passes it to a
 * callback. A preset answer takes precedence over either source, and it and the album's picture
 * are cut to a centred square here. The dialog does not block pick(), so its outcome arrives
 * through signals.
 */
#include "platform/ui/ImagePickerController.h"

#include "platform/ui/CameraPicker.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>

#include "platform/Dispatch.h"

namespace {
std::function<QImage(ImagePickerController::Source)>& pickerOverride() {
  static std::function<QImage(ImagePickerController::Source)> fn;
  return fn;
}
}  // namespace

bool ImagePickerController::isSourceTypeAvailable(Source source) {
  if (source == Source::PhotoLibrary) return true;
  return pickerOverride() || CameraPicker::isAvailable();
}

void ImagePickerController::setPickerOverride(std::function<QImage(Source)> answer) { pickerOverride() = std::move(answer); }

// A 400x300 picture gives side 300, cut from x = 50, y = 0; an odd difference rounds the offset
// down.
QImage ImagePickerController::editedSquare(const QImage& image) {
  if (image.isNull()) return image;
  const int side = qMin(image.width(), image.height());
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void ImagePickerController::pick(Source source, QWidget* over, std::function<void(const QImage&)> done) {
  if (pickerOverride()) {
    const QImage picked = pickerOverride()(source);
    Dispatch::main([done, picked] {
      if (done) done(editedSquare(picked));
    });
    return;
  }
  if (source == Source::Camera) {
    CameraPicker::pick(over, std::move(done));  // a null picture when there is no camera
    return;
  }
  auto* dialog = new QFileDialog(over ? over->window() : nullptr, QStringLiteral("本地相册"),
                                 QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                 QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Outlives pick() in both handlers: finished also follows a choice, and without this flag done
  // would run again with a null picture.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
    *answered = true;
    QImageReader reader(path);
    // Turns the picture as its stored orientation says before the cut; a file that cannot be read
    // gives done a null picture.
    reader.setAutoTransform(true);
    if (done) done(editedSquare(reader.read()));
  });
  QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
    if (!*answered && done) done(QImage());
  });
  dialog->open();
}
