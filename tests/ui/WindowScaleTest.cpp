// The app's window scales its 1024 x 768 layout to fit as it is resized:
// aspect ratio kept, the layout centred, nothing of it cut off, presses
// landing where a view is drawn, pictures drawn at the window's pixels.
#include <gtest/gtest.h>

#include <memory>

#include <QMouseEvent>
#include <QPainter>
#include <QFile>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "PictureDrawWatch.h"
#include "TestHome.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// A coloured view that notes where presses reach it.
class Probe : public View {
 public:
  Probe(const QRectF& frame, const QColor& colour, QWidget* parent) : View(frame, parent) {
    setBackgroundColor(colour);
  }
  QList<QPoint> presses;

 protected:
  void mousePressEvent(QMouseEvent* e) override { presses << e->position().toPoint(); }
};

// A screen with a catalogue picture and a button's picture.
class PictureScreen : public ViewController {
 protected:
  void viewDidLoad() override {
    auto* picture = new ImageView(QRectF(100, 100, 240, 150), view());
    picture->setImageNamed(QStringLiteral("moreStories_ad1"));
    auto* button = new Button(QRectF(400, 100, 60, 60), view());
    button->setImageNamed(QStringLiteral("playPanel_btn_play"));
  }
};

class ScaledWindowTest : public HomeTest {
 protected:
  void SetUp() override {
    // As the app's start does it.
    Window::setStartScale(1.0);
    window = new Window();
    Window::setStartScale(0);
  }
  void TearDown() override { delete window; }
  // Resizes the window to a size in pixels and waits until it has it.
  void resizeTo(const QSize& pixels) {
    window->resize(pixels);
    ASSERT_TRUE(waitUntil([&] { return window->size() == pixels; }));
    QCoreApplication::processEvents();
  }
  // Where a point of the layout lies in the window's pixels.
  QPointF pixelOf(const QPointF& point) const {
    const qreal s = window->layoutScale();
    const QPointF origin((window->width() - Window::kWidth * s) / 2, (window->height() - Window::kHeight * s) / 2);
    return origin + point * s;
  }
  Window* window = nullptr;
};

}  // namespace

// Laptop screens, a tall window, a wide one and a large one: the layout keeps
// its shape, fits whole (the head's corner and the play panel's corner both
// show) and is centred; presses reach views at their own points.
TEST_F(ScaledWindowTest, TheLayoutFitsEveryWindowSizeAndPressesFollowTheScale) {
  auto* head = new Probe(QRectF(0, 0, 120, 60), Qt::blue, window->rootView());
  auto* panel = new Probe(QRectF(824, 668, 200, 100), Qt::red, window->rootView());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  struct Case {
    QSize pixels;
    qreal scale;
  };
  const Case cases[] = {
      {{1024, 600}, 600.0 / 768}, {{1366, 700}, 700.0 / 768}, {{1024, 768}, 1.0},
      {{800, 1000}, 800.0 / 1024}, {{1600, 768}, 1.0},         {{2048, 1536}, 2.0},
  };
  for (const Case& c : cases) {
    resizeTo(c.pixels);
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.pixels.width()).arg(c.pixels.height()).toStdString());
    EXPECT_NEAR(window->layoutScale(), c.scale, 1e-3);
    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), c.pixels);
    // The corners of the layout show in full, the margins outside are the window's.
    const QPointF topLeft = pixelOf(QPointF(2, 2)), bottomRight = pixelOf(QPointF(1022, 766));
    EXPECT_EQ(QColor(shot.pixel(topLeft.toPoint())), QColor(Qt::blue));
    EXPECT_EQ(QColor(shot.pixel(bottomRight.toPoint())), QColor(Qt::red));
    EXPECT_GE(bottomRight.x(), 0);
    EXPECT_LT(bottomRight.x(), c.pixels.width());
    EXPECT_LT(bottomRight.y(), c.pixels.height());
    // Margins left and right or above and below are the same size.
    const QPointF origin = pixelOf(QPointF(0, 0));
    const QPointF end = pixelOf(QPointF(Window::kWidth, Window::kHeight));
    EXPECT_NEAR(origin.x(), c.pixels.width() - end.x(), 1.0);
    EXPECT_NEAR(origin.y(), c.pixels.height() - end.y(), 1.0);
    if (origin.x() >= 2) {
      EXPECT_NE(QColor(shot.pixel(QPoint(int(origin.x()) - 2, c.pixels.height() / 2))), QColor(Qt::red));
    }
    // A press at the panel's corner pixel reaches the panel near its own corner.
    panel->presses.clear();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, pixelOf(QPointF(1014, 758)).toPoint());
    ASSERT_EQ(panel->presses.size(), 1);
    EXPECT_NEAR(panel->presses.first().x(), 190, 2);
    EXPECT_NEAR(panel->presses.first().y(), 90, 2);
  }
  EXPECT_TRUE(head->presses.isEmpty());
}

