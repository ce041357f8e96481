#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <thread>

#include "platform/Dispatch.h"
#include "TestHome.h"
#include "platform/Paths.h"
#include "platform/ui/DrawnPictureStore.h"
#include "platform/ui/UIImage.h"

namespace {

// Pictures asked to be drawn on a worker, watched as they are drawn: by
// whom, and whether the main thread had to wait for one. Each case starts in
// a home where no drawn picture is kept yet.
class PreparedPictures : public ::testing::Test {
 protected:
  struct Draw {
    QString name;
    bool onMainThread;
  };

  void SetUp() override {
    home_.reset();
    home_.emplace();
    UIImage::exists(QStringLiteral("boyIcon"));  // the catalogue is read
    UIImage::clearCache();
    {
      QMutexLocker lock(&mutex_);
      draws_.clear();
      waits_.clear();
    }
    UIImage::setWatch({[this](const QString& name) {
                         const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
                         {
                           QMutexLocker lock(&mutex_);
                           draws_.append({name, main});
                         }
                         if (onDraw) onDraw(name, main);
                       },
                       [this](const QString& name) {
                         {
                           QMutexLocker lock(&mutex_);
                           waits_.append(name);
                         }
                         if (onWait) onWait(name);
                       }});
  }
  void TearDown() override {
    Dispatch::waitForGlobal(10000);
    UIImage::setWatch({});
    UIImage::clearCache();
    home_.reset();
  }
  QList<Draw> drawsOf(const QString& name) {
    QMutexLocker lock(&mutex_);
    QList<Draw> out;
    for (const Draw& d : draws_)
      if (d.name == name) out << d;
    return out;
  }
  QStringList waits() {
    QMutexLocker lock(&mutex_);
    return waits_;
  }
  // Runs draw in a home of its own where nothing is kept yet (as in a first
  // run), then goes back to the test's home.
  QImage inNewHome(const std::function<QImage()>& draw) {
    QTemporaryDir other;
    Paths::setHome(other.path());
    QImage out = draw();
    Paths::setHome(home_->path());
    return out;
  }
  // The same picture drawn by the main thread, as it is without preparing.
  QImage drawnDirectly(const QString& name, const QSize& size, qreal scale) {
    UIImage::clearCache();
    return inNewHome([&] { return (size.isEmpty() ? UIImage::named(name) : UIImage::named(name, size, scale)).toImage(); });
  }
  // The same drawn on a new thread, as a new process draws it.
  QImage drawnAnew(const QString& name, const QSize& size, qreal scale) {
    return inNewHome([&] {
      QImage out;
      std::thread t([&] { out = UIImage::image(name, size, size.isEmpty() ? UIImage::renderScale() : scale); });
      t.join();
      return out;
    });
  }

  // Set before anything is prepared; called on the drawing thread.
  std::function<void(const QString& name, bool onMainThread)> onDraw;
  std::function<void(const QString& name)> onWait;

 private:
  std::optional<TestHome> home_;
  QMutex mutex_;
  QList<Draw> draws_;
  QStringList waits_;
};

struct Case {
  const char* name;
  QSize size;  // empty: the picture's own size, at the render scale
  qreal scale;
  bool opaque;  // no pixel lets anything through
};
const Case kCases[] = {
    {"newStartImg", QSize(1024, 768), 1.0, true},     // a full-screen picture with texts and a glyph
    {"girlIcon", QSize(), 0, false},                  // its own size, by the plain name
    {"boyIcon@2x.png", QSize(60, 60), 1.5, false},  // another spelling, size and density
};

void prepare(const Case& c) {
  if (c.size.isEmpty())
    UIImage::prepare(c.name);
  else
    UIImage::prepare(c.name, c.size, c.scale);
}
QPixmap ask(const Case& c) { return c.size.isEmpty() ? UIImage::named(c.name) : UIImage::named(c.name, c.size, c.scale); }
QString plain(const char* name) { return QString::fromLatin1(name).remove(QStringLiteral("@2x.png")); }

}  // namespace

