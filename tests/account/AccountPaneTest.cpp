// The account pane: its rows logged in and out, the bound phone, log-out and
// the birthday of a logged-out family.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "CentreFixture.h"
#include "CoreMethods.h"
#include "accounts/SandboxAccounts.h"
#include "account/BindMobileViewController.h"
#include "account/DatePickerViewController.h"
#include "account/UserInfoViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TableViewCell.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "TestSettings.h"

namespace {

// Reads the pane's rows in two ways: titles() takes them from the data array, detailOf() from the
// label in the table cell, so a test can tell stored rows from what is displayed.
class AccountPaneTest : public CentreTest {
 protected:
  // The caller owns the pane. The fixed size makes the layout repeatable, which the table height
  // checks rely on.
  std::unique_ptr<UserInfoViewController> open() {
    auto pane = std::make_unique<UserInfoViewController>();
    pane->view()->resize(737, 709);
    return pane;
  }
  // Gives one inner list per section, holding column 1 of each row. A row that is too short yields
  // an empty title instead of an out-of-range access.
  static QList<QStringList> titles(const UserInfoViewController& pane) {
    QList<QStringList> out;
    for (const auto& section : pane.userInfoDataArray) {
      QStringList s;
      for (const QVariantList& row : section) s << row.value(1).toString();
      out << s;
    }
    return out;
  }
  // A missing row gives "<no row>" while a cell without a detail label gives an empty string, so a
  // failed comparison shows which of the two happened.
  static QString detailOf(UserInfoViewController& pane, int section, int row) {
    TableViewCell* cell = pane.userInfoTable->cellForRowAtIndexPath(IndexPath{section, row});
    if (!cell) return QStringLiteral("<no row>");
    auto* detail = cell->findChild<Label*>(QStringLiteral("detailLabel"));
    return detail ? detail->text() : QString();
  }
};
}  // namespace

