// The detail popup fading in over the latest stories, opened by a tap on a
// row as a person opens it from the store front. The clock of the animations
// moves only when a test moves it, so that every frame of the fade can be
// looked at.
#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "CatalogFixture.h"
#include "app/HeadViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivDBUtil.h"

namespace {

// Qt's animations move by the time this clock is stepped, and only then.
class SteppedClock : public QAnimationDriver {
 public:
  void step(int ms) {
    now_ += ms;
    advanceAnimation();
  }
  qint64 elapsed() const override { return now_; }

 protected:
  void start() override {
    now_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 now_ = 0;
};

// Counts the paint events of every widget of a subtree.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Where some widgets were painted (window coordinates), since it was made.
class PaintedAreas : public QObject {
 public:
  explicit PaintedAreas(const QList<QWidget*>& widgets) {
    for (QWidget* w : widgets) w->installEventFilter(this);
  }
  QHash<QWidget*, QRegion> areas;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      auto* w = static_cast<QWidget*>(o);
      areas[w] += static_cast<QPaintEvent*>(e)->region().translated(w->mapTo(w->window(), QPoint(0, 0)));
    }
    return false;
  }
};

bool buttonShowsImage(Button* button, const QString& name) {
  return button && button->currentImage().toImage() == UIImage::named(name).toImage();
}

QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// The largest difference of a colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q))});
    }
  return worst;
}

class PopupFadeTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Animator::setSpeedFactor(2.0);
  }
  void TearDown() override {
    clock.uninstall();
    CatalogTest::TearDown();
  }

  // 最新故事 on the store front of the root screen; its list filled, covers
  // and all, and slid into place.
  SongListViewController* latestStories() {
    HeadViewController* head = rootScreen();
    if (!head) return nullptr;
    MoreStoriesViewController* store = head->moreStoriesViewController;
    if (!waitUntil([&] { return store && store->isViewLoaded() && store->view()->isVisible(); }, 10000)) return nullptr;
    auto* latest = store->view()->findChild<Button*>(QStringLiteral("latestBtn"));
    if (!latest) return nullptr;
    const QPoint at = latest->mapTo(window, latest->rect().center());
    if (!waitUntil([&] { return window->childAt(at) == latest; }, 10000)) return nullptr;
    tapWindowAt(at);
    SongListViewController* pane = nullptr;
    const bool filled = waitUntil(
        [&] {
          pane = qobject_cast<SongListViewController*>(store->psstackedVC->topViewController());
          return pane && !pane->isLoading && pane->songListArray.size() > 2 && coversLoaded(pane->view()) &&
                 Animator::runningCount() == 0;
        },
        15000);
    return filled ? pane : nullptr;
  }

  static bool coversLoaded(QWidget* root) {
    for (ImageView* iv : root->findChildren<ImageView*>()) {
      if (iv->imageURL().isEmpty() || !iv->isVisible()) continue;
      if (!iv->showsImageOfURL()) return false;
    }
    return true;
  }

  static bool overlayShows(QWidget* root) {
    for (ProgressHUD* hud : root->findChildren<ProgressHUD*>())
      if (hud->isVisible()) return true;
    return false;
  }

  // A tap on the texts of a row, away from its play button.
  SongInfoViewController* tapRow(SongListViewController* pane, int row) {
    TableViewCell* cell = pane->songListTable->cellForRowAtIndexPath(IndexPath::forRow(row));
    if (!cell) return nullptr;
    tapWindowAt(cell->mapTo(window, QPoint(400, cell->height() / 2)));
    return qobject_cast<SongInfoViewController*>(pane->presentedViewController());
  }

  // Lets the window paint what is pending, then answers what it shows there
  // (window coordinates), as the screen has it.
  QImage frame(const QRect& area) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap shown = window->screen()->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height());
    return rgb(shown.toImage());
  }

  // The box of the popup alone, drawn as it is now, in window coordinates.
  QImage boxAlone(SongInfoViewController* popup, const QRect& area) {
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRect inBox(popup->showView->mapFrom(window, area.topLeft()), area.size());
    popup->showView->render(&image, QPoint(), QRegion(inBox));
    return rgb(image);
  }

  // Steps the clock until done() holds.
  bool stepUntil(const std::function<bool()>& done) {
    return waitUntil([&] {
      clock.step(16);
      frame(QRect(0, 0, 1, 1));
      return done();
    }, 15000);
  }

  SteppedClock clock;
};

}  // namespace

