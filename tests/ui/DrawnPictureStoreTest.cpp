#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "PictureDrawWatch.h"
#include "TestHome.h"
#include "platform/Paths.h"
#include "platform/ui/DrawnPictureStore.h"
#include "platform/ui/UIImage.h"

namespace {

// A picture of the catalogue asked for the way the screens ask for it, in a
// home of its own; each draw from its recipe is counted.
class DrawnPictureStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UIImage::exists(QStringLiteral("boyIcon"));  // the catalogue is read
    UIImage::clearCache();
  }
  void TearDown() override { UIImage::clearCache(); }
  int draws() { return watch_.draws(kName); }
  // The picture as a new run of the program asks for it (nothing in memory).
  QImage askAsANewRun() {
    UIImage::clearCache();
    const QImage image = UIImage::named(kName, kSize, kScale).toImage();
    DrawnPictureStore::waitForWrites();
    return image;
  }
  QStringList keptFiles() {
    return QDir(DrawnPictureStore::folder()).entryList({QStringLiteral("*.pict")}, QDir::Files);
  }

  const QString kName = QStringLiteral("moreStories_ad1");  // shapes, a glyph and texts
  const QSize kSize{264, 130};
  const qreal kScale = 1.5;
  TestHome home;

 private:
  DrawWatch watch_;
};

}  // namespace

// The first run draws the picture and keeps it; later runs read it with the
// same pixels and density, without drawing it again.
TEST_F(DrawnPictureStoreTest, APictureDrawnOnceIsReadByLaterRunsWithTheSamePixels) {
  ASSERT_FALSE(DrawnPictureStore::folder().isEmpty()) << "the program has no build id";
  const QImage first = askAsANewRun();
  EXPECT_EQ(draws(), 1);
  EXPECT_EQ(keptFiles().size(), 1);
  const QImage later = askAsANewRun();
  EXPECT_EQ(draws(), 1);
  EXPECT_EQ(later, first);
  EXPECT_EQ(later.devicePixelRatio(), kScale);
  EXPECT_EQ(later.size(), QSize(396, 195));
  // Another size or density is another picture.
  UIImage::named(kName, kSize, 2.0);
  UIImage::named(kName, QSize(100, 50), kScale);
  DrawnPictureStore::waitForWrites();
  EXPECT_EQ(draws(), 3);
  EXPECT_EQ(keptFiles().size(), 3);
}

// A kept file that is damaged is no picture: the picture is drawn again, with
// its own pixels, and the file is written anew for the runs after.
TEST_F(DrawnPictureStoreTest, ADamagedFileIsDrawnAgainAndWrittenAnew) {
  const QImage good = askAsANewRun();
  ASSERT_EQ(keptFiles().size(), 1);
  const QString path = DrawnPictureStore::folder() + "/" + keptFiles().first();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray whole = f.readAll();
  f.close();
  struct Damage {
    const char* what;
    std::function<QByteArray(QByteArray)> make;
  };
  const Damage damages[] = {
      {"empty", [](QByteArray) { return QByteArray(); }},
      {"cut short", [](QByteArray b) { return b.left(b.size() - 100); }},
      {"longer", [](QByteArray b) { return b + QByteArray(64, 'x'); }},
      {"header only", [](QByteArray b) { return b.left(32); }},
      {"another file", [](QByteArray b) { return QByteArray(b.size(), 'z'); }},
      {"width changed",
       [](QByteArray b) {
         b[8] = char(b[8] + 1);
         return b;
       }},
      {"huge size",
       [](QByteArray b) {
         for (int i = 8; i < 16; ++i) b[i] = char(0x7f);
         return b;
       }},
      {"another density",
       [](QByteArray b) {
         const double other = 3.0;
         std::memcpy(b.data() + 24, &other, sizeof other);
         return b;
       }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    QFile w(path);
    ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
    w.write(d.make(whole));
    w.close();
    const int before = draws();
    EXPECT_EQ(askAsANewRun(), good);
    EXPECT_EQ(draws(), before + 1);
    // Written anew: the next run reads it.
    EXPECT_EQ(askAsANewRun(), good);
    EXPECT_EQ(draws(), before + 1);
  }
}

// Where nothing can be kept (the folder is taken by a file), every run draws
// the picture and shows it as drawn.
TEST_F(DrawnPictureStoreTest, WhereNothingCanBeKeptThePictureIsDrawnEachTime) {
  QFile blocker(Paths::cachePath(QStringLiteral("pictures")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QImage first = askAsANewRun();
  EXPECT_FALSE(first.isNull());
  EXPECT_EQ(askAsANewRun(), first);
  EXPECT_EQ(draws(), 2);
}

// A kept picture is read-only where it lies: drawing on a copy of it (a
// pressed button's darker picture) leaves the picture and its file as they
// were.
TEST_F(DrawnPictureStoreTest, DrawingOnAReadPictureLeavesTheKeptFileAsItWas) {
  askAsANewRun();
  const QString path = DrawnPictureStore::folder() + "/" + keptFiles().first();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  UIImage::clearCache();
  const QPixmap read = UIImage::named(kName, kSize, kScale);
  const QImage readPixels = read.toImage();
  const QPixmap dark = UIImage::darkened(read, 0.5);
  QPixmap painted = read;
  {
    QPainter p(&painted);
    p.fillRect(painted.rect(), Qt::red);
  }
  EXPECT_NE(dark.toImage(), readPixels);
  EXPECT_EQ(read.toImage(), readPixels);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

// Folders of other builds go once a build marks its own as used, unless one
// was used within the day (another build of the program running beside it).
// Only what is ours goes: a link named as a folder of ours, and files that
// are not pictures, stay.
TEST_F(DrawnPictureStoreTest, FoldersOfOtherBuildsUnusedForADayGoAndNothingElse) {
  const QString root = Paths::cachePath(QStringLiteral("pictures"));
  const QString old = root + "/0123-6.4.2-abc", recent = root + "/4567-6.4.2-def";
  QTemporaryDir outside;
  const QString linked = root + "/89ab-6.4.2-fed", notOurs = root + "/photos";
  for (const QString& dir : {old, recent, outside.path(), notOurs}) {
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile kept(dir + "/a.pict");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("x");
  }
  QFile other(old + "/notes.txt");
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  ASSERT_TRUE(QFile::link(outside.path(), linked));
  const auto twoDaysAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  for (const QString& dir : {old, outside.path(), notOurs}) std::filesystem::last_write_time(dir.toStdString(), twoDaysAgo);
  askAsANewRun();
  EXPECT_FALSE(QFileInfo::exists(old + "/a.pict"));
  EXPECT_TRUE(QFileInfo::exists(old + "/notes.txt"));
  EXPECT_TRUE(QFileInfo::exists(recent + "/a.pict"));
  EXPECT_TRUE(QFileInfo::exists(outside.path() + "/a.pict"));
  EXPECT_TRUE(QFileInfo::exists(notOurs + "/a.pict"));
  EXPECT_EQ(keptFiles().size(), 1);
}
