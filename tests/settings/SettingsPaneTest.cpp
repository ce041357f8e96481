// The settings tab: its rows, the greeting-jingle switch, clearing the
// caches against real files, and what its rows open.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <thread>

#include "SettingsFixture.h"
#include "PageScript.h"
#include "platform/UserDefaults.h"
#include "platform/services/RatingPrompt.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "settings/AppAboutViewController.h"
#include "settings/UserSettingViewController.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

namespace {
class SettingsPaneTest : public SettingsTest {
 protected:
  // The pane gets its stack before view() is first asked for. The caller owns the pane and holds
  // it in the test body, so it is destroyed before TearDown deletes the stack's owner.
  std::unique_ptr<UserSettingViewController> openPane() {
    auto pane = std::make_unique<UserSettingViewController>();
    pane->psstackedVC = stack;
    pane->view()->show();
    return pane;
  }
  static QString imageFolder() { return ImageLoader().diskCacheFolder(); }
  // Takes the section first, while IndexPath::forRow wants the row first: row(pane, 1, 0) is the
  // first row of the second section.
  TableViewCell* row(UserSettingViewController& pane, qint64 section, qint64 r) {
    return pane.settingTable()->cellForRowAtIndexPath(IndexPath::forRow(r, section));
  }
};

// Flattens the sections into one list of titles, read from index 1 of each row, and appends the
// row count of each section to counts. The counts are not cleared first, so the caller passes an
// empty list. A row that is too short gives an empty title instead of a crash.
QStringList titlesOf(const QList<QList<QVariantList>>& sections, QList<int>* counts) {
  QStringList titles;
  for (const auto& section : sections) {
    counts->append(int(section.size()));
    for (const QVariantList& r : section) titles << r.value(1).toString();
  }
  return titles;
}
}  // namespace

TEST_F(SettingsPaneTest, RowsFollowTheFeatureSwitch) {
  struct Case {
    bool on;
    QList<int> counts;
    QStringList titles;
  };
  // The counts cut the flat title list into sections. With the switch on, {2, 2, 3} means greeting
  // and cache, then version and questions, then rating, about and sharing; with it off the
  // questions and sharing rows drop out and leave {2, 1, 2}.
  const QList<Case> cases{
      {false, {2, 1, 2}, {"Brevin问候音", "清除缓存", "软件版本", "亲，打分鼓励下", "关于我们"}},
      {true, {2, 2, 3}, {"Brevin问候音", "清除缓存", "软件版本", "常见问题", "亲，打分鼓励下", "关于我们", "分享Brevin"}},
  };
  for (const Case& c : cases) {
    // Set before the pane is opened, and each case opens a new pane, so the rows are built under
    // the value of that case.
    QivConfigUtil::setSettingMoreSwitch(c.on);
    auto pane = openPane();
    QList<int> counts;
    EXPECT_EQ(titlesOf(pane->settingArray, &counts), c.titles) << c.on;
    EXPECT_EQ(counts, c.counts) << c.on;
    EXPECT_EQ(pane->settingTable()->numberOfSections(), 3);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(pane->settingTable()->numberOfRowsInSection(s), c.counts[s]);
    // The version row: its detail is the app's version, and it is one
    // rounded card without a separator when alone in its section.
    TableViewCell* version = row(*pane, 1, 0);
    ASSERT_TRUE(version);
    EXPECT_EQ(labelText(version, "detailLabel"), QivConfigUtil::getAppVersion());
    auto* line = version->findChild<View*>("separator");
    ASSERT_TRUE(line);
    // With the switch on the version row shares its section with the questions row and needs the
    // line; with it off it stands alone.
    EXPECT_EQ(line->isHidden(), !c.on);
    EXPECT_EQ(version->cornerRadius(), 20);
  }
}

TEST_F(SettingsPaneTest, JingleSwitchStoresItsValueAndRowsWithoutActionDoNothing) {
  // Stored before the pane opens, so the switch starts in the on position and the first tap below
  // turns it off.
  QivConfigUtil::updateChangeBrevinMusic(true);
  auto pane = openPane();
  ASSERT_TRUE(pane->brevinSwitch);
  EXPECT_TRUE(pane->brevinSwitch->isOn());
  tap(pane->brevinSwitch);
  EXPECT_EQ(UserDefaults::standard().stringForKey(QivConfigUtil::kChangeBrevinMusic), "0");
  EXPECT_FALSE(QivConfigUtil::getChangeBrevinMusic());
  tap(pane->brevinSwitch);
  EXPECT_EQ(UserDefaults::standard().stringForKey(QivConfigUtil::kChangeBrevinMusic), "1");
  // The jingle and version rows, and unknown names, run nothing.
  pane->settingTable()->cellWasTapped(row(*pane, 0, 0));
  pane->settingTable()->cellWasTapped(row(*pane, 1, 0));
  pane->performSelectorWithName("noSuchOperation");
  // A row wired to an action by mistake would show up here as a pane on the stack or as an opened
  // address.
  EXPECT_TRUE(stack->viewControllers().isEmpty());
  EXPECT_TRUE(openedUrls.isEmpty());
  // Two taps on the switch brought it back to on, and the tap on its row outside the switch must
  // not have turned it again.
  EXPECT_EQ(QivConfigUtil::getChangeBrevinMusic(), true);
}