TEST_F(AccountPaneTest, RowsFollowTheLoginStateAndTheExtraFeaturesSwitch) {
  struct Case {
    bool loggedIn;
    bool moreSwitch;
    QList<QStringList> rows;
  };
  // The switch adds the address row, and only for a logged-in family; logged out, the single
  // birthday row is the same with either setting.
  const Case cases[] = {
      {true, true, {{"宝贝信息"}, {"家长信息", "收货地址", "绑定手机", "TavikID"}}},
      {true, false, {{"宝贝信息"}, {"家长信息", "绑定手机", "TavikID"}}},
      {false, true, {{"宝贝生日"}}},
      {false, false, {{"宝贝生日"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "logged in " << c.loggedIn << ", switch " << c.moreSwitch);
    // The cases share one fixture, so the logged-out ones must clear what earlier passes stored,
    // and both settings must be in place before the pane is opened.
    if (c.loggedIn) logIn(); else QivConfigUtil::clearUserInfo();
    QivConfigUtil::setSettingMoreSwitch(c.moreSwitch);
    auto pane = open();
    EXPECT_EQ(titles(*pane), c.rows);
    EXPECT_EQ(pane->loginButton->isVisibleTo(pane->view()), !c.loggedIn);
    EXPECT_EQ(pane->logoutButton->isVisibleTo(pane->view()), c.loggedIn);
    EXPECT_EQ(pane->cloudSynWarningLable->isVisibleTo(pane->view()), !c.loggedIn);
    // Logged in, the height is 609 for five rows as well as for four, so it depends on the login
    // state and not on the number of rows.
    EXPECT_EQ(pane->userInfoTable->height(), c.loggedIn ? 609 : 75);
    // Each row: (type, title, detail, operation).
    for (const auto& section : pane->userInfoDataArray)
      for (const QVariantList& row : section) EXPECT_EQ(row.size(), 4);
    if (c.loggedIn) {
      // The ID row is the last one with or without the address row. Its detail is the user id that
      // logIn() stores, and its operation is empty.
      const QVariantList idRow = pane->userInfoDataArray.value(1).last();
      EXPECT_EQ(idRow.value(2).toString(), "10001");
      EXPECT_TRUE(idRow.value(3).toString().isEmpty());
    } else {
      // Nothing in this test stores a birthday, so the row falls back to the date four years ago.
      EXPECT_EQ(pane->userInfoDataArray.value(0).value(0).value(2).toString(), QivConfigUtil::fourYearsAgoDate());
    }
  }
}

TEST_F(AccountPaneTest, TheBoundNumberComesFromTheServerAndItsRowIsThenClosed) {
  logIn();
  // With the switch off there is no address row, which puts the phone row at section 1, row 1, the
  // index path used below.
  QivConfigUtil::setSettingMoreSwitch(false);
  SandboxAccounts::seed(server);
  // The demo member plus a bound number, registered under the same token that logIn() stores.
  QVariantMap member = SandboxDemo::member();
  member.insert("bindMobile", "13912345678");
  server.addAccount(SandboxDemo::kToken, member);
  // Opening the pane is enough to request the number; the test makes no request itself and waits
  // for the answer to reach the user defaults.
  auto pane = open();
  ASSERT_TRUE(waitUntil([] { return UserDefaults::standard().stringForKey(k(QivConfigUtil::kBindMobile)) == "13912345678"; },
                        10000));
  EXPECT_EQ(pane->telephoneNumber, "13912345678");
  EXPECT_EQ(detailOf(*pane, 1, 1), "13912345678");
  // A bound number is not changed here: the row opens nothing.
  StackedViewController stack(new ViewController());
  pane->psstackedVC = &stack;
  pane->didSelectRowAtIndexPath(pane->userInfoTable, IndexPath{1, 1});
  EXPECT_TRUE(stack.viewControllers().isEmpty());
  // Unbound on the server: the key goes and the row says so.
  server.addAccount(SandboxDemo::kToken, SandboxDemo::member());
  // The pane is already open, so the request is repeated by hand. The wait checks that the key is
  // gone, not merely that its value is empty.
  pane->requestBindTelphoneNumber();
  ASSERT_TRUE(waitUntil([] { return !UserDefaults::standard().contains(k(QivConfigUtil::kBindMobile)); }, 10000));
  EXPECT_EQ(detailOf(*pane, 1, 1), "未绑定");
  pane->didSelectRowAtIndexPath(pane->userInfoTable, IndexPath{1, 1});
  ASSERT_EQ(stack.viewControllers().size(), 1);
  EXPECT_NE(qobject_cast<BindMobileViewController*>(stack.topViewController()), nullptr);
}

TEST_F(AccountPaneTest, AnAnswerArrivingAfterLogOutIsIgnored) {
  logIn();
  QVariantMap member = SandboxDemo::member();
  member.insert("bindMobile", "13912345678");
  server.addAccount(SandboxDemo::kToken, member);
  Misbehaviour slow;
  // The answer is held back 600 ms so that the log-out below comes first. The later wait of 1200
  // ms is twice that, which gives the late answer time to arrive before the key is checked.
  slow.delayMs = 600;
  server.setMisbehaviour("qiv.isBindMobile", slow);
  auto pane = open();
  QivConfigUtil::clearUserInfo();
  ASSERT_TRUE(waitUntil([&] { return callsOf("qiv.isBindMobile") == 1; }, 10000));
  QTest::qWait(1200);
  EXPECT_FALSE(UserDefaults::standard().contains(k(QivConfigUtil::kBindMobile)));
}

TEST_F(AccountPaneTest, LogOutAsksFirstThenSignsOutLocallyWithTheScannedBooks) {
  logIn();
  UserDefaults& d = UserDefaults::standard();
  // Nickname, gender, scanned books and picture are stored first, so that their absence after the
  // log-out proves something.
  d.setString("小文", k(QivConfigUtil::kKidNickname));
  d.setString("2", k(QivConfigUtil::kKidGender));
  d.setObject(QVariantList{QVariantMap{{"barcode", "9787533259563"}}}, k(QivConfigUtil::kCachkey));
  ASSERT_TRUE(QivFileUtil::saveImage(QImage(8, 8, QImage::Format_ARGB32), "userBabyIcon.png"));
  QObject observer;
  int reloads = 0;
  NotificationCenter::defaultCenter().addObserver(&observer, Notifications::ReloadBabyInfo, [&](const Notification&) { ++reloads; });
  auto pane = open();
  pane->logoutAction();
  ASSERT_TRUE(pane->logoutAlert);
  EXPECT_EQ(pane->logoutAlert->title(), "退出");
  pane->logoutAlert->dismissWithClickedButtonIndex(1, false);  // 取消
  EXPECT_FALSE(QivConfigUtil::isNotLogin());
  // Cancelling kept the session, so the action must be able to ask a second time.
  pane->logoutAction();
  pane->logoutAlert->dismissWithClickedButtonIndex(0, false);  // 确定
  // Checked without any wait: the local sign-out is finished when the alert's dismissal returns.
  EXPECT_TRUE(QivConfigUtil::isNotLogin());
  EXPECT_FALSE(d.contains(k(QivConfigUtil::kKidNickname)));
  EXPECT_FALSE(d.contains(k(QivConfigUtil::kCachkey)));
  EXPECT_FALSE(QFile::exists(QivFileUtil::documentDirectory() + "/userBabyIcon.png"));
  EXPECT_EQ(titles(*pane), (QList<QStringList>{{"宝贝生日"}}));
  EXPECT_TRUE(pane->loginButton->isVisibleTo(pane->view()));
  // Exactly one, so the cancelled attempt posted nothing.
  EXPECT_EQ(reloads, 1);
  // The handler refers to local variables of this test and must not outlive them.
  NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(AccountPaneTest, ClosingTheBirthdayPopoverStoresTheWheelsDate) {
  auto pane = open();
  pane->changeBabyBrithday();
  ASSERT_TRUE(pane->popover && pane->datePickerVC);
  // Even untouched, the date on the wheel is stored.
  pane->popover->onDidDismiss(pane->popover);
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday)), QivConfigUtil::fourYearsAgoDate());
  pane->changeBabyBrithday();
  // Two years back lies inside the picker's range of ten years back to ten months ahead, so the
  // wheel keeps the date as set.
  pane->datePickerVC->datePicker->setDate(QDate::currentDate().addYears(-2));
  pane->popover->onDidDismiss(pane->popover);
  const QString stored = UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday));
  EXPECT_EQ(stored, QDate::currentDate().addYears(-2).toString("yyyy-MM-dd"));
  EXPECT_EQ(detailOf(*pane, 0, 0), stored);
}

TEST_F(AccountPaneTest, AnExpiredLogInSwitchesThePaneToTheLoggedOutLayout) {
  logIn();
  auto pane = open();
  // Two sections show that the pane began in the logged-in layout, so the single section below is
  // a real change.
  ASSERT_EQ(pane->userInfoDataArray.size(), 2);
  QivConfigUtil::clearUserInfo();  // the status answer's token 0 logs out
  // The login state is cleared before the post, because the open pane chooses its layout by that
  // state when the notification arrives.
  NotificationCenter::defaultCenter().post(Notifications::UpdateBabyInfoPerLoginState);
  EXPECT_EQ(titles(*pane), (QList<QStringList>{{"宝贝生日"}}));
  EXPECT_TRUE(pane->loginButton->isVisibleTo(pane->view()));
  EXPECT_FALSE(pane->logoutButton->isVisibleTo(pane->view()));
}
