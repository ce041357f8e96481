// Answers that change the account's state, coming late: asked for while the
// demo family was signed in, they arrive after it has logged out and the next
// family has signed in. Nothing of the demo family lands on the next one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "CentreFixture.h"
#include "CoreMethods.h"
#include "accounts/SandboxAccounts.h"
#include "account/ParentInfoViewController.h"
#include "account/UserInfoViewController.h"
#include "account/VKRoundCornerButton.h"
#include "app/AppDelegate.h"
#include "lists/CloudStoryListController.h"
#include "lists/MyCloudStoryViewController.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "store/QivConfigUtil.h"
#include "study/MyStudyViewController.h"

namespace {
class LateAnswersTest : public CentreTest {};

// The keys among these that hold a value.
QStringList stored(const QStringList& keys) {
  QStringList found;
  for (const QString& key : keys)
    if (UserDefaults::standard().contains(key)) found << key;
  return found;
}
}  // namespace

TEST_F(LateAnswersTest, AnAnswerAskedForByTheFamilyBeforeChangesNothingOfTheNextOne) {
  // The demo family with a bound phone.
  SandboxAccounts::seed(server);
  QVariantMap demo = SandboxDemo::member();
  demo.insert("bindMobile", "13912345678");
  server.addAccount(SandboxDemo::kToken, demo);

  std::unique_ptr<ViewController> screen;
  struct Case {
    const char* what;
    const char* method;
    std::function<void()> ask;          // the screen (or the hub) sends the call
    std::function<bool()> done;         // the screen is done with the answer
    std::function<QStringList()> left;  // what of the demo family it left behind
  };
  const Case cases[] = {
      {"the member information", "qiv.getMemberBasicInfo", [] { AppDelegate::shared()->requestUserInfo(); },
       [] { return true; },
       [] {
         QStringList left = stored({"i_userid", "nickname", "kid_nickname", "kid_middle_img", "header_middle"});
         if (UserDefaults::standard().stringForKey("kid_id") != "0") left << "kid_id";
         return left;
       }},
      {"the bound phone", "qiv.isBindMobile",
       [&] {
         screen = std::make_unique<UserInfoViewController>();
         screen->view()->resize(737, 709);
       },
       [] { return true; }, [] { return stored({"bindMobile"}); }},
      {"the parent's nickname", "qiv.setNickname",
       [&] {
         auto* parent = new ParentInfoViewController();
         screen.reset(parent);
         parent->view();
         parent->editButton->sendActionsForEvent();
         parent->nickNameLabel->setText(QStringLiteral("小文爸爸"));
         parent->changeName();
       },
       [] { return true; }, [] { return stored({"nickname"}); }},
      {"the bought stories", "biz.getOrderedGoodList",
       [&] { screen = std::make_unique<MyCloudStoryViewController>(-11); },
       [&] { return !static_cast<MyCloudStoryViewController*>(screen.get())->myCloudStoryListVC->isLoading; },
       [&] {
         return static_cast<MyCloudStoryViewController*>(screen.get())->myCloudStoryListVC->goodsListArray.isEmpty()
                    ? QStringList()
                    : QStringList{"bought stories"};
       }},
      {"the study room", "book.getScanBookListByUid",
       [&] {
         screen = std::make_unique<MyStudyViewController>(0, QVariantMap());
         screen->view();
       },
       [&] { return !static_cast<MyStudyViewController*>(screen.get())->isLoading; },
       [&] {
         return static_cast<MyStudyViewController*>(screen.get())->bookListArray.isEmpty() ? QStringList()
                                                                                             : QStringList{"books"};
       }},
  };
  // The calls that earlier tests of the process left open: no calls of these.
  const QStringList openBefore = XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers();
  auto callsEnded = [&openBefore] {
    for (const QString& id : XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers())
      if (!openBefore.contains(id)) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logIn();
    server.setMisbehaviour(c.method, {.hold = true, .times = 1});
    c.ask();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    QivConfigUtil::logout();
    QivConfigUtil::signInWithToken(QStringLiteral("the-next-family"));
    server.releaseHeld();
    ASSERT_TRUE(waitUntil([&] {
      return server.heldCount() == 0 && callsEnded() && c.done();
    }, 15000));
    EXPECT_EQ(c.left(), QStringList());
    screen.reset();
    QivConfigUtil::logout();
  }
}
