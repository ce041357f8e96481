#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <functional>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "platform/ui/UIFont.h"

namespace {
const char* kTrueType = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

QImage drawn(const std::function<void(QPainter&)>& draw) {
  QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  draw(p);
  return image;
}

int inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0;
  return n;
}
}  // namespace

// The icon package installs one font as TrueType, WOFF and WOFF2 files under
// one family name; icons are drawn from the face the app registered from the
// TrueType file (never a compressed copy the database might prefer), and they
// look exactly as that file draws them.
TEST(IconFont, IconsAreDrawnFromTheRegisteredTrueTypeFace) {
  const QString family = UIFont::iconFamily();
  ASSERT_FALSE(family.isEmpty());
  QFont font(family);
  font.setPixelSize(48);
  EXPECT_EQ(QFontInfo(font).family(), family);
  // The face that draws icons holds the TrueType file's own outline tables
  // (a face decoded from WOFF2 has them rebuilt), under the app's name.
  const QRawFont drawing = QRawFont::fromFont(font);
  QRawFont file(QString::fromLatin1(kTrueType), 48);
  ASSERT_TRUE(file.isValid());
  for (const char* table : {"glyf", "loca", "head"})
    EXPECT_TRUE(drawing.fontTable(table) == file.fontTable(table)) << "table " << table << " differs";
  QByteArray ownBigEndian;
  for (QChar c : family) ownBigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
  EXPECT_TRUE(drawing.fontTable("name").contains(ownBigEndian));

  const QChar home(0xe88a);
  const QImage byFamily = drawn([&](QPainter& p) {
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, 96, 96), Qt::AlignCenter, QString(home));
  });
  ASSERT_GT(inked(byFamily), 200);
  // The same glyph straight from the package's TrueType file, at the same place.
  const QList<quint32> glyphs = file.glyphIndexesForString(QString(home));
  ASSERT_EQ(glyphs.size(), 1);
  const QRectF box = QFontMetricsF(font).boundingRect(QRectF(0, 0, 96, 96), Qt::AlignCenter, QString(home));
  QGlyphRun run;
  run.setRawFont(file);
  run.setGlyphIndexes(glyphs);
  run.setPositions({QPointF(0, 0)});
  const QImage byFile = drawn([&](QPainter& p) {
    p.setPen(Qt::black);
    p.drawGlyphRun(QPointF(box.left(), box.top() + QFontMetricsF(font).ascent()), run);
  });
  EXPECT_EQ(byFamily, byFile);
}
