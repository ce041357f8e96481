#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QTimer>
#include <optional>

#include "TestHome.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace {
class Items : public CarouselDataSource, public CarouselDelegate {
 public:
  qint64 count = 3;
  QList<qint64> selected;
  int changes = 0;
  qint64 numberOfItemsInCarousel(Carousel*) override { return count; }
  QWidget* viewForItemAtIndex(Carousel*, qint64, QWidget* reuse) override {
    return reuse ? reuse : new View(QRectF(0, 0, 528, 259));
  }
  void carouselDidSelectItemAtIndex(Carousel*, qint64 i) override { selected << i; }
  void carouselCurrentItemIndexDidChange(Carousel*) override { ++changes; }
};
}  // namespace

TEST(Carousel, WrapsAroundPagesByWholeItemsAndTapsSelectWithoutScrolling) {
  Items items;
  Carousel carousel(QRectF(0, 0, 1024, 297));
  carousel.setType(Carousel::Type::CoverFlow);
  carousel.setItemWidth(528);
  carousel.setSpacing(0.7);
  carousel.setWrapEnabled(true);
  carousel.setDataSource(&items);
  carousel.setDelegate(&items);
  carousel.reloadData();
  carousel.show();
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  // After the last comes the first; the way round is the short one.
  carousel.scrollToItemAtIndex(2, false);
  EXPECT_EQ(carousel.currentItemIndex(), 2);
  carousel.scrollToItemAtIndex(3, true);
  ASSERT_TRUE(waitUntil([&] { return !carousel.isScrolling(); }, 2000));
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  EXPECT_EQ(items.changes, 2);
  // The item in the middle is the one a tap in the middle selects.
  EXPECT_EQ(carousel.indexOfItemAtPoint(QPointF(512, 148)), 0);
  QTest::mouseClick(&carousel, Qt::LeftButton, {}, QPoint(512, 148));
  EXPECT_EQ(items.selected, QList<qint64>{0});
  EXPECT_EQ(carousel.currentItemIndex(), 0);
  // A swipe to the left moves on by one item.
  QTest::mousePress(&carousel, Qt::LeftButton, {}, QPoint(600, 148));
  for (int x = 590; x >= 420; x -= 10) QTest::mouseMove(&carousel, QPoint(x, 148));
  QTest::mouseRelease(&carousel, Qt::LeftButton, {}, QPoint(420, 148));
  ASSERT_TRUE(waitUntil([&] { return !carousel.isScrolling(); }, 2000));
  EXPECT_EQ(carousel.currentItemIndex(), 1);
  EXPECT_EQ(items.selected.size(), 1);
}

namespace {
// Counts the paints a widget gets: the carousel's pictures of its items are
// taken by painting the item views.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  QSet<QObject*> painted;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      painted.insert(o);
    }
    return false;
  }
};

// Items that each show one plain colour in an image view (the first red).
class PictureItems : public CarouselDataSource {
 public:
  qint64 count = 3;
  QList<ImageView*> images;
  PaintCounter counter;
  qint64 numberOfItemsInCarousel(Carousel*) override { return count; }
  QWidget* viewForItemAtIndex(Carousel*, qint64 index, QWidget* reuse) override {
    if (reuse) return reuse;
    auto* item = new View(QRectF(0, 0, 528, 259));
    auto* image = new ImageView(QRectF(0, 0, 528, 259), item);
    image->setImage(solid(index == 0 ? QColor(Qt::red) : QColor::fromHsv(int(index) * 50, 200, 200)));
    image->installEventFilter(&counter);
    images << image;
    return item;
  }
  static QPixmap solid(const QColor& c) {
    QPixmap pm(528, 259);
    pm.fill(c);
    return pm;
  }
  // The items whose views were painted (their pictures taken) so far.
  QSet<qint64> drawn() const {
    QSet<qint64> out;
    for (qsizetype i = 0; i < images.size(); ++i)
      if (counter.painted.contains(images[i])) out.insert(i);
    return out;
  }
};

struct ShownCarousel {
  QWidget window;
  Carousel* carousel = new Carousel(QRectF(0, 0, 1024, 297), &window);
  explicit ShownCarousel(PictureItems* items) {
    window.resize(1024, 297);
    carousel->setType(Carousel::Type::CoverFlow);
    carousel->setItemWidth(528);
    carousel->setSpacing(0.7);
    carousel->setWrapEnabled(true);
    carousel->setDataSource(items);
    carousel->reloadData();
    window.show();
  }
  QColor middle() const { return carousel->grab().toImage().pixelColor(512, 148); }
};