// A closed story list lets go of its covers: only the loader's memory still
// held them, and the list opened again loads them anew.
TEST_F(PopupFadeTest, AClosedStoryListLetsGoOfItsCovers) {
  auto coverKeys = [](SongListViewController* pane) {
    QSet<qint64> keys;
    for (ImageView* iv : pane->view()->findChildren<ImageView*>())
      if (iv->showsImageOfURL()) keys << iv->image().cacheKey();
    return keys;
  };
  QPointer<SongListViewController> first = latestStories();
  ASSERT_NE(first, nullptr);
  const QSet<qint64> before = coverKeys(first);
  ASSERT_FALSE(before.isEmpty());
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil(
      [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
      },
      10000));
  QCoreApplication::processEvents();

  SongListViewController* again = latestStories();
  ASSERT_NE(again, nullptr);
  const QSet<qint64> after = coverKeys(again);
  EXPECT_FALSE(after.isEmpty());
  EXPECT_FALSE(after.intersects(before));
}

// The popup fades in from the first frame after the tap, with the row's name
// at once. A step of the fade blends the picture it has and paints none of
// the popup's views; a tap during the fade reaches the popup's buttons, and
// what the tap changes shows in the very next frame; at its end the popup is
// drawn as it is, and answers taps.
TEST_F(PopupFadeTest, ThePopupFadesInAsOnePictureThatFollowsWhatItShows) {
  SongListViewController* pane = latestStories();
  ASSERT_NE(pane, nullptr);
  clock.install();
  const SongPtr story = pane->songListArray.at(1);
  SongInfoViewController* popup = tapRow(pane, 1);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->isViewLoaded());
  QWidget* backdrop = popup->view();

  // The first step of the fade is taken with the tap.
  EXPECT_GT(View::alphaOf(backdrop), 0.0);
  EXPECT_LT(View::alphaOf(backdrop), 1.0);
  EXPECT_EQ(popup->nameLabel->text(), story->name);

  // The server's answer and the cover arrive while the fade waits; then the
  // loading overlay fades out.
  ASSERT_TRUE(waitUntil(
      [&] { return !ProgressHUD::HUDForView(popup->showView) && coversLoaded(popup->showView); }, 15000));
  ASSERT_TRUE(stepUntil([&] { return !overlayShows(popup->showView); }));
  ASSERT_TRUE(Animator::isAnimating(backdrop));

  // Steps without a change: the same picture, blended more strongly.
  Button* fav = popup->favButton;
  ASSERT_NE(fav, nullptr);
  ASSERT_TRUE(buttonShowsImage(fav, QStringLiteral("scene_unFav")));
  const QRect favArea(fav->mapTo(window, QPoint(0, 0)), fav->size());
  frame(favArea);
  PaintCounter counter(popup->showView);
  qreal alpha = View::alphaOf(backdrop);
  for (int i = 0; i < 3; ++i) {
    clock.step(16);
    frame(favArea);
    EXPECT_GT(View::alphaOf(backdrop), alpha);
    alpha = View::alphaOf(backdrop);
  }
  ASSERT_LT(alpha, 1.0);
  EXPECT_EQ(counter.paints, 0);

  // A tap on the favourite button during the fade: the story is kept and the
  // button's new picture shows in the next frame, blended as the rest.
  const QImage shownBefore = frame(favArea);
  const QImage boxBefore = boxAlone(popup, favArea);
  tapWindowAt(favArea.center());
  EXPECT_TRUE(QivDBUtil::isSong(story->sid, -4));
  EXPECT_TRUE(buttonShowsImage(fav, QStringLiteral("scene_fav")));
  const QImage shownAfter = frame(favArea);
  const QImage boxAfter = boxAlone(popup, favArea);
  EXPECT_GT(counter.paints, 0);
  EXPECT_EQ(View::alphaOf(backdrop), alpha);
  ASSERT_GT(largestDifference(boxBefore, boxAfter), 60);
  // What changed on the screen is what changed in the box, times the alpha.
  int worst = 0;
  for (int y = 0; y < favArea.height(); ++y)
    for (int x = 0; x < favArea.width(); ++x) {
      const QRgb sb = shownBefore.pixel(x, y), sa = shownAfter.pixel(x, y);
      const QRgb bb = boxBefore.pixel(x, y), ba = boxAfter.pixel(x, y);
      for (int shift : {16, 8, 0}) {
        auto channel = [shift](QRgb p) { return int((p >> shift) & 0xff); };
        const double expected = alpha * (channel(ba) - channel(bb));
        worst = std::max(worst, int(std::abs((channel(sa) - channel(sb)) - expected) + 0.5));
      }
    }
  EXPECT_LE(worst, 4);

  // The end of the fade: the popup itself is drawn, at full strength.
  ASSERT_TRUE(stepUntil([&] { return !Animator::isAnimating(backdrop) && View::alphaOf(backdrop) == 1.0; }));
  EXPECT_EQ(backdrop->graphicsEffect(), nullptr);
  EXPECT_TRUE(backdrop->isVisible());
  EXPECT_LE(largestDifference(frame(favArea), boxAlone(popup, favArea)), 1);
  // Once the notice of the first tap has gone, the button answers again.
  ASSERT_TRUE(stepUntil([&] { return !overlayShows(backdrop); }));
  tapWindowAt(favArea.center());
  EXPECT_FALSE(QivDBUtil::isSong(story->sid, -4));
  EXPECT_TRUE(buttonShowsImage(fav, QStringLiteral("scene_unFav")));
  EXPECT_LE(largestDifference(frame(favArea), boxAlone(popup, favArea)), 1);
}

