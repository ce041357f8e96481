// The child profile completion after a registration or a log-in without a
// child: the save chain, the activation report and the closing of the flow.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "CentreFixture.h"
#include "account/CompBabyInfoViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NotificationBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "TestSettings.h"

namespace {

// Presents the completion screen in a navigation controller over a plain root, as a signed-in
// family without the flow finished, and follows a save from the card to its end. Tests start a
// save through editOKAction or the card's okAction, then wait for closed when it should succeed,
// or for saving to drop when it should not. What the save did is read from the stored defaults,
// the picture file, the server's calls and the names of the notifications posted. The observer is
// added last, so posted holds nothing from the set-up.
class ProfileCompletionTest : public CentreTest {
 protected:
  void SetUp() override {
    CentreTest::SetUp();
    logIn();
    window = std::make_unique<Window>();
    root = new ViewController();
    window->setRootViewController(root);
    window->show();
    screen = new CompBabyInfoViewController();
    nav = new NavigationController(screen);
    root->presentViewController(nav, false);
    NotificationCenter::defaultCenter().addObserverOfEveryName(&observer, [this](const Notification& n) { posted << n.name; });
  }
  void TearDown() override {
    // The observer's callback writes to posted through this, so it is removed before the window
    // and the base fixture go and post anything more.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    window.reset();
    CentreTest::TearDown();
  }
  std::unique_ptr<Window> window;
  ViewController* root = nullptr;
  // A finished flow is dismissed and its controllers may be deleted with it; QPointer turns null
  // then, which is why the waits test screen before reading closed.
  QPointer<CompBabyInfoViewController> screen;
  QPointer<NavigationController> nav;
  QObject observer;
  QStringList posted;
};
}  // namespace

TEST_F(ProfileCompletionTest, TheCardHasOnlySaveAndNoClose) {
  ASSERT_TRUE(screen->editBabyInfoView);
  EXPECT_EQ(screen->editBabyInfoView->style, 1u);
  // Centred across a width of 1024: 292 + 440 + 292.
  EXPECT_EQ(screen->showView->geometry(), QRect(292, 94, 440, 525));
  EXPECT_EQ(screen->editBabyInfoView->cancelButton, nullptr);
  QStringList titles;
  for (auto* b : screen->view()->findChildren<Button*>()) titles << b->currentTitle();
  EXPECT_TRUE(titles.contains("保存"));
  EXPECT_FALSE(titles.contains("取消"));
}

TEST_F(ProfileCompletionTest, WithoutAPictureItEndsAfterTheMemberAnswerAndReportsTheDeviceEveryTime) {
  // The flag is set beforehand, yet one report is expected below: a save without a picture does
  // not let it hold the report back.
  UserDefaults::standard().setBool(true, "have_actived_device");
  screen->editOKAction(BabyBaseInfo::initBabyBaseInfoWithName("豆豆", "2", "2022-01-02", QImage()));
  ASSERT_TRUE(waitUntil([&] { return screen && screen->closed; }, 10000));
  EXPECT_TRUE(posted.contains("UpdateBabyInfoPerLoginState"));
  EXPECT_TRUE(posted.contains("ReloadBabyInfo"));
  // The two names tell the paths apart: ReloadBabyInfo ends a save without a picture,
  // RefreshBabyInfoFromServer one with a picture.
  EXPECT_FALSE(posted.contains("RefreshBabyInfoFromServer"));
  EXPECT_EQ(server.lastCall("qiv.getMemberBasicInfo")->param("need"), "baby,new_notification_num,extcredit,uc");
  EXPECT_EQ(callsOf("qiv.uploadKidAvatar"), 0);
  // Polled separately, since the report may reach the server after the screen has closed.
  EXPECT_TRUE(waitUntil([&] { return callsOf("biz.setUserActivateInfo") == 1; }, 10000));
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidNickname)), "豆豆");
  // The whole log-in flow is gone.
  EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 3000));
}

