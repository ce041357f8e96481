/*
 * Draws a small scene for a picture kind and id, and encodes it as PNG on request. paint() seeds
 * one random generator from kind and id and lays sky, sun or moon, hills, flowers, animals, stars
 * and an optional title over one another, back to front. Its random choices all come from that one
 * generator, so adding or moving a draw changes the choices after it. The helpers draw around a
 * centre and scale by a radius, or fit a box, which keeps the shapes alike at every picture size.
 */
#include "CoverPainter.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace {

// Each row holds the top and the bottom colour of the sky. Row 5 is the night sky, which paint()
// recognises by its index, so a row put in before it means changing that test too.
const QColor kSkies[][2] = {
    {QColor(0x7f, 0xd8, 0xf5), QColor(0xd6, 0xf6, 0xff)}, {QColor(0xff, 0xb3, 0xc7), QColor(0xff, 0xe9, 0xd6)},
    {QColor(0xb9, 0xa7, 0xff), QColor(0xe9, 0xe1, 0xff)}, {QColor(0x8e, 0xe6, 0xb5), QColor(0xe8, 0xff, 0xd9)},
    {QColor(0xff, 0xd1, 0x6b), QColor(0xff, 0xf4, 0xc9)}, {QColor(0x2b, 0x3a, 0x7a), QColor(0x6a, 0x7d, 0xd6)},
    {QColor(0xff, 0x9e, 0x80), QColor(0xff, 0xe0, 0xb2)}, {QColor(0x6c, 0xd4, 0xd0), QColor(0xd5, 0xfa, 0xf3)},
};
const QColor kFur[] = {QColor(0xff, 0xff, 0xff), QColor(0xc9, 0x8b, 0x5a), QColor(0xff, 0xc8, 0x57), QColor(0xa8, 0xa8, 0xb8),
                       QColor(0x7c, 0xc5, 0x76), QColor(0xf4, 0x9a, 0x6c), QColor(0xf7, 0xe3, 0xc1), QColor(0x9b, 0xc8, 0xff)};
const QColor kHills[] = {QColor(0x6b, 0xc0, 0x6b), QColor(0x9a, 0xd8, 0x6f), QColor(0x4f, 0xae, 0x9a), QColor(0xf0, 0xb8, 0x7a)};

// AnimalCount is the end mark: paint() casts a random number below it to Animal, so a new animal
// goes before it.
enum Animal { Rabbit, Bear, Cat, Frog, Chick, Panda, Owl, Pig, AnimalCount };

void star(QPainter& p, QPointF c, double r, const QColor& color)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart start at -90 degrees, which is straight up because y grows
        // downwards. Even corners lie at r and odd ones at 0.45 r, which gives five tips.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double rr = (i % 2) ? r * 0.45 : r;
        const QPointF pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
        // The first corner has to open the path; a lineTo there would draw an edge from the
        // origin.
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
}

void cloud(QPainter& p, QPointF c, double r)
{
    p.setPen(Qt::NoPen);
    // Slightly transparent, so the sky shines through and the white is denser where the three
    // ellipses overlap.
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(c, r, r * 0.7);
    p.drawEllipse(c + QPointF(r * 0.9, r * 0.15), r * 0.75, r * 0.55);
    p.drawEllipse(c + QPointF(-r * 0.9, r * 0.2), r * 0.65, r * 0.5);
}

