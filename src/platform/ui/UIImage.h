#pragma once
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

// The app's own pictures, looked up by name.
//
// Each name resolves through the catalogue ":/images/catalogue.json" to a
// recipe: shapes, colours, a glyph of the Material Design icon font, texts and
// SVG files under ":/images/", drawn at twice the point size so they stay sharp
// when the window is scaled. Names may carry a ".png" or "@2x" suffix. A name
// of the form "prefix_N" also matches a sequence entry "prefix_#" with
// "frames" >= N (animation frames). An unknown name draws a visible
// placeholder and is logged once. A picture once drawn is kept on disk
// (DrawnPictureStore) and read from there by later runs of the same build.
class UIImage {
 public:
  static QPixmap named(const QString& name);
  // The same picture drawn at another size (points).
  static QPixmap named(const QString& name, const QSize& size);
  // The same drawn at a given pixel density instead of renderScale().
  static QPixmap named(const QString& name, const QSize& size, qreal scale);
  // The same drawn into an image (or read as kept on disk) on the calling
  // thread, which may be any thread (nothing is kept in memory); an empty
  // size is the picture's own. Null for a name not in the catalogue.
  static QImage image(const QString& name, const QSize& size, qreal scale);
  static bool exists(const QString& name);
  static QSize naturalSize(const QString& name);
  static QStringList catalogueNames();
  // Names looked up but not in the catalogue (each listed once).
  static QStringList unknownNames();

  // A picture drawn from a recipe given here (tests, previews).
  static QPixmap fromRecipe(const QJsonObject& recipe, int frame = 0);
  // The placeholder of unknown names.
  static QPixmap placeholder(const QSize& size);
  // The picture darkened as a pressed button shows it.
  static QPixmap darkened(const QPixmap& pixmap, qreal amount = 0.3);
  // A one-colour version of the picture (alpha kept).
  static QPixmap tinted(const QPixmap& pixmap, const QColor& color);
  // A colour of the catalogue's palette ("teal", "orange" ...) or "#RRGGBB".
  static QColor paletteColor(const QString& name);

  // Begins drawing a picture on a worker, at a size (points) and pixel
  // density, as early as it is known to be needed: named() of the same name,
  // size and density then takes it (waiting for it if it is still being
  // drawn) instead of drawing it. Nothing is drawn twice: a picture the
  // worker has not begun yet is drawn by the main thread as it is asked for.
  static void prepare(const QString& name, const QSize& size, qreal scale);
  // The same at the picture's own size and renderScale() (named(name)).
  static void prepare(const QString& name);

  // Watches the drawing (tests): drawn gets the name of every picture drawn
  // from a recipe, on the thread that draws it; waited gets the name of a
  // picture the main thread waits for while a worker draws it.
  struct Watch {
    std::function<void(const QString& name)> drawn;
    std::function<void(const QString& name)> waited;
  };
  static void setWatch(const Watch& watch);

  static void clearCache();
  // Lets go of the drawn pictures of at least minBytes that nothing shows any
  // more (the cache holds the only copy); smaller ones stay for the next use.
  // Answers how many went.
  static int trimUnused(qint64 minBytes = 64 * 1024);
  // The same, once the current event has been handled (many screens closing
  // at once trim once).
  static void trimUnusedSoon();
  // Pixel density of the drawn pictures (default 2).
  static void setRenderScale(qreal scale);
  static qreal renderScale();
};
