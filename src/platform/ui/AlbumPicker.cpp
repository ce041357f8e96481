/*
 * Asks for a picture's path, through the chooser that was set or else the file dialog, then reads
 * the picture, crops it and passes it on. Cancelling and a failed read both end in a null image.
 */
#include "platform/ui/AlbumPicker.h"

#include <QFileDialog>
#include <QImageReader>
#include <QStandardPaths>
#include <QTimer>

namespace {
AlbumPicker::Chooser& chooser() {
  static AlbumPicker::Chooser c;
  return c;
}
}  // namespace

void AlbumPicker::setChooser(Chooser c) { chooser() = std::move(c); }

QString AlbumPicker::picturesFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return pictures.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::HomeLocation) : pictures;
}

QImage AlbumPicker::squareCrop(const QImage& image) {
  if (image.isNull()) return {};
  const int side = qMin(image.width(), image.height());
  // The longer side loses equally at both ends: 400 x 300 gives a side of 300 from x = 50, y = 0.
  return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

void AlbumPicker::pick(QWidget* over, std::function<void(const QImage&)> done) {
  // The choice is handed back in a later turn of the main loop, as the
  // tablet's picker answers after its own presentation.
  QString path;
  if (chooser()) {
    path = chooser()(over);
  } else {
    QStringList filters;
    for (const QByteArray& f : QImageReader::supportedImageFormats()) filters << QStringLiteral("*.") + QString::fromLatin1(f);
    path = QFileDialog::getOpenFileName(over, QStringLiteral("本地相册"), picturesFolder(),
                                        QStringLiteral("图片 (%1)").arg(filters.join(QLatin1Char(' '))));
  }
  QImage edited;
  if (!path.isEmpty()) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so the crop works on the upright picture.
    reader.setAutoTransform(true);
    edited = squareCrop(reader.read());
  }
  // Captures copies, since the locals of pick() are gone when the timer fires.
  QTimer::singleShot(0, [done, edited] {
    if (done) done(edited);
  });
}
