// Freed pictures give their memory back to the system, also when small
// blocks still alive lie between them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <vector>

#include "platform/MemoryUse.h"

TEST(MemoryUse, PicturesFreedAmongLiveBlocksGoBackToTheSystem) {
  MemoryUse::returnLargeBlocksWhenFreed();
  // A large block freed once (a splash picture, a page's buffer) must not
  // change where later pictures go.
  {
    QImage splash(2048, 1536, QImage::Format_ARGB32_Premultiplied);
    splash.fill(Qt::white);
  }
  const long before = MemoryUse::residentKiB();
  ASSERT_GT(before, 0);
  std::vector<QImage> pictures;
  // What a screen keeps between its pictures (texts, rows): blocks of the
  // heap that stay.
  std::vector<QByteArray> rows;
  for (int i = 0; i < 48; ++i) {
    pictures.emplace_back(512, 512, QImage::Format_ARGB32_Premultiplied);
    pictures.back().fill(QColor(i, 100, 200));
    rows.emplace_back(64 * 1024, char('a' + i % 26));
  }
  const long shown = MemoryUse::residentKiB();
  EXPECT_GT(shown - before, 40 * 1024);  // 48 MB of pictures are resident
  pictures.clear();
  const long after = MemoryUse::residentKiB();
  EXPECT_LT(after - before, 8 * 1024) << "before " << before << " KiB, with the pictures " << shown
                                      << " KiB, after they went " << after << " KiB";
}