// c is the centre of the head and r half its width; offsets are fractions of r. The ears are
// painted before the head, which covers their lower ends. Pen and brush are left as the last part
// set them, so whatever is drawn next must set its own.
void animal(QPainter& p, Animal kind, QPointF c, double r, const QColor& fur)
{
    // Very light fur gets a fixed brown for its lines, the rest a darker shade of itself: white
    // has lightness 255 and takes the brown, while the second fur colour has about 145 and is
    // darkened.
    const QColor dark = fur.lightness() > 200 ? QColor(0x55, 0x44, 0x44) : fur.darker(170);
    p.setPen(QPen(dark, r * 0.04));
    p.setBrush(fur);
    // ears or crest
    switch (kind) {
    case Rabbit:
        // s mirrors a part: -1 is the left side, 1 the right.
        for (int s : {-1, 1}) {
            p.save();
            // Moving the origin to the ear before rotating makes the ear turn about its own
            // centre; the sign of s tilts both ears outwards.
            p.translate(c + QPointF(s * r * 0.42, -r * 0.95));
            p.rotate(s * 12);
            p.drawEllipse(QPointF(0, 0), r * 0.22, r * 0.62);
            p.setBrush(QColor(0xff, 0xb6, 0xc8));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(0, r * 0.05), r * 0.11, r * 0.45);
            p.restore();
            p.setPen(QPen(dark, r * 0.04));
            p.setBrush(fur);
        }
        break;
    case Bear:
    case Pig:
        for (int s : {-1, 1})
            p.drawEllipse(c + QPointF(s * r * 0.72, -r * 0.72), r * 0.3, r * 0.3);
        break;
    case Panda:
        p.setBrush(QColor(0x33, 0x33, 0x33));
        for (int s : {-1, 1})
            p.drawEllipse(c + QPointF(s * r * 0.72, -r * 0.72), r * 0.3, r * 0.3);
        // The head is drawn with whatever brush is set after the switch, so the dark one for the
        // ears must not stay.
        p.setBrush(fur);
        break;
    case Cat:
    case Owl:
        for (int s : {-1, 1}) {
            QPolygonF ear;
            ear << c + QPointF(s * r * 0.85, -r * 0.3) << c + QPointF(s * r * 0.75, -r * 1.15) << c + QPointF(s * r * 0.2, -r * 0.8);
            p.drawPolygon(ear);
        }
        break;
    // These bumps carry the eyes: the eye loop below uses the same centres, 0.5 r to the side and
    // 0.8 r up, so both places must change together.
    case Frog:
        for (int s : {-1, 1})
            p.drawEllipse(c + QPointF(s * r * 0.5, -r * 0.8), r * 0.32, r * 0.32);
        break;
    case Chick: {
        QPainterPath tuft;
        tuft.moveTo(c + QPointF(0, -r * 0.95));
        tuft.cubicTo(c + QPointF(-r * 0.2, -r * 1.4), c + QPointF(r * 0.3, -r * 1.4), c + QPointF(r * 0.05, -r * 0.95));
        p.drawPath(tuft);
        break;
    }
    default:
        break;
    }
    // head
    p.drawEllipse(c, r, r * 0.92);
    // eyes
    const double ey = c.y() - r * 0.1;
    for (int s : {-1, 1}) {
        const QPointF e(c.x() + s * r * 0.36, ey);
        if (kind == Panda) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x33, 0x33, 0x33));
            p.drawEllipse(e, r * 0.22, r * 0.27);
        }
        // These two get a white eyeball beneath the pupil; the frog's sits up on its bumps, the
        // owl's at the usual place.
        if (kind == Owl || kind == Frog) {
            p.setPen(QPen(dark, r * 0.03));
            p.setBrush(Qt::white);
            p.drawEllipse(kind == Frog ? QPointF(e.x() * 0 + c.x() + s * r * 0.5, c.y() - r * 0.8) : e, r * 0.24, r * 0.24);
        }
        const QPointF pupil = kind == Frog ? QPointF(c.x() + s * r * 0.5, c.y() - r * 0.8) : e;
        p.setPen(Qt::NoPen);
        // The panda's colours are swapped, a white pupil with a dark glint, because a dark pupil
        // would vanish in the dark patch around the eye.
        p.setBrush(kind == Panda ? Qt::white : QColor(0x2b, 0x22, 0x22));
        p.drawEllipse(pupil, r * 0.11, r * 0.13);
        p.setBrush(kind == Panda ? QColor(0x2b, 0x22, 0x22) : Qt::white);
        p.drawEllipse(pupil + QPointF(r * 0.035, -r * 0.045), r * 0.04, r * 0.04);
    }
    // cheeks
    p.setBrush(QColor(0xff, 0x8f, 0xa3, 150));
    // The pen is still off from the eye loop, so the cheeks have no outline.
    for (int s : {-1, 1})
        p.drawEllipse(QPointF(c.x() + s * r * 0.6, c.y() + r * 0.22), r * 0.14, r * 0.09);
    // nose, beak or snout
    if (kind == Chick || kind == Owl) {
        QPolygonF beak;
        beak << c + QPointF(-r * 0.12, r * 0.08) << c + QPointF(r * 0.12, r * 0.08) << c + QPointF(0, r * 0.3);
        p.setBrush(QColor(0xff, 0x9a, 0x2e));
        p.drawPolygon(beak);
        // Animals with a beak stop here and get neither nose nor smile.
        return;
    }
    if (kind == Pig) {
        p.setBrush(fur.darker(115));
        p.setPen(QPen(dark, r * 0.03));
        p.drawEllipse(QPointF(c.x(), c.y() + r * 0.2), r * 0.24, r * 0.16);
        p.setBrush(dark);
        for (int s : {-1, 1})
            p.drawEllipse(QPointF(c.x() + s * r * 0.08, c.y() + r * 0.2), r * 0.04, r * 0.06);
    } else {
        p.setBrush(dark);
        p.drawEllipse(QPointF(c.x(), c.y() + r * 0.12), r * 0.08, r * 0.06);
    }
    // smile
    p.setPen(QPen(dark, r * 0.05, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(c.x() - r * 0.22, c.y() + r * 0.1, r * 0.44, r * 0.32);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. From 200 to 340
    // degrees is the bottom of the ellipse, hence a smile.
    p.drawArc(mouth, 200 * 16, 140 * 16);
}

// Draws the text as a path, so that it can have a thick outline, centred in the box.
void title(QPainter& p, const QString& text, const QRectF& box, const QColor& colour)
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setBold(true);
    // Starts at 60 % of the box height and goes down in steps of 2 while the text is too wide. A
    // box 100 high starts at 60 pixels. At 12 the shrinking stops, and a longer text runs over
    // both sides.
    font.setPixelSize(int(box.height() * 0.6));
    // shrink until it fits the box
    while (font.pixelSize() > 12 && QFontMetricsF(font).horizontalAdvance(text) > box.width())
        font.setPixelSize(font.pixelSize() - 2);
    const QFontMetricsF fm(font);
    // addText() wants the baseline, not the top. With an ascent of 50 and a descent of 14 the
    // baseline lies 18 below the centre, and the text reaches 32 above and 32 below it.
    const QPointF at(box.center().x() - fm.horizontalAdvance(text) / 2, box.center().y() + (fm.ascent() - fm.descent()) / 2);
    QPainterPath path;
    path.addText(at, font, text);
    // The white stroke goes first: the fill drawn after it hides its inner half and keeps the
    // strokes of the letters at full width.
    p.setPen(QPen(Qt::white, font.pixelSize() * 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

} // namespace

// The proportions given here also steer paint(): more than twice as wide as high adds clouds, more
// than 2.2 times adds a second animal, and only pictures wider than high can carry a title.
QSize CoverPainter::sizeOf(const QString& kind)
{
    if (kind == QLatin1String("story") || kind == QLatin1String("topic") || kind == QLatin1String("toplist")
        || kind == QLatin1String("author") || kind == QLatin1String("scene") || kind == QLatin1String("subcat"))
        return QSize(300, 300);
    if (kind == QLatin1String("cat"))
        return QSize(792, 228);
    if (kind == QLatin1String("bigcat"))
        return QSize(792, 478);
    if (kind == QLatin1String("catbanner"))
        return QSize(1640, 248);
    if (kind == QLatin1String("scenebg"))
        return QSize(1640, 348);
    if (kind == QLatin1String("banner"))
        return QSize(1056, 518);
    if (kind == QLatin1String("launch"))
        return QSize(1024, 768);
    // The invalid size makes paint() return a null image and png() empty bytes.
    return QSize();
}

QImage CoverPainter::paint(const QString& kind, const QString& id, const QString& text)
{
    const QSize size = sizeOf(kind);
    if (!size.isValid())
        return QImage();
    // The same kind and id start the same sequence, so a repeated call draws the same scene. The
    // text is not part of the seed and changes only the lettering.
    QRandomGenerator rnd(qHash(kind + QLatin1Char('/') + id, 7));
    const int w = size.width(), h = size.height();
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);

    const int sky = rnd.bounded(int(std::size(kSkies)));
    const bool night = sky == 5;
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, kSkies[sky][0]);
    g.setColorAt(1, kSkies[sky][1]);
    // A new QImage has undefined pixels; this fill over the whole picture is what initialises
    // them.
    p.fillRect(img.rect(), g);

    const double unit = std::min(w, h);
    // sun or moon
    const QPointF sunAt(w * (0.12 + 0.76 * rnd.generateDouble()), h * 0.2);
    // The crescent is a pale disc with a second one, in the sky's top colour, laid over it a
    // little to the right and up.
    if (night) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf3, 0xb0));
        p.drawEllipse(sunAt, unit * 0.1, unit * 0.1);
        p.setBrush(kSkies[sky][0]);
        p.drawEllipse(sunAt + QPointF(unit * 0.05, -unit * 0.03), unit * 0.09, unit * 0.09);
        for (int i = 0; i < 12; ++i)
            star(p, QPointF(rnd.bounded(w), rnd.bounded(h / 2)), unit * (0.015 + 0.02 * rnd.generateDouble()), QColor(0xff, 0xf6, 0xc2));
    } else {
        QRadialGradient sun(sunAt, unit * 0.16);
        sun.setColorAt(0, QColor(0xff, 0xf0, 0x80));
        sun.setColorAt(0.6, QColor(0xff, 0xd5, 0x4a));
        // The same colour with no opacity, so the glow fades out instead of ending in an edge.
        sun.setColorAt(1, QColor(0xff, 0xd5, 0x4a, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sun);
        p.drawEllipse(sunAt, unit * 0.16, unit * 0.16);
        // One to three clouds, and two more on wide pictures: 300 by 300 gets 1 to 3, 1056 by 518
        // gets 3 to 5.
        const int clouds = 1 + rnd.bounded(3) + (w > 2 * h ? 2 : 0);
        for (int i = 0; i < clouds; ++i)
            cloud(p, QPointF(rnd.bounded(w), h * (0.12 + 0.25 * rnd.generateDouble())), unit * (0.06 + 0.05 * rnd.generateDouble()));
    }
    // rolling hills
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hill;
        // Layer 0 is the far hill, higher up and in a lighter shade; layer 1 is drawn over its
        // lower part.
        const double base = h * (layer ? 0.8 : 0.7);
        hill.moveTo(0, h);
        hill.lineTo(0, base);
        const int waves = 2 + rnd.bounded(3);
        for (int i = 0; i < waves; ++i) {
            const double x0 = w * double(i) / waves, x1 = w * double(i + 1) / waves;
            // A quadratic curve rises only half-way to its control point, which lies 6 to 16 % of
            // the height above the base, so the tops stand 3 to 8 % above it.
            hill.quadTo((x0 + x1) / 2, base - h * (0.06 + 0.1 * rnd.generateDouble()), x1, base);
        }
        hill.lineTo(w, h);
        hill.closeSubpath();
        QColor c = kHills[rnd.bounded(int(std::size(kHills)))];
        p.setPen(Qt::NoPen);
        p.setBrush(layer ? c : c.lighter(120));
        p.drawPath(hill);
    }
    // flowers or bubbles in the grass
    for (int i = 0; i < 6; ++i) {
        // The range from 0.82 to 0.97 of the height stays below the front hill's base at 0.8, so
        // the flowers always stand on grass.
        const QPointF at(rnd.bounded(w), h * (0.82 + 0.15 * rnd.generateDouble()));
        const QColor petal = QColor::fromHsv(rnd.bounded(360), 120, 255);
        p.setBrush(petal);
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * M_PI / 5;
            p.drawEllipse(at + QPointF(std::cos(a), std::sin(a)) * unit * 0.018, unit * 0.014, unit * 0.014);
        }
        p.setBrush(QColor(0xff, 0xe0, 0x4d));
        p.drawEllipse(at, unit * 0.012, unit * 0.012);
    }
    // the animal, or two of them on wide pictures
    const int animals = w > 2.2 * h ? 2 : 1;
    // At 792 by 228 the limit is 501.6, so there are two animals; at 1056 by 518 it is 1139.6, so
    // there is one.
    for (int i = 0; i < animals; ++i) {
        const double r = unit * (animals == 1 ? 0.26 : 0.3);
        // The places leave room for the title. At 792 by 228 the two heads cover 130 to 266 and
        // 526 to 662, and the title box runs from 269 to 523. A single animal moves left on a wide
        // picture and stands in the middle of a square one.
        const double x = animals == 1 ? (w > h ? w * 0.3 : w * 0.5) : w * (0.25 + 0.5 * i);
        animal(p, Animal(rnd.bounded(int(AnimalCount))), QPointF(x, h * 0.58), r, kFur[rnd.bounded(int(std::size(kFur)))]);
    }
    // a few stars of colour
    for (int i = 0; i < 3; ++i)
        star(p, QPointF(w * (0.6 + 0.35 * rnd.generateDouble()), h * (0.35 + 0.3 * rnd.generateDouble())),
             unit * 0.04, QColor::fromHsv(rnd.bounded(360), 160, 255, 230));
    // The cast gives null both without an application object and with a plain QCoreApplication, so
    // one test covers both.
    if (!text.isEmpty() && w > h && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QColor ink = QColor::fromHsv(rnd.bounded(360), 200, 170);
        if (animals == 2)  // wide banners: the title over the middle
            title(p, text, QRectF(w * 0.34, h * 0.22, w * 0.32, h * 0.42), ink);
        else if (kind == QLatin1String("launch"))
            title(p, text, QRectF(w * 0.1, h * 0.04, w * 0.8, h * 0.16), ink);
        else
            title(p, text, QRectF(w * 0.5, h * 0.2, w * 0.46, h * 0.4), ink);
    }
    // The painter would otherwise still be active on the image while the return value is made.
    p.end();
    return img;
}

QByteArray CoverPainter::png(const QString& kind, const QString& id, const QString& title)
{
    const QImage img = paint(kind, id, title);
    if (img.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}
