// The status poll: its thread, the status call's need text and what an
// answer changes (counts, an expired log-in).
#include "app/AppDelegate.h"

#include "app/AppDelegateInternal.h"
#include "app/StatusPollThread.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "store/QivConfigUtil.h"

using namespace AppDelegateInternal;

namespace {
const QString kLoginNoticeTitle = QStringLiteral("登录提示");
}  // namespace

void AppDelegate::setUpdateVIPStateTimer() {
  stopUpdateVIPStateTimer();
  const qint64 intervalMs = qint64(intervalForMessageUpdate * 60.0 * 1000.0);
  QPointer<AppDelegate> self(this);
  auto* poll = new StatusPollThread(intervalMs, [self] {
    if (self) self->requestUserStatus();
  });
  updateVIPStatusTimer = poll;
  poll->start();
}

void AppDelegate::stopUpdateVIPStateTimer() {
  if (updateVIPStatusTimer) updateVIPStatusTimer->stop();
  updateVIPStatusTimer = nullptr;
}

QString AppDelegate::statusNeedText() {
  auto part = [](const QString& word, const char* readTimeKey) {
    const QString k = key(readTimeKey);
    return defaults().contains(k) ? QStringLiteral("%1,%2").arg(word, defaults().stringForKey(k)) : word;
  };
  return QStringLiteral("%1_%2_%3_%4")
      .arg(QStringLiteral("checkvip"), part(QStringLiteral("announcement"), QivConfigUtil::kReadTimeForPublic),
           part(QStringLiteral("notification"), QivConfigUtil::kReadTimeForSystem),
           part(QStringLiteral("feedback"), QivConfigUtil::kReadTimeForFeedback));
}

void AppDelegate::handleStatusResult(const QVariantMap& answer) {
  const QVariant token = answer.value(QStringLiteral("token"));
  if (token.isValid() && !token.isNull()) {
    if (token.toLongLong() != 0) return;
    QPointer<AppDelegate> self(this);
    Dispatch::mainSync([self] {
      if (!self) return;
      QivConfigUtil::logout();
      NotificationCenter::defaultCenter().post(QStringLiteral("UpdateBabyInfoPerLoginState"));
      // However many answers report it, one notice is on screen at a time.
      if (self->loginExpiredAlert) return;
      auto* alert = new AlertView(kLoginNoticeTitle, QStringLiteral("您的登录信息已过期，请重新登录。"), QString(),
                                  {QStringLiteral("确定")});
      alert->setOnClicked([self](AlertView*, int) {
        if (self) self->showLoginEnterMethod();
      });
      self->loginExpiredAlert = alert;
      alert->show();
    });
    return;
  }
  const QVariantMap counts = answer.value(QStringLiteral("result")).toMap();
  auto store = [&counts](const QString& field, const char* k) {
    const QVariant v = counts.value(field);
    if (v.isValid() && !v.isNull())
      defaults().setObject(v, key(k));
    else
      defaults().removeObjectForKey(key(k));
  };
  store(QStringLiteral("announcement_count"), QivConfigUtil::kNotifitionCountForPublic);
  store(QStringLiteral("notification_count"), QivConfigUtil::kNotifitionCountForSystem);
  store(QStringLiteral("feedback_count"), QivConfigUtil::kNotifitionCountForFeedback);
  defaults().synchronize();
}
