#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// Draws the stand-in server's pictures: a friendly animal in a colourful little
// scene, different for every kind and id, so that covers, tiles, banners and
// the launch advertisement are told apart at a glance.
class CoverPainter {
public:
    // Pixel size of a picture kind ("story", "cat", "bigcat", "catbanner",
    // "topic", "toplist", "subcat", "author", "scene", "scenebg", "banner", "launch");
    // an invalid size for an unknown kind.
    static QSize sizeOf(const QString& kind);
    // The title, when given, is written on wide pictures (category tiles and
    // banners, store-front banners, the launch advertisement); it needs a GUI
    // application for its fonts and is left out without one.
    static QImage paint(const QString& kind, const QString& id, const QString& title = QString());
    static QByteArray png(const QString& kind, const QString& id, const QString& title = QString());
};
