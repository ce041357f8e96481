#pragma once
#include <QImage>
#include <QString>

// The catalogue's pictures as drawn, kept in the caches folder between runs:
// a later start reads them instead of drawing them again. They are kept under
// a folder of this build of the program (its build id), so a new build draws
// its pictures anew; folders of other builds untouched for a day are removed
// when a build makes its own. A file that is missing, cut short or not of the
// picture asked for is no picture: it is drawn again and written anew.
// Safe on any thread.
class DrawnPictureStore {
 public:
  // The picture kept under key (a name with its pixel size and density); null
  // when none is kept or the file is unreadable.
  static QImage load(const QString& key);
  // Keeps a picture drawn under key (nothing happens when the folder cannot
  // be written: the picture is drawn again next time).
  static void save(const QString& key, const QImage& image);
  // The folder of this build's pictures (empty when the program has no build
  // id: nothing is kept then).
  static QString folder();
  // The file a key is kept in.
  static QString pathOf(const QString& key);
};