TEST_F(SettingsPaneTest, CacheSizeIsComputedThenClearedToZero) {
  // The three files add up to 2048 + 300 + 200 = 2548 KiB, about 2.49 MiB, which the pane is
  // expected to show in whole megabytes as 2M. The second lyric lies in a subfolder, so the
  // clearing has to reach nested files too.
  writeBytes(imageFolder() + "/a", 2 * 1024 * 1024);
  writeBytes(QivFileUtil::lyricsDirectory() + "/1.lrc", 300 * 1024);
  writeBytes(QivFileUtil::lyricsDirectory() + "/old/2.lrc", 200 * 1024);
  auto pane = openPane();
  // The size is worked out after the pane has opened; until then this text holds its place, and
  // the test has to poll for the result.
  EXPECT_EQ(pane->sizeStr, "计算中...");
  ASSERT_TRUE(waitUntil([&] { return pane->sizeStr == "2M"; }));
  EXPECT_EQ(labelText(row(*pane, 0, 1), "detailLabel"), "2M");

  pane->settingTable()->cellWasTapped(row(*pane, 0, 1));
  ProgressHUD* hud = ProgressHUD::HUDForView(pane->view());
  ASSERT_TRUE(hud);
  EXPECT_EQ(hud->labelText(), "清除中...");
  // Waits for both the new size and the end of the progress display, since either may come first.
  ASSERT_TRUE(waitUntil([&] { return pane->sizeStr == "0K" && !ProgressHUD::HUDForView(pane->view()); }));
  EXPECT_EQ(labelText(row(*pane, 0, 1), "detailLabel"), "0K");
  EXPECT_FALSE(QFileInfo::exists(imageFolder() + "/a"));
  // The lyrics folder itself has to go, and the nested old/2.lrc with it; of the pictures only the
  // file is checked.
  EXPECT_FALSE(QFileInfo::exists(QivFileUtil::lyricsDirectory()));
  EXPECT_EQ(analyticsLabels("cleancache_click").size(), 1);
  // The personal centre reloads the list each time it shows the tab.
  pane->settingTable()->reloadData();
  EXPECT_EQ(labelText(row(*pane, 0, 1), "detailLabel"), "0K");
}

