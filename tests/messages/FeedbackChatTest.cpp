// The feedback chat against the stand-in server: sending, polling, the
// failed-send state and the unread count.
#include <gtest/gtest.h>

#include <QTest>
#include <optional>

#include "MessagesFixture.h"
#include "UserInput.h"
#include "platform/ui/Window.h"
#include "messages/FeedbackController.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/TextField.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {
// The first point of a label, on a 2-point grid, where a tap meets the link
// with that address; none when no such link is drawn.
std::optional<QPointF> pointOfLink(RichTextLabel* label, const QString& url) {
  for (qreal y = 1; y < label->height(); y += 2)
    for (qreal x = 1; x < label->width(); x += 2)
      if (label->linkAt(QPointF(x, y)).url.toString() == url) return QPointF(x, y);
  return std::nullopt;
}

class FeedbackChatTest : public MessagesTest {
 protected:
  // A chat pane that has appeared.
  std::unique_ptr<FeedbackController> openChat() {
    auto chat = std::make_unique<FeedbackController>(QRect(0, 0, 820, 709));
    chat->view()->resize(820, 709);
    chat->beginAppearanceTransition(true, false);
    chat->endAppearanceTransition();
    return chat;
  }
  static QString statusOf(int index) {
    const auto all = QivDBUtil::getMessageArray();
    return index < all.size() ? all[index]->sendStatus : QStringLiteral("<none>");
  }
  static QList<Button*> resendButtons(FeedbackController& chat) {
    return chat.view()->findChildren<Button*>(QStringLiteral("resendButton"));
  }
  static int visibleResendButtons(FeedbackController& chat) { return int(resendButtons(chat).size()); }
};
}  // namespace

TEST_F(FeedbackChatTest, SendShowsAtOnceAndTheReplyArrivesByThePoll) {
  server.setValue(QStringLiteral("guestbook.replyDelayMs"), 0);
  auto chat = openChat();
  EXPECT_TRUE(chat->messageArr.isEmpty());
  const QString text = QStringLiteral("  故事很好听<font color='red'>，< 能多一些吗");
  chat->messageText->setText(text);
  chat->sendMessage();
  // Shown and stored before the server answers, exactly as typed.
  ASSERT_EQ(chat->messageArr.size(), 1);
  EXPECT_EQ(chat->tableView->numberOfRowsInSection(0), 1);
  EXPECT_EQ(chat->m_labelArray[0]->plainText(), text + QStringLiteral(" "));
  EXPECT_EQ(QivDBUtil::getMessageArray().value(0)->context, text);
  EXPECT_TRUE(chat->messageText->text().isEmpty());
  ASSERT_TRUE(waitUntil([] { return statusOf(0) == FeedbackMessage::kSent; }, 15000)) << statusOf(0).toStdString();
  const auto call = server.lastCall(QStringLiteral("qiv.guestbook"));
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->param(QStringLiteral("message")), text);
  EXPECT_EQ(call->param(QStringLiteral("mode")).count(QLatin1Char(',')), 2);
  EXPECT_GT(call->param(QStringLiteral("width_px")).toInt(), 0);
  EXPECT_EQ(visibleResendButtons(*chat), 0);

  chat->requestReplies();
  ASSERT_TRUE(waitUntil([&] { return chat->messageArr.size() == 2; }, 15000));
  const FeedbackMessagePtr reply = chat->messageArr[1];
  EXPECT_EQ(reply->inOrOut, FeedbackMessage::kReply);
  EXPECT_FALSE(reply->replyid.isEmpty());
  // The reply's link, phone number and e-mail address are links of its bubble.
  const RichTextLabel* label = chat->m_labelArray[1];
  ASSERT_EQ(label->links().size(), 3);
  QStringList urls;
  for (const auto& l : label->links()) urls << l.url.toString();
  EXPECT_TRUE(urls.filter(QStringLiteral("/pages/help.html")).size() == 1) << urls.join(' ').toStdString();
  EXPECT_TRUE(urls.contains(QStringLiteral("tel:400-8008800"))) << urls.join(' ').toStdString();
  EXPECT_TRUE(urls.contains(QStringLiteral("mailto:service@wenlo.example.com"))) << urls.join(' ').toStdString();
  // Each link covers its address only, not the words written after it.
  for (const auto& l : label->links()) {
    const QString covered = label->plainText().mid(l.start, l.length);
    EXPECT_TRUE(l.url.toString().endsWith(covered)) << covered.toStdString();
  }
  // The user's own text, quoted in the reply, stays text: the bubble has no picture and no colour.
  EXPECT_TRUE(label->plainText().contains(QStringLiteral("<font color='red'>")));
  EXPECT_TRUE(chat->wk_markupParser.images.isEmpty());
  EXPECT_EQ(chat->wk_markupParser.color, QColor(0, 0, 0));
  // Each opens outside: the page in the browser, the number in the
  // dialler, the address in the mail program.
  for (const auto& l : label->links()) chat->openLink(l.url);
  EXPECT_EQ(openedUrls.size(), 3) << openedUrls.join(' ').toStdString();
  EXPECT_EQ(openedUrls.filter(QStringLiteral("/pages/help.html")).size(), 1);
  EXPECT_TRUE(openedUrls.contains(QStringLiteral("tel:400-8008800")));
  EXPECT_TRUE(openedUrls.contains(QStringLiteral("mailto:service@wenlo.example.com")));
  openedUrls.clear();

  // The next poll finds the same reply id: nothing new.
  server.clearReceivedCalls();
  chat->requestReplies();
  ASSERT_TRUE(waitUntil([&] { return server.lastCall(QStringLiteral("qiv.getGuestbookReplyList")).has_value(); }, 15000));
  QTest::qWait(300);
  EXPECT_EQ(chat->messageArr.size(), 2);
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), 2);
}

