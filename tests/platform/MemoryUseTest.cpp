// Freed pictures give their memory back to the system once the app comes to
// rest, also when small blocks still alive lie between them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <vector>

#include "TestHome.h"
#include "platform/MemoryUse.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

TEST(MemoryUse, PicturesFreedAmongLiveBlocksGoBackOnceAScreenIsLeft) {
  // A large block freed once (a splash picture, a page's buffer) makes the
  // heaps keep later pictures themselves.
  {
    QImage splash(2048, 1536, QImage::Format_ARGB32_Premultiplied);
    splash.fill(Qt::white);
  }
  Window window;
  auto* first = new ViewController(&window);
  auto* next = new ViewController(&window);
  window.setRootViewController(first);
  window.makeKeyAndVisible();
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
  // The screen that showed them is left.
  window.setRootViewController(next);
  long after = 0;
  EXPECT_TRUE(waitUntil([&] { return (after = MemoryUse::residentKiB()) - before < 8 * 1024; }, 30000))
      << "before " << before << " KiB, with the pictures " << shown << " KiB, after they went " << after << " KiB";
}