TEST_F(SettingsPaneTest, ClearingEndsWhileNewFilesArriveAndIsBoundedInTime) {
  for (int i = 0; i < 400; ++i) writeBytes(imageFolder() + QStringLiteral("/old%1").arg(i), 4096);
  writeBytes(QivFileUtil::lyricsDirectory() + "/1.lrc", 4096);
  // Pictures keep arriving in the disk store while it is cleared.
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  const QString folder = imageFolder();
  // Makes its folder again on every round because the clearing may remove it in between. The
  // counter is both the number in the file name and the count of files written, so it grows only
  // when a file could be opened and a failed round tries the same name again.
  std::thread writer([&] {
    while (!stop) {
      QDir().mkpath(folder);
      QFile f(folder + QStringLiteral("/new%1").arg(written.load()));
      if (f.open(QIODevice::WriteOnly)) {
        f.write(QByteArray(1024, 'n'));
        ++written;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ASSERT_TRUE(waitUntil([&] { return written.load() >= 20; }));  // the writer is at work
  QElapsedTimer t;
  t.start();
  const bool done = UserSettingViewController::clearCachesAndWait(5000);
  const qint64 took = t.elapsed();
  stop = true;
  // The thread uses locals of this test by reference, so it must have ended before they go out of
  // scope.
  writer.join();
  EXPECT_TRUE(done);
  // Well under the 5000 ms allowed, which shows that the clearing came to its own end and did not
  // just run into the limit.
  EXPECT_LT(took, 2000);
  // Only the old files must be gone. Files of the writer may remain, since it went on after the
  // clearing had returned.
  for (int i = 0; i < 400; ++i) ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old%1").arg(i))) << i;

  // A file of the store that keeps coming back under its old name: the wait
  // gives up at its limit instead of hanging.
  writeBytes(folder + "/stubborn", 1024);
  stop = false;
  std::thread restorer([&] {
    while (!stop) {
      QDir().mkpath(folder);
      QFile f(folder + "/stubborn");
      if (f.open(QIODevice::WriteOnly)) f.write("x");
    }
  });
  t.restart();
  // The answer is not checked, because whether the file is there at the last look is a matter of
  // timing. What counts is the return: 600 ms allowed, and under 1500 ms measured to leave room
  // for a slow machine.
  UserSettingViewController::clearCachesAndWait(600);
  const qint64 bounded = t.elapsed();
  stop = true;
  restorer.join();
  EXPECT_LT(bounded, 1500);
}

TEST_F(SettingsPaneTest, RowsOpenTheirPanes) {
  QivConfigUtil::setSettingMoreSwitch(true);
  auto pane = openPane();
  pane->performSelectorWithName("showAboutView");
  auto* about = qobject_cast<AppAboutViewController*>(stack->viewControllers().value(0));
  ASSERT_TRUE(about);
  EXPECT_EQ(about->view()->size(), QSize(820, 709));
  // Only the top-left corner is rounded: the mask is larger than the pane.
  EXPECT_FALSE(about->view()->mask().contains(QPoint(1, 1)));
  // In a pane of 820 by 709 the last column is 819 and the last row 708, so these two points are
  // the right-hand corners.
  EXPECT_TRUE(about->view()->mask().contains(QPoint(819, 1)));
  EXPECT_TRUE(about->view()->mask().contains(QPoint(819, 708)));

  pane->performSelectorWithName("showFAQWebView");
  // The about pane opened above is still on the stack, which makes the questions pane the second.
  ASSERT_EQ(stack->viewControllers().size(), 2);
  ASSERT_TRUE(pane->FAQWebView);
  EXPECT_EQ(pane->FAQWebView->size(), QSize(820, 709 - 50));
  // The page of the stand-in site arrives in the real web view.
  ASSERT_TRUE(waitUntil(
      [&] {
        // The title is asked for only once loading has ended, so a half-loaded page is polled
        // again and not taken for a wrong one.
        if (pane->FAQWebView->isLoading()) return false;
        return runPageScript(pane->FAQWebView, "document.title", 2000).toString() == "常见问题";
      },
      20000));
  EXPECT_EQ(pane->FAQWebView->url().toString(), server.baseUrl() + "/phone/exp/list-107-hidden.html");
  EXPECT_FALSE(ProgressHUD::HUDForView(pane->FAQWebView));

  // Rating opens the store's page and counts the version as rated.
  pane->performSelectorWithName("markApp");
  ASSERT_EQ(openedUrls.size(), 1);
  EXPECT_EQ(openedUrls.first(), RatingPrompt::storeUrl());
  EXPECT_FALSE(RatingPrompt::isDue());
}

TEST_F(SettingsPaneTest, SharingFillsEachPlatformsData) {
  QivConfigUtil::setSettingMoreSwitch(true);
  auto pane = openPane();
  pane->performSelectorWithName("shareApp");
  ASSERT_TRUE(pane->sharePanel);
  EXPECT_EQ(pane->sharePanel->platforms(),
            QStringList({"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"}));
  EXPECT_EQ(analyticsLabels("enter_appstore_reviews").size(), 1);
  const QString page = UserSettingViewController::productPageAddress();
  EXPECT_TRUE(page.startsWith(server.baseUrl())) << page.toStdString();
  const QString lead = "向您推荐#BrevinWenloHD#，孩子身边的故事大王，立即下载:";
  // An empty text means that the text is not checked for that platform. An empty title is checked
  // all the same: for sina the title must really be empty.
  struct Case {
    QString platform, title, text;
    bool image;
  };
  for (const Case& c : {Case{"qq", "BrevinWenloHD", "", true}, Case{"wxtimeline", lead, "", true},
                        Case{"tencent", "BrevinWenloHD", lead + page, true}, Case{"sina", "", lead + page, true},
                        Case{"email", "BrevinWenloHD", lead + page, false}}) {
    // Starts with a text and a picture already filled in, so the test can tell what the handler
    // replaces: the picture has to stay for four of the platforms and to be taken out for email.
    ShareData data;
    data.text = "原文";
    data.image = QPixmap(4, 4);
    pane->didSelectSnsPlatform(c.platform, data);
    EXPECT_EQ(data.urlResource.resourceType, 1) << c.platform.toStdString();
    EXPECT_EQ(data.urlResource.url, page);
    EXPECT_EQ(data.title, c.title) << c.platform.toStdString();
    if (!c.text.isEmpty()) {
      EXPECT_EQ(data.text, c.text) << c.platform.toStdString();
    }
    EXPECT_EQ(!data.image.isNull(), c.image) << c.platform.toStdString();
  }
  // One event per call, in the order of the cases above, each labelled with the platform's name.
  EXPECT_EQ(analyticsLabels("WenloApp_share"), QStringList({"qq", "wxtimeline", "tencent", "sina", "email"}));
}
