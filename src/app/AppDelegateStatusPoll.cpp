// The status poll: its thread, the status call's need text and what an
// answer changes (counts, an expired log-in).
#include "app/AppDelegate.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "api/ApiBaseHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "app/AppDelegateInternal.h"
#include "app/StatusPollThread.h"
#include "model/ServerValue.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"

using namespace AppDelegateInternal;

namespace {
const QString kLoginNoticeTitle = QStringLiteral("登录提示");
// The poll's interval before the server names one (minutes).
constexpr double kDefaultPollMinutes = 10.0;

// One status call. It tells the poll that sent it when the call has ended,
// exactly once: an HTTP failure with a body is reported both as a failure and
// as an answer, and counting both would end another call that is still open.
// Everything else goes on to the hub. It lives on the sending thread and goes
// when its call has ended.
class StatusCall : public QObject, public XmlRpcConnectionDelegate {
 public:
  StatusCall(AppDelegate* app, StatusPollThread* poll) : app_(app), poll_(poll) {
    if (poll_) poll_->beginRequest();
  }
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override {
    end();
    if (app_) app_->requestDidReceiveResponse(request, response);
  }
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override {
    end();
    if (app_) app_->requestDidFailWithError(request, error);
  }
  void requestDidFinishWithoutAnswer(const XmlRpcRequest& request) override {
    end();
    if (app_) app_->requestDidFinishWithoutAnswer(request);
  }
  // The call could not be sent: nothing will report it.
  void abandon() {
    end();
    delete this;
  }

 private:
  void end() {
    if (ended_) return;
    ended_ = true;
    if (poll_) poll_->endRequest();
    deleteLater();  // after the rest of this report
  }
  QPointer<AppDelegate> app_;
  QPointer<StatusPollThread> poll_;
  bool ended_ = false;
};

// The integer value of the answer's "token": a number, a flag or a text
// has one; a list or an object has none, and such an answer is malformed
// rather than a report of an expired log-in.
std::optional<qint64> integerOf(const QVariant& token) {
  if (token.typeId() == QMetaType::Bool) return token.toBool() ? 1 : 0;
  if (ServerValue::isNumber(token) || token.typeId() == QMetaType::QString) return ServerValue::integerValue(token);
  return std::nullopt;
}
}  // namespace

void AppDelegate::requestUserStatus() {
  ApiQivGeneralHelper call(ApiBaseHelper::kRequestType, QStringLiteral("qiv.checkNewCount"));
  call.addParam(statusNeedText(), QStringLiteral("need"));
  call.addDevicePara();
  // Sent on the poll thread, the answer comes back there; the poll's loop
  // waits for it before it ends.
  auto* status = new StatusCall(this, StatusPollThread::current());
  if (!call.sendRequestWithXMLDelegate(status)) status->abandon();
}

void AppDelegate::setUpdateVIPStateTimer() {
  stopUpdateVIPStateTimer();
  double minutes = intervalForMessageUpdate;
  if (!std::isfinite(minutes) || minutes <= 0) minutes = kDefaultPollMinutes;
  const qint64 intervalMs = std::llround(std::min(minutes, 24.0 * 60.0) * 60.0 * 1000.0);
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

void AppDelegate::handleStatusResult(const QVariantMap& answer, quint64 askedIn) {
  const QVariant token = answer.value(QStringLiteral("token"));
  if (token.isValid() && !token.isNull()) {
    const std::optional<qint64> value = integerOf(token);
    if (!value || *value != 0) return;
    QPointer<AppDelegate> self(this);
    Dispatch::mainSync([self, askedIn] {
      // Decided again here, where log-ins and log-outs happen: the family
      // may have changed since the answer came in on the poll's thread.
      if (!self || !FamilySession::isCurrent(askedIn)) return;
      QivConfigUtil::logout();
      NotificationCenter::defaultCenter().post(Notifications::UpdateBabyInfoPerLoginState);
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
  // Unread counts of another account are not this one's.
  if (!FamilySession::isCurrent(askedIn)) return;
  const QVariantMap counts = answer.value(QStringLiteral("result")).toMap();
  auto store = [&counts](const QString& field, const char* k) {
    // A count: a number, or a text as short as one (nothing else is kept).
    constexpr qsizetype kMaxCountText = 20;
    const QVariant v = ServerValue::keepable(counts.value(field), kMaxCountText);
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
