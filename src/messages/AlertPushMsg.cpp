#include "messages/AlertPushMsg.h"

#include <QCoreApplication>

#include "platform/Log.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"

namespace {
QList<QPointer<AlertPushMsg>>& made() {
  static QList<QPointer<AlertPushMsg>> list;
  return list;
}
}  // namespace

AlertPushMsg::AlertPushMsg(Kind kind, int source, const QString& msg, const QString& url, const QString& objid,
                           const QString& title)
    : QObject(QCoreApplication::instance()), kind(kind), source(source), msg(msg), url(url), objid(objid),
      title(title) {
  made().append(this);
}

AlertPushMsg* AlertPushMsg::initWithWebView(int source, const QString& msg, const QString& url, const QString& title) {
  return new AlertPushMsg(Kind::WebView, source, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithAtvWebView(int source, const QString& msg, const QString& url,
                                               const QString& title) {
  return new AlertPushMsg(Kind::AtvWebView, source, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithWebOpen(int source, const QString& msg, const QString& url, const QString& title) {
  return new AlertPushMsg(Kind::WebOpen, source, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithReadMsg(int source, const QString& msg, const QString& title) {
  return new AlertPushMsg(Kind::ReadMsg, source, msg, {}, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithPlaySong(int source, const QString& msg, const QString& objid,
                                             const QString& title) {
  return new AlertPushMsg(Kind::PlaySong, source, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithCatList(int source, const QString& msg, const QString& objid,
                                            const QString& title) {
  return new AlertPushMsg(Kind::CatList, source, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithSonginfo(int source, const QString& msg, const QString& objid,
                                             const QString& title) {
  return new AlertPushMsg(Kind::Songinfo, source, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithAppStore(int source, const QString& msg, const QString& objid, const QString& url,
                                             const QString& title) {
  return new AlertPushMsg(Kind::AppStore, source, msg, url, objid, title);
}

QList<AlertPushMsg*> AlertPushMsg::presenters() {
  QList<AlertPushMsg*> out;
  for (const auto& p : made())
    if (p) out.append(p);
  return out;
}

void AlertPushMsg::clearPresenters() {
  for (const auto& p : made())
    if (p) p->deleteLater();
  made().clear();
}

void AlertPushMsg::showAlert() {
  const QString event = source == 1 ? QStringLiteral("apple_pushmsg") : QStringLiteral("self_pushmsg");
  if (kind == Kind::ReadMsg) {
    alert = new AlertView(title, msg, {}, {QStringLiteral("确定")});
  } else {
    alert = new AlertView(title, msg, QStringLiteral("关闭"), {QStringLiteral("打开")});
    QPointer<AlertPushMsg> self(this);
    alert->setOnClicked([self, event](AlertView*, int index) {
      if (!self) return;
      if (index == 0) {
        Analytics::event(event, QStringLiteral("cancel"));
        return;
      }
      self->open();
    });
  }
  alert->show();
}

void AlertPushMsg::open() {
  opened = true;
  Analytics::event(source == 1 ? QStringLiteral("apple_pushmsg") : QStringLiteral("self_pushmsg"),
                   QStringLiteral("open"));
  // NOT_BUILT_YET: the pages a push message opens come with the messages screens.
  qCInfo(lcMessages) << "push message opened" << int(kind) << objid << url;
}
