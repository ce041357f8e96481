// Screens of the messages: the feedback chat, the message centre with its
// badges, the announcement list and an announcement's text page, filled by
// the stand-in server.
#include <QDateTime>
#include <QTemporaryDir>
#include <memory>

#include "ScreenRegistry.h"
#include "SandboxServer.h"
#include "app/AppDelegate.h"
#include "messages/FeedbackController.h"
#include "messages/PublicMessageDetailViewController.h"
#include "messages/PublicMessageViewController.h"
#include "messages/UserMessageViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "store/WLDBManager.h"

namespace {

// The stand-in server of these screens, pointed at by the app's requests.
SandboxServer& server() {
  static std::unique_ptr<SandboxServer> s;
  if (!s) {
    s = std::make_unique<SandboxServer>();
    s->start();
  }
  AppDelegate::shared()->selectedAPIURL = s->apiUrl();
  HttpClient::setReachableOverride(true);
  return *s;
}

// A root whose view is the personal centre's light background; panes are
// pushed on a stack laid over its content area.
struct Stage {
  ViewController* root = nullptr;
  StackedViewController* stack = nullptr;
};

Stage stage(ScreenContext& ctx) {
  Stage s;
  s.root = new ViewController();
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setBackgroundColor(UIImage::paletteColor(QStringLiteral("sky")));
  s.root->setView(v);
  ctx.showRoot(s.root);
  auto* under = new ViewController();
  auto* clear = new View(QRectF(0, 0, 1024, 709));
  clear->setBackgroundColor(QColor(0, 0, 0, 0));
  under->setView(clear);
  s.stack = new StackedViewController(under);
  s.stack->setFrame(QRect(0, 59, 1024, 709));
  s.root->addChildViewController(s.stack);
  View::addSubviewTo(v, s.stack->view());
  View::setFrameOf(s.stack->view(), QRectF(0, 59, 1024, 709));
  s.stack->view()->show();
  return s;
}

QString ago(int minutes) {
  return QDateTime::currentDateTime().addSecs(-60 * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// An empty store of its own for each chat screen.
void freshStore() {
  static std::unique_ptr<QTemporaryDir> dir;
  WLDBManager::resetShareInstance();
  dir = std::make_unique<QTemporaryDir>();
  Paths::setHome(dir->path());
  UserDefaults::resetStandard();
  server();
}

void storeConversation() {
  auto add = [](qint64 inOrOut, const QString& replyId, const QString& text, const QString& time,
                const QString& status) {
    auto m = FeedbackMessage::initWithGuestBookId(QStringLiteral("1"), inOrOut, QString(), replyId, text, time);
    m->sendStatus = status;
    QivDBUtil::addMessage(m);
  };
  add(1, QString(), QStringLiteral("你们好！《小熊过河》宝宝每天都要听，能多出一些小熊的故事吗？"), ago(40),
      FeedbackMessage::kSent);
  add(0, QStringLiteral("9001"),
      QStringLiteral("谢谢你的反馈！小熊的新故事下周就上架。常见问题请看 http://127.0.0.1:8620/pages/help.html "
                     "或拨打客服电话 400-8008800，也可以写信到 service@wenlo.example.com 告诉我们更多。"),
      ago(38), QString());
  add(1, QString(), QStringLiteral("太好啦 <3 谢谢！"), ago(5), FeedbackMessage::kSent);
  add(1, QString(), QStringLiteral("下载的故事在哪里找？"), ago(1), FeedbackMessage::kFailed);
}

}  // namespace

SCREEN(feedback_chat, "feedback-chat", "the feedback chat: both sides, links and a message whose send failed") {
  freshStore();
  storeConversation();
  Stage s = stage(ctx);
  auto* chat = new FeedbackController(QRect(0, 0, 820, 709));
  s.stack->pushViewController(chat, nullptr, false);
  ctx.settle(400);
  chat->tableView->scrollToRowAtIndexPath(IndexPath::forRow(chat->messageArr.size() - 1),
                                          TableView::ScrollPosition::Bottom, false);
  ctx.settle(200);
  return chat->view();
}

SCREEN(feedback_chat_empty, "feedback-chat-empty", "the feedback chat before anything was written") {
  freshStore();
  Stage s = stage(ctx);
  auto* chat = new FeedbackController(QRect(0, 0, 820, 624));
  s.stack->pushViewController(chat, nullptr, false);
  ctx.settle(300);
  return chat->view();
}

SCREEN(message_centre, "message-centre", "the message centre with the first announcement and unread badges") {
  server();
  QivConfigUtil::setSettingMoreSwitch(true);
  UserDefaults::standard().setString(QStringLiteral("2"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForFeedback));
  UserDefaults::standard().setString(QStringLiteral("5"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForSystem));
  Stage s = stage(ctx);
  auto* centre = new UserMessageViewController();
  centre->psstackedVC = s.stack;
  // The centre sits in the content area under the stack's panes, as in the
  // personal centre.
  QWidget* v = centre->view();
  View::addSubviewTo(s.stack->rootViewController()->view(), v);
  View::setFrameOf(v, QRectF(204, 0, 737, 709));
  v->show();
  ctx.keep(centre);
  ctx.settle(800);
  return nullptr;
}

SCREEN(announcement_list, "announcement-list", "the announcement list, first page") {
  server();
  Stage s = stage(ctx);
  auto* list = new PublicMessageViewController();
  s.stack->pushViewController(list, nullptr, false);
  ctx.settle(800);
  return list->view();
}

SCREEN(announcement_list_empty, "announcement-list-empty", "the announcement list when there is none") {
  server().setValue(QStringLiteral("announcements.count"), 0);
  Stage s = stage(ctx);
  auto* list = new PublicMessageViewController();
  s.stack->pushViewController(list, nullptr, false);
  ctx.settle(800);
  server().setValue(QStringLiteral("announcements.count"), QVariant());
  return list->view();
}

SCREEN(announcement_detail, "announcement-detail", "an announcement's text page") {
  server();
  Stage s = stage(ctx);
  auto* detail = new PublicMessageDetailViewController();
  detail->dic = {{QStringLiteral("subject"), QStringLiteral("寒假故事会开始啦")},
                 {QStringLiteral("message"),
                  QStringLiteral("亲爱的小朋友和家长：\r\n寒假故事会每天晚上七点开讲，<b>新故事</b>天天有。\r\n"
                                 "点这里看看活动安排：<a href=\"%1/pages/activity.html?from=announcement&\">活动安排</a>"
                                 "\r\n祝大家假期愉快！")
                      .arg(server().baseUrl())}};
  s.stack->pushViewController(detail, nullptr, false);
  ctx.settle(3000);
  return detail->view();
}