TEST_F(FeedbackChatTest, RepliesAreToldApartByTheirReplyId) {
  auto chat = openChat();
  auto rec = [](const char* id, const char* text) {
    return QVariantMap{{"reply_id", id}, {"reply_content", text}, {"guestbook_id", "1"}, {"user_id", "u"},
                       {"create_ts", "2026-01-01 10:00:00"}};
  };
  chat->handleReplies({{"replys", QVariantList{rec("7", "一"), rec("7", "一again"), rec("", "no id"), rec("8", "二")}}});
  ASSERT_EQ(chat->messageArr.size(), 2);
  EXPECT_EQ(chat->messageArr[0]->context, QStringLiteral("一"));
  EXPECT_EQ(chat->messageArr[1]->context, QStringLiteral("二"));
  chat->handleReplies({{"replys", QVariantList{rec("8", "二"), rec("9", "三")}}});
  EXPECT_EQ(chat->messageArr.size(), 3);
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), 3);
  // Not a list, or records that are not maps: nothing happens.
  chat->handleReplies({{"replys", "garbage"}});
  chat->handleReplies({{"replys", QVariantList{1, "x"}}});
  EXPECT_EQ(chat->messageArr.size(), 3);
}

TEST_F(FeedbackChatTest, AFailedSendIsStoredAsFailedAndSentAgainByItsButton) {
  server.setMisbehaviour(QStringLiteral("qiv.guestbook"), {.httpStatus = 500, .times = 1});
  auto chat = openChat();
  chat->messageText->setText(QStringLiteral("第一条"));
  chat->sendMessage();
  ASSERT_TRUE(waitUntil([] { return statusOf(0) == FeedbackMessage::kFailed; }, 15000)) << statusOf(0).toStdString();
  EXPECT_EQ(chat->messageArr.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return visibleResendButtons(*chat) == 1; }, 5000));
  // The button sits beside the bubble, not over its text.
  Button* resend = resendButtons(*chat).value(0);
  ASSERT_TRUE(resend);
  const QRect textRect = chat->m_labelArray[0]->geometry();
  EXPECT_FALSE(resend->geometry().intersects(textRect));

  // Over a restart the message keeps its state.
  chat.reset();
  chat = openChat();
  ASSERT_EQ(chat->messageArr.size(), 1);
  EXPECT_EQ(chat->messageArr[0]->sendStatus, FeedbackMessage::kFailed);
  ASSERT_TRUE(waitUntil([&] { return visibleResendButtons(*chat) == 1; }, 5000));
  resendButtons(*chat).value(0)->sendActionsForEvent();
  ASSERT_TRUE(waitUntil([] { return statusOf(0) == FeedbackMessage::kSent; }, 15000)) << statusOf(0).toStdString();
  EXPECT_EQ(QivDBUtil::getMessageArray().size(), 1);
  ASSERT_TRUE(waitUntil([&] { return visibleResendButtons(*chat) == 0; }, 5000));
  int sends = 0;
  for (const SandboxCall& c : server.receivedCalls()) sends += c.method == QLatin1String("qiv.guestbook");
  EXPECT_EQ(sends, 2);
}