// A picture asked to be prepared is drawn by a worker; the main thread's
// request takes it as it is, with the same pixels as one drawn on the main
// thread, and nothing draws it again.
TEST_F(PreparedPictures, APreparedPictureIsDrawnOnAWorkerAndTakenWithoutDrawingItAgain) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    QSemaphore begun;
    onDraw = [&](const QString&, bool main) {
      if (!main) begun.release();
    };
    prepare(c);
    ASSERT_TRUE(begun.tryAcquire(1, 10000)) << "no worker drew the picture";
    const QPixmap taken = ask(c);
    EXPECT_EQ(ask(c).cacheKey(), taken.cacheKey());
    const QList<Draw> draws = drawsOf(plain(c.name));
    ASSERT_EQ(draws.size(), 1);
    EXPECT_FALSE(draws[0].onMainThread);
    onDraw = nullptr;
    const QImage anew = drawnAnew(c.name, c.size, c.scale);
    EXPECT_EQ(taken.devicePixelRatio(), anew.devicePixelRatio());
    // An opaque picture is painted as one without alpha (a copy, not a blend).
    EXPECT_EQ(taken.hasAlphaChannel(), !c.opaque);
    EXPECT_EQ(taken.toImage().convertToFormat(anew.format()), anew);
    TearDown();
  }
}

// Asked for while the worker still draws it, the picture is waited for and
// comes once: the main thread does not draw it as well.
TEST_F(PreparedPictures, AskedForWhileAWorkerDrawsItThePictureIsWaitedForAndDrawnOnce) {
  const Case c = kCases[0];
  QSemaphore begun, go;
  onDraw = [&](const QString&, bool main) {
    if (main) return;
    begun.release();
    go.tryAcquire(1, 10000);  // the worker holds until the main thread waits
  };
  onWait = [&](const QString&) { go.release(); };
  prepare(c);
  ASSERT_TRUE(begun.tryAcquire(1, 10000));
  const QPixmap taken = ask(c);
  EXPECT_EQ(waits(), QStringList{c.name});
  const QList<Draw> draws = drawsOf(c.name);
  ASSERT_EQ(draws.size(), 1);
  EXPECT_FALSE(draws[0].onMainThread);
  onDraw = nullptr;
  const QImage anew = drawnAnew(c.name, c.size, c.scale);
  EXPECT_EQ(taken.toImage().convertToFormat(anew.format()), anew);
}

// With every worker busy the picture is not begun when it is asked for: the
// main thread draws it then, without waiting for a worker, and the worker
// leaves it when it comes to it.
TEST_F(PreparedPictures, AskedForBeforeAWorkerBeganItTheMainThreadDrawsItAndTheWorkerLeavesIt) {
  const Case c = kCases[1];
  QThreadPool* pool = Dispatch::workers();
  const int workers = pool->maxThreadCount();
  QSemaphore running, hold;
  for (int i = 0; i < workers; ++i)
    pool->start([&] {
      running.release();
      hold.acquire();
    });
  ASSERT_TRUE(running.tryAcquire(workers, 10000));
  prepare(c);
  const QPixmap taken = ask(c);
  hold.release(workers);
  ASSERT_TRUE(pool->waitForDone(10000));
  const QList<Draw> draws = drawsOf(c.name);
  ASSERT_EQ(draws.size(), 1);
  EXPECT_TRUE(draws[0].onMainThread);
  EXPECT_TRUE(waits().isEmpty());
  EXPECT_EQ(taken.toImage(), drawnDirectly(c.name, c.size, c.scale));
}

// A picture prepared for a size or density that never came is let go like a
// drawn picture nothing shows; asked for afterwards, it is read as it was kept
// on disk, not drawn again.
TEST_F(PreparedPictures, APreparedPictureNobodyAskedForIsLetGoWithTheUnusedPictures) {
  const Case c = kCases[0];
  prepare(c);
  ASSERT_TRUE(Dispatch::waitForGlobal(10000));
  DrawnPictureStore::waitForWrites();
  EXPECT_EQ(UIImage::trimUnused(), 1);
  const QPixmap again = ask(c);
  EXPECT_EQ(drawsOf(c.name).size(), 1);
  EXPECT_EQ(again.toImage(), drawnAnew(c.name, c.size, c.scale));
}

// A picture still being drawn on a worker when the app ends is waited for
// before the application object (and with it the font database a picture's
// glyphs need) goes: the program ends cleanly. (The test process ends right
// after this test when run alone, as the test runner does.)
TEST(PreparedPicturesAtTheEnd, APictureStillBeingDrawnWhenTheAppEndsIsWaitedFor) {
  UIImage::exists(QStringLiteral("boyIcon"));  // the catalogue is read
  UIImage::clearCache();
  // The worker takes its time before it draws.
  UIImage::setWatch({[](const QString&) {
                       if (QThread::currentThread() != QCoreApplication::instance()->thread()) QThread::msleep(400);
                     },
                     {}});
  UIImage::prepare(QStringLiteral("boyIcon"), QSize(240, 240), 2.0);
  QSemaphore begun;
  Dispatch::global([&begun] { begun.release(); });
  EXPECT_TRUE(begun.tryAcquire(1, 5000));
}