// The list pane paints every pixel of its area: while the popup fades in over
// it, the dimming of the store front and the root screen's backgrounds are
// painted beside the pane only, not under it.
TEST_F(PopupFadeTest, WhatLiesUnderTheListIsNotPaintedWhileThePopupFadesIn) {
  SongListViewController* pane = latestStories();
  ASSERT_NE(pane, nullptr);
  QWidget* dimming = nullptr;
  for (QWidget* w : pane->view()->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (w->objectName() == QLatin1String("ShadowView") && w->isVisible()) dimming = w;
  ASSERT_NE(dimming, nullptr);
  QList<QWidget*> under{dimming};
  for (QWidget* a = pane->view()->parentWidget(); a && a != window; a = a->parentWidget()) under << a;
  // The pane's area: its rounded corner shows what lies under it.
  const QRegion paneArea =
      (pane->view()->mask() & pane->view()->rect()).translated(pane->view()->mapTo(window, QPoint(0, 0)));
  ASSERT_FALSE(paneArea.isEmpty());

  clock.install();
  SongInfoViewController* popup = tapRow(pane, 1);
  ASSERT_NE(popup, nullptr);
  frame(QRect(0, 0, 1, 1));
  PaintedAreas painted(under);
  const qreal alpha = View::alphaOf(popup->view());
  for (int i = 0; i < 3; ++i) {
    clock.step(16);
    frame(QRect(0, 0, 1, 1));
  }
  EXPECT_GT(View::alphaOf(popup->view()), alpha);
  // The dimming beside the pane is painted at each step...
  ASSERT_TRUE(painted.areas.contains(dimming));
  EXPECT_TRUE(painted.areas.value(dimming).contains(QPoint(100, 300)));
  // ...and nothing under the pane.
  for (auto it = painted.areas.cbegin(); it != painted.areas.cend(); ++it)
    EXPECT_TRUE((it.value() & paneArea).isEmpty()) << it.key()->objectName().toStdString();
}