// The items a person sees on the carousel: those found at some point of it.
QSet<qint64> itemsSeenOn(const Carousel* carousel) {
  QSet<qint64> out;
  for (int y = 0; y < carousel->height(); y += 4)
    for (int x = 0; x < carousel->width(); x += 4)
      if (const qint64 i = carousel->indexOfItemAtPoint(QPointF(x, y)); i >= 0) out.insert(i);
  return out;
}

// Once the first frame of a widget is out: what was drawn for it by then,
// and the frame as the screen got it.
struct FirstFrame : QObject {
  QWidget* painted = nullptr;
  std::function<QSet<qint64>()> drawnNow;
  bool seen = false;
  std::optional<QSet<qint64>> drawn;
  QImage frame;
  FirstFrame(QWidget* w, std::function<QSet<qint64>()> drawnNow) : painted(w), drawnNow(std::move(drawnNow)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == painted && e->type() == QEvent::Paint && !seen) {
      seen = true;
      QTimer::singleShot(0, this, [this] {
        drawn = drawnNow();
        QWidget* top = painted->window();
        const QRect area(painted->mapTo(top, QPoint(0, 0)), painted->size());
        frame = top->screen()->grabWindow(top->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
      });
    }
    return false;
  }
};
}  // namespace

TEST(Carousel, AtRestTakesNoPicturesAndShowsANewPictureAtOnce) {
  PictureItems items;
  ShownCarousel shown(&items);
  ASSERT_TRUE(waitUntil([&] { return shown.middle() == QColor(Qt::red); }));
  // Nothing changes: the items are not painted again, however long it rests.
  items.counter.paints = 0;
  QTest::qWait(1000);
  EXPECT_EQ(items.counter.paints, 0);
  // A picture that arrives is taken once and shown.
  items.images[0]->setImage(PictureItems::solid(Qt::blue));
  ASSERT_TRUE(waitUntil([&] { return shown.middle() == QColor(Qt::blue); }));
  EXPECT_GE(items.counter.paints, 1);
  EXPECT_LE(items.counter.paints, 2);
}

// The first frame of a shown carousel waits only for the pictures of the
// items it shows, and shows each of them; the other items around the current
// one are drawn after it, ready for a slide, and nothing is drawn at rest.
TEST(Carousel, TheFirstFrameDrawsOnlyTheItemsItShowsAndTheOthersFollowIt) {
  PictureItems items;
  items.count = 5;
  QWidget window;
  window.resize(1024, 297);
  auto* carousel = new Carousel(QRectF(0, 0, 1024, 297), &window);
  carousel->setType(Carousel::Type::CoverFlow);
  carousel->setItemWidth(528);
  carousel->setSpacing(0.7);
  carousel->setWrapEnabled(true);
  carousel->setDataSource(&items);
  carousel->reloadData();
  FirstFrame first(carousel, [&] { return items.drawn(); });
  window.show();
  ASSERT_TRUE(waitUntil([&] { return first.drawn.has_value(); }));
  const QSet<qint64> seen = itemsSeenOn(carousel);
  // The middle one and its two neighbours; the next ones lie beyond the edges.
  ASSERT_EQ(seen, (QSet<qint64>{4, 0, 1}));
  EXPECT_EQ(*first.drawn, seen);
  ASSERT_TRUE(waitUntil([&] { return items.drawn().size() == 5; }));
  // The first frame showed every item it shows, as the carousel at rest
  // draws them.
  ASSERT_FALSE(first.frame.isNull());
  EXPECT_EQ(first.frame,
            window.grab().toImage().copy(carousel->geometry()).convertToFormat(QImage::Format_RGB32));
  // A slide then draws no item: all it shows is there.
  items.counter.paints = 0;
  carousel->scrollToItemAtIndex(1, true);
  ASSERT_TRUE(waitUntil([&] { return !carousel->isScrolling(); }, 3000));
  EXPECT_EQ(items.counter.paints, 0);
  QTest::qWait(300);
  EXPECT_EQ(items.counter.paints, 0);
}

