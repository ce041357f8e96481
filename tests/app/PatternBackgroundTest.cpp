// The root screen's repeated background pictures are kept at the pixels they
// take on the screen: a repaint (under the sliding banner, a few times a
// second) copies them instead of scaling the picture again.
#include <gtest/gtest.h>

#include <QBrush>
#include <QImage>
#include <QPalette>

#include "ShellFixture.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "platform/ui/Window.h"

namespace {
class PatternBackgroundTest : public ShellTest {};

TEST_F(PatternBackgroundTest, RootScreenPatternsAreKeptAtTheirOnScreenPixels) {
  AppDelegate* hub = appWithRootScreen();
  ASSERT_TRUE(hub->homeVC && hub->homeVC->bodyView && hub->headVC);
  for (QWidget* view : {static_cast<QWidget*>(hub->homeVC->bodyView.data()), hub->headVC->view()}) {
    SCOPED_TRACE(view->objectName().toStdString());
    EXPECT_TRUE(view->autoFillBackground());
    const QBrush brush = view->palette().brush(QPalette::Window);
    ASSERT_EQ(brush.style(), Qt::TexturePattern);
    EXPECT_FALSE(brush.texture().isNull());
    EXPECT_DOUBLE_EQ(brush.texture().devicePixelRatio(), Window::pixelScaleOf(view));
    // The pattern is what the view's own background shows.
    QImage shown(8, 8, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    view->render(&shown, QPoint(), QRegion(0, 0, 8, 8), QWidget::DrawWindowBackground);
    const QImage tile = brush.texture().toImage();
    EXPECT_EQ(shown.pixelColor(2, 2).rgb(), tile.pixelColor(qRound(2 * tile.devicePixelRatio()),
                                                            qRound(2 * tile.devicePixelRatio())).rgb());
  }
}
}  // namespace
