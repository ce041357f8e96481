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
    // "topic", "toplist", "author", "scene", "scenebg", "banner", "launch");
    // an invalid size for an unknown kind.
    static QSize sizeOf(const QString& kind);
    static QImage paint(const QString& kind, const QString& id);
    static QByteArray png(const QString& kind, const QString& id);
};