// A picture that arrives for an item beyond the edges is taken without a
// frame of the carousel (nothing on it changed) and shows once the item
// slides in.
TEST(Carousel, APictureOfAnItemOutOfSightIsTakenWithoutAFrame) {
  PictureItems items;
  items.count = 5;
  ShownCarousel shown(&items);
  ASSERT_TRUE(waitUntil([&] { return items.drawn().size() == 5; }));
  ASSERT_FALSE(itemsSeenOn(shown.carousel).contains(2));
  PaintCounter frames;
  shown.carousel->installEventFilter(&frames);
  items.counter.painted.clear();
  items.images[2]->setImage(PictureItems::solid(Qt::blue));
  ASSERT_TRUE(waitUntil([&] { return items.drawn().contains(2); }));
  QTest::qWait(100);
  EXPECT_EQ(frames.paints, 0);
  EXPECT_EQ(items.drawn(), QSet<qint64>{2});
  // Item 2 becomes the right-hand neighbour.
  shown.carousel->scrollToItemAtIndex(1, true);
  ASSERT_TRUE(waitUntil([&] { return !shown.carousel->isScrolling(); }, 3000));
  ASSERT_EQ(shown.carousel->indexOfItemAtPoint(QPointF(960, 148)), 2);
  EXPECT_EQ(shown.window.grab().toImage().pixelColor(960, 148), QColor(Qt::blue));
}

TEST(Carousel, HiddenDoesNoWorkAndCatchesUpWhenShownAgain) {
  PictureItems items;
  ShownCarousel shown(&items);
  ASSERT_TRUE(waitUntil([&] { return shown.middle() == QColor(Qt::red); }));
  shown.window.hide();
  items.counter.paints = 0;
  items.images[0]->setImage(PictureItems::solid(Qt::blue));
  // Moving on out of sight is a step, not an animation.
  shown.carousel->scrollToItemAtIndex(1, true);
  EXPECT_FALSE(shown.carousel->isScrolling());
  EXPECT_EQ(shown.carousel->currentItemIndex(), 1);
  shown.carousel->scrollToItemAtIndex(0, true);
  QTest::qWait(400);
  EXPECT_EQ(items.counter.paints, 0);
  shown.window.show();
  ASSERT_TRUE(waitUntil([&] { return shown.middle() == QColor(Qt::blue); }));
}

TEST(Carousel, ASlideDrawsAtMost25FramesASecondAndOnceMoreAtRest) {
  PictureItems items;
  ShownCarousel shown(&items);
  ASSERT_TRUE(waitUntil([&] { return shown.middle() == QColor(Qt::red); }));
  PaintCounter frames;
  shown.carousel->installEventFilter(&frames);
  for (qint64 next : {1, 2, 0}) {
    frames.paints = 0;
    shown.carousel->scrollToItemAtIndex(next, true);
    ASSERT_TRUE(shown.carousel->isScrolling());
    ASSERT_TRUE(waitUntil([&] { return !shown.carousel->isScrolling(); }, 3000));
    ASSERT_TRUE(waitUntil([&] { return frames.paints > 0; }));
    QCoreApplication::processEvents();
    // A third of a second at 25 frames a second, and the picture at rest:
    // however fast the machine, no more.
    EXPECT_LE(frames.paints, 350 / 40 + 3) << "slide to " << next;
    EXPECT_EQ(shown.carousel->currentItemIndex(), next);
  }
  // Then nothing, however long it rests.
  frames.paints = 0;
  QTest::qWait(500);
  EXPECT_EQ(frames.paints, 0);
}

TEST(ImageView, FrameAnimationRestsWhileHidden) {
  QWidget parent;
  auto* view = new ImageView(QRectF(0, 0, 20, 20), &parent);
  view->setAnimationImages({PictureItems::solid(Qt::red), PictureItems::solid(Qt::blue)});
  view->setAnimationDuration(0.05);
  view->startAnimating();
  parent.show();
  const int first = view->currentFrame();
  ASSERT_TRUE(waitUntil([&] { return view->currentFrame() != first; }));
  parent.hide();
  EXPECT_TRUE(view->isAnimating());
  const int resting = view->currentFrame();
  QTest::qWait(300);
  EXPECT_EQ(view->currentFrame(), resting);
  parent.show();
  ASSERT_TRUE(waitUntil([&] { return view->currentFrame() != resting; }));
}
