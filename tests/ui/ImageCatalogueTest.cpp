#include <gtest/gtest.h>

#include <QImage>
#include <QJsonObject>

#include "platform/ui/UIImage.h"

TEST(UIImage, NamesResolveToTheirSizeAndUnknownNamesDrawAPlaceholderLoggedOnce) {
  const QPixmap play = UIImage::named("scene_play_nomal");
  EXPECT_EQ(play.deviceIndependentSize().toSize(), QSize(40, 40));
  // ".png" and "@2x" spellings reach the same picture.
  EXPECT_EQ(UIImage::named("scene_play_nomal.png").cacheKey(), play.cacheKey());
  // Sequences: frames within the count exist, beyond it not.
  EXPECT_TRUE(UIImage::exists("indicator_1"));
  EXPECT_TRUE(UIImage::exists("indicator_16"));
  EXPECT_FALSE(UIImage::exists("indicator_17"));
  EXPECT_TRUE(UIImage::exists("waitindicator_3"));
  EXPECT_NE(UIImage::named("indicator_1").toImage(), UIImage::named("indicator_5").toImage());

  const QPixmap missing = UIImage::named("no_such_picture_here");
  EXPECT_FALSE(missing.isNull());
  UIImage::named("no_such_picture_here");
  EXPECT_EQ(UIImage::unknownNames().count("no_such_picture_here"), 1);
  // The placeholder is visible: it has opaque pixels.
  const QImage img = missing.toImage();
  EXPECT_GT(qAlpha(img.pixel(img.width() / 2, 2)), 0);
}

TEST(UIImage, EveryCatalogueEntryDrawsSomething) {
  for (const QString& name : UIImage::catalogueNames()) {
    const QImage img = UIImage::named(name).toImage().convertToFormat(QImage::Format_ARGB32);
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; y += 2)
      for (int x = 0; x < img.width() && !drawn; x += 2) drawn = qAlpha(img.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << name.toStdString();
  }
  EXPECT_FALSE(UIImage::unknownNames().contains("songIcon_placeHolder"));
}
