// Screens of the messages: the feedback chat, the message centre with its
// badges, the announcement list and an announcement's text page, filled by
// the stand-in server.
#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

#include "ScreenRegistry.h"
#include "platform/ui/Button.h"
#include "SandboxServer.h"
#include "account/SettingViewController.h"
#include "app/AppDelegate.h"
#include "messages/FeedbackController.h"
#include "messages/PublicMessageDetailViewController.h"
#include "messages/PublicMessageViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

// The stand-in server of these screens, pointed at by the app's requests.
SandboxServer& messagesServer() {
  // Kept between calls, so values set on the server last until they are set back, as
  // announcement_list_empty does.
  static std::unique_ptr<SandboxServer> s;
  if (!s) {
    s = std::make_unique<SandboxServer>();
    s->start();
  }
  // Written on each call and not just at the start, since other screens of the run point the
  // shared delegate at servers of their own.
  AppDelegate::shared()->selectedAPIURL = s->apiUrl();
  HttpClient::setReachableOverride(true);
  return *s;
}

// The personal centre on its messages tab (the centre's second button).
UserMessageViewController* messagesTab(ScreenContext& ctx) {
  auto* centre = new SettingViewController();
  ctx.showRoot(centre);
  // Presses the tab button as a user would, instead of calling the centre's method. The message
  // controller is read from the centre after the wait that follows.
  centre->moreArray.value(1)->sendActionsForEvent();
  ctx.settle(300);
  return centre->UserMessageVC;
}

// The pane on top of the personal centre's stack once it has slid in.
template <typename T>
T* topPane(ScreenContext& ctx, UserMessageViewController* messages, int ms) {
  // The wait comes before the look at the stack, as the pane may still be on its way. A controller
  // of another type gives null, which callers handle.
  ctx.settle(ms);
  return qobject_cast<T*>(messages->psstackedVC->topViewController());
}