TEST_F(FeedbackChatTest, ARefusedOrDroppedSendCountsAsFailed) {
  struct Case {
    Misbehaviour how;
    const char* what;
  };
  const Case cases[] = {{{.retcode = 3}, "refused"}, {{.dropConnection = true}, "dropped"}, {{.brokenBody = true}, "garbage"}};
  int index = 0;
  auto chat = openChat();
  for (const Case& c : cases) {
    Misbehaviour how = c.how;
    how.times = 1;
    server.setMisbehaviour(QStringLiteral("qiv.guestbook"), how);
    chat->messageText->setText(QString::fromLatin1(c.what));
    chat->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return statusOf(index) == FeedbackMessage::kFailed; }, 15000)) << c.what;
    ++index;
  }
}

TEST_F(FeedbackChatTest, NothingIsStoredForAnEmptyTextOrWithoutNetwork) {
  auto chat = openChat();
  chat->messageText->setText(QStringLiteral(" \n\t "));
  chat->sendMessage();
  EXPECT_TRUE(chat->messageArr.isEmpty());
  EXPECT_EQ(ProgressHUD::HUDForView(chat->tableView)->labelText(), QStringLiteral("请给点意见"));
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  chat->messageText->setText(QStringLiteral("有网吗"));
  chat->sendMessage();
  EXPECT_TRUE(chat->messageArr.isEmpty());
  EXPECT_TRUE(QivDBUtil::getMessageArray().isEmpty());
}

TEST_F(FeedbackChatTest, AppearingZeroesTheUnreadCount) {
  UserDefaults& d = UserDefaults::standard();
  d.setString(QStringLiteral("3"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForFeedback));
  d.removeObjectForKey(QString::fromLatin1(QivConfigUtil::kReadTimeForFeedback));
  auto chat = openChat();
  EXPECT_EQ(d.stringForKey(QString::fromLatin1(QivConfigUtil::kNotifitionCountForFeedback)), QStringLiteral("0"));
  const QDateTime read = QDateTime::fromString(d.stringForKey(QString::fromLatin1(QivConfigUtil::kReadTimeForFeedback)),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_TRUE(read.isValid());
  EXPECT_LT(qAbs(read.secsTo(QDateTime::currentDateTime())), 5);
  // An empty store polls at once (building and appearing).
  ASSERT_TRUE(waitUntil([&] {
    int n = 0;
    for (const SandboxCall& c : server.receivedCalls()) n += c.method == QLatin1String("qiv.getGuestbookReplyList");
    return n == 2;
  }, 15000));
}

namespace {
QVariantMap replyRecord(const QString& id, const QString& text) {
  return {{"reply_id", id}, {"reply_content", text}, {"guestbook_id", "1"}, {"user_id", "u"},
          {"create_ts", "2026-01-01 10:00:00"}};
}
}  // namespace

// A number, address or link that comes more than once in a reply is a link
// at each place it stands (each was looked for from the start of the text,
// so only its first place was one).
TEST_F(FeedbackChatTest, WhatComesTwiceInAReplyIsALinkAtBothPlaces) {
  struct Case {
    const char* text;
    const char* link;
    const char* url;
  };
  const Case cases[] = {{"打 400-8008800 或 400-8008800 都行", "400-8008800", "tel:400-8008800"},
                        {"看 http://a.cn/x 再看 http://a.cn/x", "http://a.cn/x", "http://a.cn/x"},
                        {"写信 kf@a.cn\n或 kf@a.cn", "kf@a.cn", "mailto:kf@a.cn"}};
  auto chat = openChat();
  int id = 0;
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text), link = QString::fromUtf8(c.link);
    chat->handleReplies({{"replys", QVariantList{replyRecord(QString::number(++id), text)}}});
    const RichTextLabel* label = chat->m_labelArray.value(chat->messageArr.size() - 1);
    ASSERT_TRUE(label) << c.text;
    QList<int> starts;
    for (const auto& l : label->links())
      if (l.url.toString() == QString::fromUtf8(c.url)) starts << l.start;
    EXPECT_EQ(starts, (QList<int>{int(text.indexOf(link)), int(text.lastIndexOf(link))})) << c.text;
  }
}

// Tapped in the window, the number in a reply opens the dialler and the
// address the mail program, each with the right address.
TEST_F(FeedbackChatTest, TappingANumberOrAnAddressInAReplyOpensItsProgram) {
  Window window;
  auto* chat = new FeedbackController(QRect(0, 0, 820, 624));
  window.setRootViewController(chat);
  window.makeKeyAndVisible();
  chat->handleReplies({{"replys", QVariantList{replyRecord(QStringLiteral("1"),
      QStringLiteral("请拨打 400-8008800，也可以写信到 service@wenlo.example.com 告诉我们更多。"))}}});
  ASSERT_EQ(chat->m_labelArray.size(), 1);
  RichTextLabel* label = chat->m_labelArray[0];
  ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }, 5000));
  for (const QString url : {QStringLiteral("tel:400-8008800"), QStringLiteral("mailto:service@wenlo.example.com")}) {
    SCOPED_TRACE(url.toStdString());
    const std::optional<QPointF> at = pointOfLink(label, url);
    ASSERT_TRUE(at.has_value());
    openedUrls.clear();
    UserInput::clickAt(label, *at);
    EXPECT_EQ(openedUrls, QStringList{url});
  }
}