// At a fractional scale a picture is drawn from the picture itself at the
// window's pixels, not from a copy made at one pixel per point and stretched.
TEST_F(ScaledWindowTest, PicturesAreDrawnAtTheWindowsPixels) {
  // Fine stripes: one pixel wide at the picture's two pixels per point.
  QImage stripes(400, 400, QImage::Format_RGB32);
  for (int x = 0; x < 400; ++x)
    for (int y = 0; y < 400; ++y) stripes.setPixel(x, y, (x / 3) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  QPixmap picture = QPixmap::fromImage(stripes);
  picture.setDevicePixelRatio(2);
  auto* view = new ImageView(QRectF(100, 100, 200, 200), window->rootView());
  view->setContentMode(ImageView::ContentMode::ScaleToFill);
  view->setImage(picture);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  resizeTo(QSize(1536, 1152));
  ASSERT_NEAR(window->layoutScale(), 1.5, 1e-3);
  const QImage shot = window->grab().toImage();
  const QPoint at = pixelOf(QPointF(100, 100)).toPoint();
  const QImage drawn = shot.copy(QRect(at, QSize(300, 300))).convertToFormat(QImage::Format_RGB32);
  const QImage expected = stripes.scaled(300, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Mean difference per channel, inside the edges.
  qint64 diff = 0, n = 0;
  for (int y = 10; y < 290; y += 3)
    for (int x = 10; x < 290; ++x) {
      const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
      diff += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
      n += 3;
    }
  EXPECT_LT(double(diff) / n, 12.0);
}

// A remote picture sized to its button (the shelf's round scene tiles, the
// covers that carry ticks in their corners) fills the button at the window's
// scale, above 1 too: it keeps the pixels of the button's frame on the screen
// and is drawn at the frame's size, into its corners.
TEST_F(ScaledWindowTest, ARemotePictureSizedToItsButtonFillsIt) {
  QTemporaryDir folder;
  QImage red(400, 400, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString file = folder.filePath(QStringLiteral("scene.png"));
  ASSERT_TRUE(red.save(file));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  for (const QSize& pixels : {QSize(1024, 768), QSize(1536, 1152), QSize(1280, 960)}) {
    SCOPED_TRACE(pixels.width());
    resizeTo(pixels);
    auto* tile = new Button(QRectF(200, 200, 150, 150), window->rootView());
    tile->show();
    tile->loadImageSizedToButton(QUrl::fromLocalFile(file).toString(), Qt::KeepAspectRatioByExpanding);
    ASSERT_TRUE(waitUntil([&] { return !tile->imageForState(Button::Normal).isNull(); }));
    const QPixmap picture = tile->imageForState(Button::Normal);
    // The frame's pixels, to the nearest whole pixel.
    EXPECT_NEAR(picture.deviceIndependentSize().width(), 150, 0.5);
    EXPECT_NEAR(picture.deviceIndependentSize().height(), 150, 0.5);
    EXPECT_NEAR(picture.width(), 150 * window->layoutScale(), 0.5);
    const QImage shot = window->grab().toImage();
    for (const QPointF& p : {QPointF(203, 203), QPointF(347, 347), QPointF(275, 275)})
      EXPECT_EQ(QColor(shot.pixel(pixelOf(p).toPoint())), QColor(Qt::red)) << p.x() << "," << p.y();
    delete tile;
  }
}

// A screen painted ahead of being shown is painted at the pixels the window
// shows it at, unscaled or scaled: showing it then draws no picture again.
TEST_F(ScaledWindowTest, AScreenPreparedAheadShowsWithoutDrawingItsPicturesAgain) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  for (const QSize& pixels : {QSize(1024, 768), QSize(1536, 1152)}) {
    SCOPED_TRACE(pixels.width());
    resizeTo(pixels);
    auto* screen = new PictureScreen;
    screen->view();
    DrawWatch watch;
    window->prepareToShow(screen);
    ASSERT_EQ(watch.draws(QStringLiteral("moreStories_ad1")), 1);
    ASSERT_EQ(watch.draws(QStringLiteral("playPanel_btn_play")), 1);
    window->setRootViewController(screen);
    window->grab();
    EXPECT_EQ(watch.draws(QStringLiteral("moreStories_ad1")), 1);
    EXPECT_EQ(watch.draws(QStringLiteral("playPanel_btn_play")), 1);
    window->setRootViewController(nullptr);
    delete screen;
  }
}

namespace {

// A screen that counts its appearance calls.
class CountingScreen : public ViewController {
 public:
  int appeared = 0;
  int disappeared = 0;

 protected:
  void viewDidAppear(bool) override { ++appeared; }
  void viewDidDisappear(bool) override { ++disappeared; }
};

bool screenHoldsTheLayout() {
  const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
  return free.width() >= Window::kWidth && free.height() >= Window::kHeight;
}

// Runs the named test again in a new process of this program on a screen
// larger than the layout (the offscreen platform's own is 800 x 600).
void runOnALargeScreen(const QString& test) {
  QTemporaryDir folder;
  QFile config(folder.filePath(QStringLiteral("screen.json")));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 1600, "height": 1200,)"
               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  config.close();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
  ASSERT_TRUE(child.waitForFinished(60000));
  EXPECT_EQ(child.exitCode(), 0);
}

class UnscaledFirstFrame : public ::testing::Test {
 protected:
  // False when this process's screen is smaller than the layout: the test
  // has then run in a new process on a larger one.
  bool onALargeScreen() {
    if (screenHoldsTheLayout()) return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    runOnALargeScreen(QStringLiteral("%1.%2").arg(test->test_suite_name(), test->name()));
    return false;
  }
  // The window as the app's start makes it.
  void makeWindow() {
    Window::setStartScale(1.0);
    window = std::make_unique<Window>();
    Window::setStartScale(0);
  }
  TestHome home;
  std::unique_ptr<Window> window;
};

}  // namespace

// On a screen that holds the layout the window opens at 1024 x 768 and draws
// its first frame without scaling; the root area then goes onto the stage
// that scales it. Nothing seen changes there, views keep their shown and
// hidden states, the root screen gets no second appearance, presses land as
// before, and a later size scales the layout.
TEST_F(UnscaledFirstFrame, TheRootAreaMovesOntoTheStageUnseenAfterTheFirstFrame) {
  if (!onALargeScreen()) return;
  makeWindow();
  Window& window = *this->window;
  CountingScreen screen;
  window.setRootViewController(&screen);
  auto* head = new Probe(QRectF(0, 0, 120, 60), Qt::blue, screen.view());
  auto* panel = new Probe(QRectF(824, 668, 200, 100), Qt::red, screen.view());
  auto* hidden = new Probe(QRectF(300, 300, 100, 100), Qt::green, screen.view());
  hidden->hide();
  auto* picture = new ImageView(QRectF(400, 100, 240, 150), screen.view());
  picture->setImageNamed(QStringLiteral("moreStories_ad1"));
  window.makeKeyAndVisible();
  ASSERT_EQ(window.size(), QSize(Window::kWidth, Window::kHeight));
  // What the first frame shows: the root area drawn in the window as it is.
  ASSERT_EQ(window.findChild<QGraphicsView*>(), nullptr);
  const QImage firstFrame = window.grab().toImage();
  ASSERT_TRUE(waitUntil([&] { return window.findChild<QGraphicsView*>() != nullptr; }));
  QCoreApplication::processEvents();
  const QImage staged = window.grab().toImage();
  ASSERT_EQ(staged.size(), firstFrame.size());
  EXPECT_EQ(staged.convertToFormat(QImage::Format_RGB32), firstFrame.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(head->isVisible());
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(screen.appeared, 1);
  EXPECT_EQ(screen.disappeared, 0);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(1014, 758));
  ASSERT_EQ(panel->presses.size(), 1);
  EXPECT_EQ(panel->presses.first(), QPoint(190, 90));

  window.resize(1536, 1152);
  ASSERT_TRUE(waitUntil([&] { return window.size() == QSize(1536, 1152); }));
  QCoreApplication::processEvents();
  EXPECT_NEAR(window.layoutScale(), 1.5, 1e-3);
  const QImage large = window.grab().toImage();
  EXPECT_EQ(QColor(large.pixel(1533, 1149)), QColor(Qt::red));
  EXPECT_EQ(QColor(large.pixel(3, 3)), QColor(Qt::blue));
  window.setRootViewController(nullptr);
}

// A window given another size before its first frame scales that frame.
TEST_F(UnscaledFirstFrame, AWindowResizedBeforeItsFirstFrameScalesIt) {
  if (!onALargeScreen()) return;
  makeWindow();
  Window& window = *this->window;
  new Probe(QRectF(824, 668, 200, 100), Qt::red, window.rootView());
  window.resize(1280, 960);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_NEAR(window.layoutScale(), 1.25, 1e-3);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(1277, 957)), QColor(Qt::red));
  EXPECT_NE(QColor(shot.pixel(1000, 800)), QColor(Qt::red));  // where it would lie unscaled
}