TEST_F(ProfileCompletionTest, WithAPictureTheReportFollowsOnlyTheFirstUpload) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      // The first round's flow has been dismissed, so the second needs a new screen and navigation
      // controller.
      screen = new CompBabyInfoViewController();
      nav = new NavigationController(screen);
      root->presentViewController(nav, false);
    }
    // Without this the second round could pass on names left by the first.
    posted.clear();
    QImage pic(120, 120, QImage::Format_ARGB32);
    // A different colour each round shows that the second save replaces the picture file: pixel
    // (80, 80) must turn from magenta to cyan.
    pic.fill(round == 0 ? Qt::magenta : Qt::cyan);
    screen->editBabyInfoView->chooseImg(pic, false);
    screen->editBabyInfoView->babyNameTF->setText("豆豆");
    screen->editBabyInfoView->okAction();
    ASSERT_TRUE(waitUntil([&] { return screen && screen->closed; }, 15000));
    EXPECT_TRUE(posted.contains("RefreshBabyInfoFromServer"));
    EXPECT_FALSE(posted.contains("ReloadBabyInfo"));
    EXPECT_TRUE(UserDefaults::standard().boolForKey("have_actived_device"));
    const QImage saved(QivFileUtil::documentDirectory() + "/userBabyIcon.png");
    EXPECT_EQ(saved.pixelColor(80, 80), round == 0 ? QColor(Qt::magenta) : QColor(Qt::cyan));
    EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 3000));
  }
  // Leaves time for a second report to arrive; the count of 1 covers both rounds, the flag set in
  // the first having stopped the other.
  QTest::qWait(500);
  EXPECT_EQ(callsOf("biz.setUserActivateInfo"), 1);
}

TEST_F(ProfileCompletionTest, AFailedUploadLeavesTheScreenOpenForAnotherTry) {
  Misbehaviour how;
  how.httpStatus = 500;
  // Only the first upload fails, so the second try runs against a server that answers normally.
  how.times = 1;
  server.setMisbehaviour("upload.kidAvatar", how);
  screen->editBabyInfoView->okAction();  // the default picture it shows is uploaded
  // A failed try never sets closed; saving going back to false is what marks its end.
  ASSERT_TRUE(waitUntil([&] { return !screen->saving; }, 15000));
  QStringList bars;
  for (auto* bar : screen->view()->findChildren<NotificationBar*>()) bars << bar->text();
  EXPECT_TRUE(bars.contains("头像上传失败"));
  EXPECT_FALSE(screen->closed);
  EXPECT_EQ(root->presentedViewController(), nav.data());
  // The second try updates the child the first one created.
  screen->editBabyInfoView->okAction();
  ASSERT_TRUE(waitUntil([&] { return screen && screen->closed; }, 15000));
  EXPECT_EQ(server.lastCall("qiv.setKidInfo")->param("kid_id"), UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidId)));
}

// The family is logged out (as an expired log-in ends a session) while its
// save is on the way: the answer of the save or of the picture's upload comes
// afterwards. It belongs to the family that has gone: nothing of the child is
// stored or written, nothing is reported, and the save ends.
TEST_F(ProfileCompletionTest, AnswersOfASaveArrivingAfterALogOutChangeNothing) {
  // The log-out falls at two points of the chain: before the child's save is answered, and after
  // that answer but before the upload's.
  for (const char* held : {"qiv.setKidInfo", "upload.kidAvatar"}) {
    SCOPED_TRACE(held);
    logIn();
    server.setMisbehaviour(held, {.hold = true, .times = 1});
    QImage pic(120, 120, QImage::Format_ARGB32);
    pic.fill(Qt::magenta);
    screen->editBabyInfoView->chooseImg(pic, false);
    screen->editBabyInfoView->babyNameTF->setText("豆豆");
    screen->editBabyInfoView->okAction();
    // The request must have reached the server and be held there before the log-out, or the answer
    // would not be a late one.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 15000));
    QivConfigUtil::logout();
    // Cleared after the log-out, so that only what the late answer sets off is looked at.
    posted.clear();
    server.releaseHeld();
    // The answer is dropped, but saving still has to go back to false, or the screen could not be
    // used for another save.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0 && !screen->saving; }, 15000));
    EXPECT_FALSE(UserDefaults::standard().contains(k(QivConfigUtil::kKidNickname)));
    EXPECT_FALSE(QFile::exists(QivFileUtil::documentDirectory() + "/userBabyIcon.png"));
    EXPECT_FALSE(posted.contains("refreshWebForLogin"));
    QStringList bars;
    for (auto* bar : screen->view()->findChildren<NotificationBar*>()) bars << bar->text();
    EXPECT_EQ(bars, QStringList());
    // The screen stays open, and the next round uses this same one after logging in again.
    EXPECT_FALSE(screen->closed);
    server.clearMisbehaviour();
  }
}