// A reply of thousands of numbers, each a link, is prepared in a time that
// grows with its length: eight times the numbers take about eight times as
// long (a reply of 16,000 took 2.9 s when the work grew with the square of
// the links). Measured as the main thread's processor time, which other
// work on the machine does not add to.
TEST_F(FeedbackChatTest, AReplyOfThousandsOfNumbersIsPreparedInTimeThatGrowsWithItsLength) {
  auto chat = openChat();
  const auto cpuMs = [] {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  QList<double> ms;
  int id = 0;
  for (int numbers : {2000, 16000}) {
    QString text = QStringLiteral("请拨打");
    for (int i = 0; i < numbers; ++i) text += QStringLiteral(" %1").arg(10000000 + (i * 7919) % 89999999);
    chat->messageArr.clear();
    const double start = cpuMs();
    chat->handleReplies({{"replys", QVariantList{replyRecord(QString::number(++id), text)}}});
    ms << cpuMs() - start;
    ASSERT_EQ(chat->m_labelArray.size(), 1);
    EXPECT_EQ(chat->m_labelArray[0]->links().size(), numbers);
  }
  EXPECT_LT(ms[1], 16 * ms[0]) << ms[0] << " ms for 2,000 numbers, " << ms[1] << " ms for 16,000";
}

// Each family at the device sees its own conversation with the maker's
// service, and the device's own (written while nobody was signed in) stays
// where it was written; the pane left open follows the change.
TEST_F(FeedbackChatTest, EachFamilySeesOnlyItsOwnConversation) {
  server.setValue(QStringLiteral("guestbook.replyDelayMs"), 0);
  struct Writer {
    const char* what;
    QString token, userId, text;
  };
  const Writer writers[] = {
      {"the device", QString(), QString(), QStringLiteral("没登录时写的")},
      {"the first family", QStringLiteral("token-one"), QStringLiteral("1001"), QStringLiteral("小文妈妈的留言")},
      {"the second family", QStringLiteral("token-two"), QStringLiteral("1002"), QStringLiteral("小乐爸爸的留言")},
  };
  for (const Writer& w : writers)
    if (!w.token.isEmpty()) server.addAccount(w.token, {{"user_id", w.userId}, {"nickname", w.what}});
  auto signInAs = [](const Writer& w) {
    if (w.token.isEmpty()) {
      QivConfigUtil::logout();
      return;
    }
    QivConfigUtil::signInWithToken(w.token);
    QivConfigUtil::setUserId(w.userId);
  };
  auto textsOf = [](const QList<FeedbackMessagePtr>& messages) {
    QStringList texts;
    for (const FeedbackMessagePtr& m : messages)
      if (m->inOrOut == FeedbackMessage::kWritten) texts << m->context;
    return texts;
  };
  // A pane shown as the app shows it: in view, it polls and reads the store.
  auto shownChat = [] {
    auto chat = std::make_unique<FeedbackController>(QRect(0, 0, 820, 709));
    chat->view()->resize(820, 709);
    chat->view()->show();
    return chat;
  };
  // Each writes once, and the reply comes.
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    signInAs(w);
    auto chat = shownChat();
    chat->messageText->setText(w.text);
    chat->sendMessage();
    ASSERT_TRUE(waitUntil([&] { return chat->messageArr.value(0)->sendStatus == FeedbackMessage::kSent; }, 15000));
    chat->requestReplies();
    ASSERT_TRUE(waitUntil([&] { return chat->messageArr.size() == 2; }, 15000));
  }
  // Each, in any order, sees its own message and its reply, and nothing else;
  // a pane left open shows the next one's once it shows again.
  auto chat = shownChat();
  for (const Writer& w : {writers[1], writers[0], writers[2], writers[1]}) {
    SCOPED_TRACE(w.what);
    chat->view()->hide();
    signInAs(w);
    chat->view()->show();
    EXPECT_EQ(textsOf(QivDBUtil::getMessageArray()), QStringList{w.text});
    EXPECT_EQ(QivDBUtil::getMessageArray().size(), 2);
    EXPECT_EQ(textsOf(chat->messageArr), QStringList{w.text});
    EXPECT_EQ(chat->tableView->numberOfRowsInSection(0), 2);
  }
}
