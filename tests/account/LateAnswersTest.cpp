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
#include "api/ApiMethods.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegate.h"
#include "lists/CloudStoryListController.h"
#include "messages/FeedbackController.h"
#include "lists/MyCloudStoryViewController.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "study/BarCodeViewController.h"
#include "study/MyStudyViewController.h"

namespace {
// Adds nothing to CentreTest. Its name groups the two tests below: the first looks at what the
// screens and the store keep, the second at what the caller of a request hears.
class LateAnswersTest : public CentreTest {};

// What a caller heard of one call.
struct Heard : XmlRpcConnectionDelegate {
  // Counted apart, so that a test can tell an answer that was delivered from a call that merely
  // ended. A fresh Heard is needed for each call, as nothing sets the counts back.
  int answers = 0, failures = 0, endsWithoutAnswer = 0;
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse&) override { ++answers; }
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError&) override { ++failures; }
  void requestDidFinishWithoutAnswer(const XmlRpcRequest&) override { ++endsWithoutAnswer; }
  // True from the first callback of whichever kind, so a wait on it ends for delivered, failed and
  // dropped answers alike.
  bool over() const { return answers + failures + endsWithoutAnswer > 0; }
};

using Kind = ApiMethods::Kind;
// Every server method the app calls, and whose its answer is.
const std::pair<const char*, Kind> kEveryMethod[] = {
    {"book.addBookIntoBookRoom", Kind::Account},   {"book.delBookFromBookRoom", Kind::Account},
    {"book.getScanBookListByUid", Kind::Account},  {"book.getBookByIsbn", Kind::Catalogue},
    {"book.getBookRoomsOfScan", Kind::Catalogue},  {"biz.getOrderedGoodList", Kind::Account},
    {"biz.setUserActivateInfo", Kind::Catalogue},  {"qiv.genLoginToken", Kind::Account},
    {"qiv.snsLogin", Kind::Account},               {"qiv.register", Kind::Account},
    {"qiv.isValidPassport", Kind::Account},        {"qiv.sendMobileVerifyCode", Kind::Account},
    {"qiv.resetMobile", Kind::Account},            {"qiv.isBindMobile", Kind::Account},
    {"qiv.getMemberBasicInfo", Kind::Account},     {"qiv.setNickname", Kind::Account},
    {"qiv.setKidInfo", Kind::Account},             {"qiv.setDeviceKidInfo", Kind::Account},
    {"qiv.uploadKidAvatar", Kind::Account},        {"qiv.checkNewCount", Kind::Account},
    {"qiv.getAnnouncementList", Kind::Account},    {"qiv.guestbook", Kind::Account},
    {"qiv.getGuestbookReplyList", Kind::Account},  {"qiv.diggObj", Kind::Account},
    {"qiv.regDevice", Kind::Catalogue},            {"qiv.eventLog", Kind::Catalogue},
    {"qiv.getDoc", Kind::Catalogue},               {"qiv.getAds", Kind::Catalogue},
    {"qiv.getHotKeywords", Kind::Catalogue},       {"qiv.getObjAttrs", Kind::Catalogue},
    {"wenlo.preload", Kind::Catalogue},            {"wenlo.getCatList", Kind::Catalogue},
    {"wenlo.getToplist", Kind::Catalogue},         {"wenlo.getAudioScenes", Kind::Catalogue},
    {"wenlo.getAudioTopics", Kind::Catalogue},     {"wenlo.getAudioList", Kind::Catalogue},
    {"wenlo.getAudioInfo", Kind::Catalogue},       {"wenlo.getAudioTextContent", Kind::Catalogue},
    {"wenlo.searchAudio", Kind::Catalogue},
};

// The keys among these that hold a value.
QStringList stored(const QStringList& keys) {
  // Goes by the presence of a key, not by its value: a key that holds an empty text is reported
  // too. An empty list means that none of the keys is left.
  QStringList found;
  for (const QString& key : keys)
    if (UserDefaults::standard().contains(key)) found << key;
  return found;
}
}  // namespace

