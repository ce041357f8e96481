/*
 * Checks the play panel's widgets without a running player: where the controls sit at two panel
 * sizes, which pixels the background and the progress bar really paint, and which items a command
 * line yields. Layout is compared in the panel's own coordinates, with the overflow above its top
 * edge taken off, so parts that stick out have a negative y. The drawing tests render into images
 * and sample single pixels.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIImage.h"
#include "player/DDPlayerProgressView.h"
#include "player/PlayCommandLine.h"
#include "player/SongPlayPanelView.h"

namespace {
// A frame in the panel's own terms (its top edge at 0).
QRect panelFrame(const QWidget* w) { return w->geometry().translated(0, -int(SongPlayPanelView::kOverflowTop)); }
}  // namespace

TEST(SongPlayPanelView, ControlsSitWhereThePanelPutsThem) {
  SongPlayPanelView panel(QRectF(0, 0, 1024, 85));
  const std::pair<QWidget*, QRect> frames[] = {
      {panel.background, QRect(0, -20, 1024, 105)}, {panel.songIconBtn, QRect(43, -15, 94, 94)},
      {panel.lyric, QRect(110, -21, 22, 27)},       {panel.prevButton, QRect(172, 22, 40, 40)},
      {panel.playButton, QRect(226, 11, 63, 63)},   {panel.nextButton, QRect(303, 22, 40, 40)},
      {panel.trackView, QRect(380, 50, 303, 8)},    {panel.songName, QRect(378, 20, 200, 30)},
      {panel.playingTime, QRect(578, 30, 100, 20)}, {panel.timeQuantityButton, QRect(720, 31, 80, 23)},
      {panel.playListButton, QRect(953, 23, 40, 40)}, {panel.volumeButton, QRect(893, 23, 40, 40)},
      {panel.timeModeButton, QRect(833, 23, 40, 40)},  // 22.5 rounded
  };
  for (const auto& [w, expected] : frames) EXPECT_EQ(panelFrame(w), expected) << w->metaObject()->className();
  // The slider's track: (378, 50, 307, 8), room for the thumb around it.
  const QRect slider = panelFrame(panel.progressView);
  // The slider's height is left unchecked; only its left edge, width and vertical middle must
  // match the track.
  EXPECT_EQ(slider.x(), 378);
  EXPECT_EQ(slider.width(), 307);
  // QRect's centre rounds down for an even height: a track from 50 with height 8 covers rows 50 to
  // 57, whose centre is 53.
  EXPECT_EQ(slider.center().y(), 50 + 4 - 1);
  EXPECT_EQ(panel.songName->text(), "BrevinWenlo");
  EXPECT_EQ(panel.playingTime->text(), "00:00");
  EXPECT_TRUE(panel.lyric->isHidden());
  EXPECT_FLOAT_EQ(panel.progressView->value(), 0);
  // The hidden buttons belong to no view.
  EXPECT_EQ(panel.downButton->parentWidget(), nullptr);
  EXPECT_EQ(panel.favButton->parentWidget(), nullptr);
  EXPECT_EQ(panel.inforButton->parentWidget(), nullptr);

  // Another size moves only the right-hand buttons and the background.
  SongPlayPanelView wide(QRectF(0, 0, 1200, 100));
  // The button keeps its distance from the right edge, 1024 - 953 = 1200 - 1129 = 71, and is
  // centred vertically: (100 - 40) / 2 = 30.
  EXPECT_EQ(panelFrame(wide.playListButton), QRect(1129, 30, 40, 40));
  EXPECT_EQ(panelFrame(wide.prevButton), QRect(172, 22, 40, 40));
  // The background is 20 taller than the panel, which is the part above its top edge.
  EXPECT_EQ(panelFrame(wide.background), QRect(0, -20, 1200, 120));
}

// The panel's background is drawn at the pixels it takes, not kept larger
// and scaled down, and shows the catalogue's picture.
TEST(SongPlayPanelView, TheBackgroundIsDrawnAtThePixelsItTakes) {
  SongPlayPanelView panel(QRectF(0, 0, 1024, 85));
  ImageView* background = panel.background;
  const qreal scale = background->devicePixelRatioF();
  // Painted on a clear picture, so that its see-through parts show as such.
  QImage shown((QSizeF(background->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  // With the ratio set, render() works in widget units and still fills every device pixel.
  shown.setDevicePixelRatio(scale);
  shown.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the
  // see-through parts and change the sampled colours.
  background->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_EQ(background->image().size(), shown.size());
  // Both pictures are brought to one format, so premultiplied rounding can't make equal pixels
  // differ.
  const QImage picture = UIImage::named(QStringLiteral("footVC_BG"), background->size(), scale)
                             .toImage()
                             .convertToFormat(shown.format());
  // Sizes must agree before pixels are read, or a sample could fall outside one of the pictures.
  ASSERT_EQ(shown.size(), picture.size());
  for (const QPoint at : {QPoint(5, 5), QPoint(300, 60), QPoint(1000, 100)}) {
    // Sample points are in widget units; at a scale of 2, (300, 60) reads pixel (600, 120).
    const QPoint px = (QPointF(at) * scale).toPoint();
    EXPECT_EQ(shown.pixel(px), picture.pixel(px)) << at.x() << "," << at.y();
  }
}

TEST(DDPlayerProgressView, DrawsTwoPillsFromTheLeft) {
  DDPlayerProgressView bar(QRectF(0, 0, 303, 8));
  const QColor download(232, 236, 239), progress(212, 220, 220);
  bar.setDownloadTintColor(download);
  bar.setProgressTintColor(progress);
  // Row 4 is the middle of the 8 high bar, where the rounded ends cut in least.
  auto colourAt = [&](float value, int x) {
    bar.setProgress(value);
    return bar.grab().toImage().pixelColor(x, 4);
  };
  EXPECT_EQ(colourAt(0, 150), download);
  // Half of 303 is about 151, so x = 70 lies inside the progress pill and x = 230 beyond it, where
  // the download colour shows.
  EXPECT_EQ(colourAt(0.5f, 70), progress);
  EXPECT_EQ(colourAt(0.5f, 230), download);
  EXPECT_EQ(colourAt(1, 290), progress);
  // Values above 1 are held at 1.
  bar.setProgress(1.7f);
  EXPECT_FLOAT_EQ(bar.progress(), 1.0f);
  // The pill's ends are half circles of radius h / 2.
  const QPainterPath pill = DDPlayerProgressView::pillPath(100, 8);
  EXPECT_TRUE(pill.contains(QPointF(50, 4)));
  EXPECT_TRUE(pill.contains(QPointF(99, 4)));
  // The right end's circle has its centre at (96, 4) and radius 4. This corner point is 3.5 away
  // both ways, about 4.95, so outside; (99, 4) is only 3 away.
  EXPECT_FALSE(pill.contains(QPointF(99.5, 0.5)));
  EXPECT_FALSE(pill.contains(QPointF(0.5, 7.5)));
}

// Items run from --play to the next option, so neither the --api address before it nor --other
// after it becomes one.
TEST(PlayCommandLine, ItemsAfterThePlayOption) {
  const QList<AudioPtr> items = PlayCommandLine::itemsFromArguments(
      {"wenlo", "--api", "http://127.0.0.1:8620/api.php", "--play", "http://127.0.0.1:8620/audio/12.mp3",
       "http://127.0.0.1:8620/audio/13.mp3", "--other"});
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->url, "http://127.0.0.1:8620/audio/12.mp3");
  // The name is the address's last part without its extension.
  EXPECT_EQ(items[0]->name, "12");
  // Separate ids keep two items of one command line apart.
  EXPECT_NE(items[0]->songId, items[1]->songId);
  EXPECT_TRUE(PlayCommandLine::itemsFromArguments({"wenlo"}).isEmpty());
}
