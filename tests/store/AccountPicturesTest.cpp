// The account's pictures in the image caches: owner-only on disk, and gone
// after a log-out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "LoopbackFileServer.h"
#include "TestHome.h"
#include "TestPictures.h"
#include "platform/Crypto.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ImageLoader.h"
#include "store/QivConfigUtil.h"

namespace {
using C = QivConfigUtil;

int modeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

QByteArray png() { return TestPictures::png(Qt::red, QSize(4, 4), QImage::Format_RGB32); }

class AccountPicturesTest : public HomeTest {
 protected:
  void SetUp() override { ImageLoader::resetShared(); }
  void TearDown() override { ImageLoader::resetShared(); }
  // Loads a picture as the panes do and answers whether it arrived.
  static bool load(const QString& url) {
    bool done = false, ok = false;
    QObject context;
    ImageLoader::shared()->load(url, &context, [&](const QPixmap& image, const QString&) {
      ok = !image.isNull();
      done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return ok;
  }
  LoopbackFileServer pictures{png()};
};
}  // namespace

TEST_F(AccountPicturesTest, CachedPicturesAreTheUsersAloneAndLeaveWithTheAccount) {
  UserDefaults& d = UserDefaults::standard();
  C::setToken("tok-1");
  // Each picture of the account as it was cached over time: an older version
  // (another query) before the one the settings name now.
  const QString parentOld = pictures.url("/files/avatars/u7.png?v=1700000000000");
  const QString parent = pictures.url("/files/avatars/u7.png?v=1700000099999");
  const QString childOld = pictures.url("/files/kid-avatars/501.png?v=77955");
  const QString child = pictures.url("/files/kid-avatars/501.png?v=88000");
  const QString childBare = pictures.url("/files/kid-avatars/501.png");
  const QString story = pictures.url("/files/cover.png");
  const QString anotherChild = pictures.url("/files/kid-avatars/502.png?v=77955");
  d.setString(parent, C::kHeaderMiddle);
  d.setString(parent, C::kHeaderMiddleUrl);
  d.setString(child, C::kKidMiddleImg);
  for (const QString& url : {parentOld, parent, childOld, child, childBare, story, anotherChild})
    ASSERT_TRUE(load(url)) << url.toStdString();
  // A file of a picture named by its whole address alone, as caches of
  // earlier versions named them: whose picture it is cannot be told.
  const QString folder = ImageLoader::shared()->diskCacheFolder();
  const QString olderName = folder + "/" + Crypto::md5Hex(childOld.toUtf8());
  {
    QFile f(olderName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png());
  }

  // On disk for the user alone.
  const QString file = ImageLoader::shared()->cachedFilePath(parent);
  ASSERT_FALSE(file.isEmpty());
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_EQ(modeOf(QFileInfo(file).absolutePath()), 0700);
  EXPECT_EQ(modeOf(Paths::caches()), 0700);

  C::logout();
  for (const QString& url : {parentOld, parent, childOld, child, childBare}) {
    EXPECT_FALSE(ImageLoader::shared()->isCachedOnDisk(url)) << url.toStdString();
    EXPECT_TRUE(ImageLoader::shared()->memoryImage(url).isNull()) << url.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(olderName));
  // A story's cover and another child's picture are not the account's: they stay.
  for (const QString& url : {story, anotherChild}) {
    EXPECT_TRUE(ImageLoader::shared()->isCachedOnDisk(url)) << url.toStdString();
    EXPECT_FALSE(ImageLoader::shared()->memoryImage(url).isNull()) << url.toStdString();
  }
}

TEST_F(AccountPicturesTest, CachesFolderOfAnOlderRunIsClosed) {
  const QString caches = home.path() + "/Caches";
  QDir().mkpath(caches);
  ::chmod(QFile::encodeName(caches).constData(), 0755);
  EXPECT_EQ(modeOf(Paths::caches()), 0700);
}