// Counts back from the real time, so the chat looks recent on whatever day it is drawn. For
// example, ago(40) at 12:00:00 gives a time of 11:20:00 on the same day.
QString ago(int minutes) {
  return QDateTime::currentDateTime().addSecs(-60 * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An empty store of its own for each chat screen.
void freshStore() {
  static std::unique_ptr<QTemporaryDir> dir;
  // The store goes before its folder does, as the assignment below deletes the previous temporary
  // folder.
  WLDBManager::resetShareInstance();
  dir = std::make_unique<QTemporaryDir>();
  Paths::setHome(dir->path());
  UserDefaults::resetStandard();
  // Called for its effect: it starts the server if needed and points the app at it.
  messagesServer();
}

void storeConversation() {
  // In this conversation, 1 marks the family's own messages and 0 the answers. An answer carries a
  // reply id and no send status; an own message has it the other way round.
  auto add = [](qint64 inOrOut, const QString& replyId, const QString& text, const QString& time,
                const QString& status) {
    auto m = FeedbackMessage::initWithGuestBookId(QStringLiteral("1"), inOrOut, QString(), replyId, text, time);
    m->sendStatus = status;
    QivDBUtil::addMessage(m);
  };
  add(1, QString(), QStringLiteral("你们好！《小熊过河》宝宝每天都要听，能多出一些小熊的故事吗？"), ago(40),
      FeedbackMessage::kSent);
  // The answer holds a web link, a phone number and a mail address in one text, so the chat has
  // three kinds of link to pick out.
  add(0, QStringLiteral("9001"),
      QStringLiteral("谢谢你的反馈！小熊的新故事下周就上架。常见问题请看 http://127.0.0.1:8620/pages/help.html "
                     "或拨打客服电话 400-8008800，也可以写信到 service@wenlo.example.com 告诉我们更多。"),
      ago(38), QString());
  // The bare less-than sign is there on purpose: treated as markup, it could swallow the rest of
  // the text.
  add(1, QString(), QStringLiteral("太好啦 <3 谢谢！"), ago(5), FeedbackMessage::kSent);
  // Stored as failed from the start, so the failure mark shows without a send being tried.
  add(1, QString(), QStringLiteral("下载的故事在哪里找？"), ago(1), FeedbackMessage::kFailed);
}

}  // namespace

SCREEN(feedback_chat, "feedback-chat", "the feedback chat: both sides, links and a message whose send failed") {
  freshStore();
  // Stored before the chat opens, as the chat's rows come from the store that freshStore() has
  // just renewed.
  storeConversation();
  UserMessageViewController* messages = messagesTab(ctx);
  messages->showFeedback();
  auto* chat = topPane<FeedbackController>(ctx, messages, 400);
  if (!chat) return nullptr;
  // Rows count from zero, so the last is the size less one: four messages end at row 3. Scrolling
  // there without animation brings the failed message into view.
  chat->tableView->scrollToRowAtIndexPath(IndexPath::forRow(chat->messageArr.size() - 1),
                                          TableView::ScrollPosition::Bottom, false);
  ctx.settle(200);
  // Returns the chat's own view and not the centre around it.
  return chat->view();
}

SCREEN(feedback_chat_empty, "feedback-chat-empty", "the feedback chat before anything was written") {
  // The new store holds no messages, whatever earlier chat screens wrote into theirs.
  freshStore();
  UserMessageViewController* messages = messagesTab(ctx);
  messages->showFeedback();
  auto* chat = topPane<FeedbackController>(ctx, messages, 300);
  return chat ? chat->view() : nullptr;
}

SCREEN(message_centre, "message-centre", "the message centre with the first announcement and unread badges") {
  messagesServer();
  QivConfigUtil::setSettingMoreSwitch(true);
  // The badge numbers are kept as text in the defaults. Both are written before the tab opens, so
  // it finds them when it is built: 2 for feedback, 5 for the system's messages.
  UserDefaults::standard().setString(QStringLiteral("2"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForFeedback));
  UserDefaults::standard().setString(QStringLiteral("5"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForSystem));
  messagesTab(ctx);
  // Added to the wait inside messagesTab(), to give the first announcement time to arrive.
  ctx.settle(800);
  return nullptr;
}

SCREEN(announcement_list, "announcement-list", "the announcement list, first page") {
  messagesServer();
  UserMessageViewController* messages = messagesTab(ctx);
  messages->showPublicMessageView();
  auto* list = topPane<PublicMessageViewController>(ctx, messages, 800);
  return list ? list->view() : nullptr;
}

SCREEN(announcement_list_empty, "announcement-list-empty", "the announcement list when there is none") {
  // Set before the list is opened, as the list's request has to find the count at 0.
  messagesServer().setValue(QStringLiteral("announcements.count"), 0);
  UserMessageViewController* messages = messagesTab(ctx);
  messages->showPublicMessageView();
  auto* list = topPane<PublicMessageViewController>(ctx, messages, 800);
  // Set back with an empty QVariant after the list has settled. The server lives on, and without
  // this later screens would have no announcements either.
  messagesServer().setValue(QStringLiteral("announcements.count"), QVariant());
  return list ? list->view() : nullptr;
}

SCREEN(announcement_detail, "announcement-detail", "an announcement's text page") {
  messagesServer();
  // Opened from the announcement list, as its rows open their text pages.
  UserMessageViewController* messages = messagesTab(ctx);
  messages->showPublicMessageView();
  ctx.settle(800);
  // Built by hand and not by tapping a row, so the text is known and doesn't depend on the
  // server's list.
  auto* detail = new PublicMessageDetailViewController();
  // Filled before the push, so the page has its content when it comes up. The message mixes line
  // breaks, a bold tag and a link, and the link's %1 becomes the address of the running server.
  detail->dic = {{QStringLiteral("subject"), QStringLiteral("寒假故事会开始啦")},
                 {QStringLiteral("message"),
                  QStringLiteral("亲爱的小朋友和家长：\r\n寒假故事会每天晚上七点开讲，<b>新故事</b>天天有。\r\n"
                                 "点这里看看活动安排：<a href=\"%1/pages/activity.html?from=announcement&\">活动安排</a>"
                                 "\r\n祝大家假期愉快！")
                      .arg(messagesServer().baseUrl())}};
  messages->psstackedVC->pushViewController(detail, nullptr, true);
  // A longer wait than the lists get, as the page slides in first and then has to lay out its
  // text.
  ctx.settle(3000);
  return detail->view();
}