// Each row has the server hold one answer, changes the family, lets the answer go and then lists
// what it left behind. The expected list is empty, so a failure names the leftovers.
TEST_F(LateAnswersTest, AnAnswerAskedForByTheFamilyBeforeChangesNothingOfTheNextOne) {
  // The demo family with a bound phone.
  SandboxAccounts::seed(server);
  // A copy of the demo member with a phone added, registered under the demo token, so that the
  // answer about the bound phone has a number that could be left behind.
  QVariantMap demo = SandboxDemo::member();
  demo.insert("bindMobile", "13912345678");
  server.addAccount(SandboxDemo::kToken, demo);

  // Shared by the rows through their captures: ask fills it, done and left read it, and the loop
  // empties it after each row. The rows that go through AppDelegate leave it null.
  std::unique_ptr<ViewController> screen;
  struct Case {
    const char* what;
    const char* method;
    std::function<void()> ask;          // the screen (or the hub) sends the call
    std::function<bool()> done;         // the screen is done with the answer
    std::function<QStringList()> left;  // what of the demo family it left behind
  };
  // A row whose done just returns true has no loading flag to watch and relies on callsEnded in
  // the loop below. The lambdas hold references to locals of this test, so the table must not
  // outlive it.
  const Case cases[] = {
      {"the member information", "qiv.getMemberBasicInfo", [] { AppDelegate::shared()->requestUserInfo(); },
       [] { return true; },
       [] {
         QStringList left = stored({"i_userid", "nickname", "kid_nickname", "kid_middle_img", "header_middle"});
         // kid_id is compared with "0" instead of being looked for: after the change of family the
         // key is expected to hold "0", and a missing key would be reported as well.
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
         // The typed pointer is only for reaching the fields; screen owns the controller. The view
         // is asked for before the button and the label are used, and the new name is set after
         // the edit action and before changeName reads it.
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
         // The cast relies on the ask of the same row having put this type of controller into
         // screen, so the three lambdas of a row must be changed together.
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
      {"the scanner's list", "book.addBookIntoBookRoom",
       [&] {
         auto* scanner = new BarCodeViewController();
         screen.reset(scanner);
         scanner->view();
         // No scan takes place: the code and the book found for it are written straight into the
         // fields, and the favourite action then sends the call.
         scanner->_stringValue = QStringLiteral("9787020002207");
         scanner->_childrenBookDic = {{"book", QVariantMap{{"book_id", "b-1"}}}};
         scanner->favoriteBookAction();
       },
       [] { return true; },
       [] {
         // Looks at the list kept in UserDefaults, not at the screen, since that list would
         // outlive the scanner and meet the next family.
         return UserDefaults::standard().arrayForKey(QString::fromLatin1(QivConfigUtil::kCachkey)).isEmpty()
                    ? QStringList()
                    : QStringList{"scanned books"};
       }},
      {"the chat", "qiv.getGuestbookReplyList",
       [&] {
         // Put on the server before the screen opens, so that the held answer carries a reply
         // which could be stored. The user id comes from the demo member, both in "who" and in
         // "user_id".
         server.setValue("guestbook.replies",
                         QVariantList{QVariantMap{{"who", "user:" + demo.value("user_id").toString()},
                                                  {"due", 0},
                                                  {"guestbook_id", "1"},
                                                  {"reply_id", "5001"},
                                                  {"user_id", demo.value("user_id")},
                                                  {"reply_content", "小文妈妈，您的建议收到了"},
                                                  {"create_ts", "2026-12-16 10:00:00"}}});
         screen = std::make_unique<FeedbackController>(QRect(0, 0, 820, 709));
         screen->view();
       },
       [] { return true; },
       [] { return QivDBUtil::getMessageArray().isEmpty() ? QStringList() : QStringList{"replies"}; }},
      {"the unread counts", "qiv.checkNewCount", [] { AppDelegate::shared()->requestUserStatus(); },
       [] { return true; },
       [] {
         QStringList left =
             stored({"notifitionCountForPublic", "notifitionCountForSystem", "notifitionCountForFeedback"});
         // Besides leftover counts, this row checks that the late answer has not ended or replaced
         // the next family's log-in.
         if (QivConfigUtil::getToken() != QLatin1String("the-next-family")) left << "the next family's log-in";
         return left;
       }},
  };
  // The calls that earlier tests of the process left open: no calls of these.
  const QStringList openBefore = XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers();
  // Compares identifiers instead of waiting for no open calls at all, as a call left over from an
  // earlier test might never end. It waits for every newer call, not only the held one.
  auto callsEnded = [&openBefore] {
    for (const QString& id : XmlRpcConnectionManager::sharedManager().activeConnectionIdentifiers())
      if (!openBefore.contains(id)) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logIn();
    // Set before ask, or the answer could slip through unheld. With times = 1 only one call of the
    // method is held.
    server.setMisbehaviour(c.method, {.hold = true, .times = 1});
    c.ask();
    // The request must have reached the server before the log-out; otherwise it would not be a
    // call asked for by the demo family.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
    QivConfigUtil::logout();
    QivConfigUtil::signInWithToken(QStringLiteral("the-next-family"));
    server.releaseHeld();
    // An empty heldCount only says that the server let go. The client's calls and the screen must
    // be done too, or the check below could pass simply because the answer had not arrived yet.
    ASSERT_TRUE(waitUntil([&] {
      return server.heldCount() == 0 && callsEnded() && c.done();
    }, 15000));
    EXPECT_EQ(c.left(), QStringList());
    // Only after left, which reads the screen. The log-out that follows ends the next family's
    // session before the coming row logs the demo family in.
    screen.reset();
    QivConfigUtil::logout();
  }
}

// Every server method the app calls says whose its answer is, and the client
// holds to it for every method alike: asked for by one family and answered
// after a log-out or after another family's log-in, the family's answers reach
// nobody (the caller only hears that the call is over), the catalogue's reach
// their caller.
TEST_F(LateAnswersTest, EveryMethodsLateAnswerGoesByItsKind) {
  // Turned into the type that ApiMethods::all() is compared with. The comparison includes the
  // order, so a method that is added, moved or given another kind there has to be changed in
  // kEveryMethod too.
  QList<std::pair<QString, Kind>> table;
  for (const auto& [method, kind] : kEveryMethod) table.append({QString::fromLatin1(method), kind});
  EXPECT_EQ(ApiMethods::all(), table);
  // A method nobody classified is the family's.
  EXPECT_EQ(ApiMethods::kindOf(QStringLiteral("qiv.someNewMethod")), Kind::Account);

  struct Change {
    const char* what;
    std::function<void()> happen;
  };
  // The row "nothing" is the control: with the family unchanged, even an account answer must
  // arrive. Its label is compared by text further down, so the two must stay the same.
  const Change changes[] = {
      {"a log-out", [] { QivConfigUtil::logout(); }},
      {"another family's log-in", [] { QivConfigUtil::signInWithToken(QStringLiteral("the-next-family")); }},
      {"nothing", [] {}},
  };
  // 3 changes times 39 methods make 117 rounds, each with its own log-in, held call and listener.
  for (const Change& change : changes) {
    for (const auto& [method, kind] : table) {
      SCOPED_TRACE(std::string(change.what) + ": " + method.toStdString());
      logIn();
      server.setMisbehaviour(method, {.hold = true, .times = 1});
      // Declared before the call that reports to it, so it is destroyed after it.
      Heard heard;
      ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, method);
      ASSERT_TRUE(call.sendRequestWithXMLDelegate(&heard));
      ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
      change.happen();
      server.releaseHeld();
      ASSERT_TRUE(waitUntil([&] { return heard.over(); }, 15000));
      const bool familyChanged = std::string_view(change.what) != "nothing";
      // For example, qiv.diggObj after a log-out gives no answer, no failure and one end without
      // answer; qiv.getDoc after the same log-out gives one answer, and so does qiv.diggObj when
      // nothing changed.
      if (kind == Kind::Account && familyChanged) {
        EXPECT_EQ(heard.answers + heard.failures, 0);
        EXPECT_EQ(heard.endsWithoutAnswer, 1);
      } else {
        EXPECT_EQ(heard.answers, 1);
      }
      // Leaves no rule for this method on the server and no family signed in, so the next round
      // starts alike whichever change came before.
      server.clearMisbehaviour(method);
      QivConfigUtil::logout();
    }
  }
}
