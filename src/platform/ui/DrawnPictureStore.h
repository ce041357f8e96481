#pragma once
#include <QImage>
#include <QString>

// The catalogue's pictures as drawn, kept in the caches folder between runs:
// a later start reads them instead of drawing them again. They are kept under
// a folder of this build of the program (its build id) and of the fonts
// installed, so a new build or a change of fonts draws them anew; folders of
// other builds nobody used for a day are removed. A file that is missing, cut
// short or not of the picture asked for is no picture: it is drawn again and
// written anew. Safe on any thread.
class DrawnPictureStore {
 public:
  // The picture kept under key (a name with its size and density), of the
  // given pixels and density; null when none is kept or the file is
  // unreadable or of another picture.
  static QImage load(const QString& key, const QSize& pixels, qreal scale);
  // Keeps a picture drawn under key (nothing happens when the folder cannot
  // be written: the picture is drawn again next time). The file is in place
  // once it is on the disk, which a thread of the store waits for.
  static void save(const QString& key, const QImage& image);
  // Waits until the pictures handed to save are in place (tests).
  static void waitForWrites();
  // At the end of the program: waits a while for the pictures being put in
  // place, and leaves those it cannot wait for. Called as the application
  // object goes, and by whatever draws pictures at that time after drawing.
  static void finishWriting();
  // The folder of this build's pictures (empty when the program has no build
  // id: nothing is kept then).
  static QString folder();
};
