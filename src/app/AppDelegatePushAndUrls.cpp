// Push notifications, URL callbacks and messages handed over by a second
// start of the program, and where external addresses open.
#include "app/AppDelegate.h"

#include <QDesktopServices>
#include <QRegularExpression>

#include "account/VKWXApiManager.h"
#include "app/AppCommandLine.h"
#include "app/AppDelegateInternal.h"
#include "app/AppServiceKeys.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "messages/AlertPushMsg.h"
#include "messages/FeedbackController.h"
#include "platform/Log.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "web/TopAtvViewController.h"

using namespace AppDelegateInternal;

namespace {
// One handler serves the whole process. While it is empty, accepted addresses go to the desktop's
// opener.
std::function<void(const QUrl&)> g_openUrlHandler;
}  // namespace

// Replaces the handler for later calls of openExternalUrl. Passing an empty function restores the
// desktop's opener.
void AppDelegate::setOpenUrlHandler(std::function<void(const QUrl&)> handler) {
  g_openUrlHandler = std::move(handler);
}

namespace {
// A phone number ("tel:") or a plain e-mail address ("mailto:") and nothing
// more: no subject, body, copies or attachments ride along to the program.
bool isPlainContactAddress(const QUrl& url, const QString& scheme) {
  if (url.hasQuery() || url.hasFragment() || !url.host().isEmpty()) return false;
  // Both patterns are anchored at each end, because an unanchored one would accept a valid address
  // buried in other text. A number needs a digit and then 2 to 30 digits or hyphens: "+1-555"
  // passes, "12" is too short.
  static const QRegularExpression kPhone(QStringLiteral("^\\+?[0-9][0-9-]{2,30}$"));
  static const QRegularExpression kMail(QStringLiteral("^[A-Za-z0-9_.+-]{1,64}@[A-Za-z0-9_.-]{1,190}$"));
  const QString path = url.path();
  return scheme == QLatin1String("tel") ? kPhone.match(path).hasMatch() : kMail.match(path).hasMatch();
}
}  // namespace

// Sends an address out of the program after checking its scheme and form. A refused address is
// logged and dropped, and the caller gets no result to test.
void AppDelegate::openExternalUrl(const QUrl& url) {
  // Addresses come from the server and from pushes: only web pages, phone
  // numbers and e-mail addresses go to the desktop's opener (browser,
  // dialler, mail program), never local files, shares or other handlers.
  const QString scheme = url.scheme().toLower();
  const bool contact = (scheme == QLatin1String("tel") || scheme == QLatin1String("mailto")) &&
                       isPlainContactAddress(url, scheme);
  // A tel or mailto address that failed the contact check ends up here as well, since its scheme
  // is not a web one. A web address must also name a host, so "http:page" is refused.
  if (!url.isValid() ||
      (!contact && ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()))) {
    // User name and password are cut from the address before it reaches the log.
    qCWarning(lcApp) << "not opening a non-web address:" << url.toString(QUrl::RemoveUserInfo);
    return;
  }
  // The handler is asked only after the checks above, so it receives the same addresses the
  // desktop would.
  if (g_openUrlHandler) {
    g_openUrlHandler(url);
    return;
  }
  QDesktopServices::openUrl(url);
}

// --- push notifications and URL callbacks ---------------------------------------------------

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token) {
  QString text = QString::fromLatin1(token.toHex());
  text.remove(QLatin1Char('<')).remove(QLatin1Char('>')).remove(QLatin1Char(' '));
  // The first token stored stays: a later registration finds the key present and does not
  // overwrite it.
  if (!defaults().contains(key(QivConfigUtil::kDeviceToken))) defaults().setString(text, key(QivConfigUtil::kDeviceToken));
  // Only the presence of this key counts, not its value. Until it exists, each registration sends
  // the token again.
  if (!defaults().contains(key(QivConfigUtil::kDeviceTokenStoreOk))) sendDeviceToken(text);
}

// The push client gets the payload in either case, but only a push that arrives while the
// application is not active moves the user to another screen.
void AppDelegate::didReceiveRemoteNotification(const QVariantMap& payload, bool applicationActive) {
  // Set before the payload is handed over, so that it already applies when the client handles it.
  PushClient::setAutoAlert(false);
  PushClient::handleRemoteNotification(payload);
  if (!applicationActive) pushWithNotification(payload);
}

// Routes by "objtype", read from the top level of the payload. An unknown type does nothing beyond
// the log line.
void AppDelegate::pushWithNotification(const QVariantMap& payload) {
  const QString objtype = textOf(payload.value(QStringLiteral("objtype")));
  const QString objid = textOf(payload.value(QStringLiteral("objid")));
  const QString objname = textOf(payload.value(QStringLiteral("objname")));
  const QString url = textOf(payload.value(QStringLiteral("url")));
  qCInfo(lcApp) << "push" << objtype << objid;
  // Clears what could cover the new pane, presented controllers first and then the play view,
  // before switching through the head bar's own click handler. The branches that push a pane run
  // this first.
  auto mineTabPreamble = [this] {
    dismissPresentVC();
    if (isShowPlayView) hidePlayView();
    if (headVC) headVC->mineBtnClick(headVC->mineBtn);
  };
  auto pushPane = [this](ViewController* pane) {
    if (psstackedVC) psstackedVC->pushViewController(pane, nullptr, true);
  };
  if (objtype == QLatin1String("songplay")) {
    // An id that is not a number becomes 0 here.
    playSongWithId(objid.toLongLong());
  } else if (objtype == QLatin1String("catlist")) {
    mineTabPreamble();
    pushPane(new SongListViewController(objid, objname));
  } else if (objtype == QLatin1String("web")) {
    // The address comes from the push, so it takes the route that checks scheme and host.
    openExternalUrl(QUrl(url));
  } else if (objtype == QLatin1String("atvweb")) {
    mineTabPreamble();
    pushPane(new TopAtvViewController(activityAddress(url), 1, objname));
  } else if (objtype == QLatin1String("showsonginfo")) {
    auto* popup = new SongInfoViewController(objid.toLongLong(), -11);
    popup->setDelegate(this);
    prepareModal(popup);
    // Must come before the new popup is presented: afterwards it would find that popup on homeVC
    // or bodyVC and dismiss it too.
    dismissPresentVC();
    // The casts give both arms of the conditional one common type.
    ViewController* presenter =
        isOpenFromPush ? static_cast<ViewController*>(homeVC) : static_cast<ViewController*>(bodyVC);
    if (presenter) presenter->presentViewController(popup, true);
  } else if (objtype == QLatin1String("showFeedback")) {
    mineTabPreamble();
    pushPane(new FeedbackController(QRect(0, 0, 820, 624)));
  }
}

// Reads its fields from the nested "custom" map, unlike pushWithNotification, and returns if that
// map is missing or empty. Types other than the three below are ignored.
void AppDelegate::receiveRemoteNotification(const QVariantMap& payload) {
  const QVariantMap custom = payload.value(QStringLiteral("custom")).toMap();
  if (custom.isEmpty()) return;
  const QString objtype = textOf(custom.value(QStringLiteral("objtype")));
  const QString objid = textOf(custom.value(QStringLiteral("objid")));
  const QString url = textOf(custom.value(QStringLiteral("url")));
  const QString title = textOf(custom.value(QStringLiteral("title")));
  if (objtype == QLatin1String("web")) {
    AlertPushMsg::initWithWebView(1, QString(), url, title)->webViewMode();
  } else if (objtype == QLatin1String("songplay")) {
    AlertPushMsg::initWithPlaySong(1, QString(), objid, QString())->playSongMode();
  } else if (objtype == QLatin1String("appstore")) {
    AlertPushMsg::initWithAppStore(1, QString(), objid, url, QString())->appStoreMode();
  }
}

// Shows at most one message per call, the first in list order whose id is above the last one
// recorded. With 7 recorded and ids 5, 8, 9, message 5 is skipped, 8 is shown and recorded, and 9
// is left for a later call.
void AppDelegate::alertPushMsgWithArray(const QVariantList& messages) {
  if (messages.isEmpty()) return;
  // With nothing stored the text converts to 0, so every positive id counts as new.
  const qint64 lastId = defaults().stringForKey(key(QivConfigUtil::kPushMsgLasterId)).toLongLong();
  for (const QVariant& element : messages) {
    const QVariantMap m = element.toMap();
    const QVariant id = m.value(QStringLiteral("msg_id"));
    // A message without "msg_id" converts to 0 and is skipped here, unless a negative id was
    // recorded.
    if (id.toLongLong() <= lastId) continue;
    const QString msgTitle = textOf(m.value(QStringLiteral("msg_title")));
    const QString title = msgTitle;  // an empty title shows none
    const QString type = textOf(m.value(QStringLiteral("msg_type")));
    const QString msg = textOf(m.value(QStringLiteral("msg")));
    const QString target = textOf(m.value(QStringLiteral("target_url")));
    if (type == QLatin1String("atvwebopen")) {
      AlertPushMsg::initWithAtvWebView(0, msg, target, title)->alertAtvWebView();
    } else if (type == QLatin1String("webopen")) {
      AlertPushMsg::initWithWebView(0, msg, target, title)->alertWebView();
    } else if (type == QLatin1String("appstore")) {
      AlertPushMsg::initWithAppStore(0, msg, msgTitle, target, textOf(m.value(QStringLiteral("msg_title_appstore"))))
          ->alertAppStore();
    } else if (type == QLatin1String("download")) {
      AlertPushMsg::initWithWebOpen(0, msg, target, title)->alertWebOpen();
    } else if (type == QLatin1String("msg")) {
      AlertPushMsg::initWithReadMsg(0, msg, title)->alertReadMsg();
    } else if (type == QLatin1String("song")) {
      AlertPushMsg::initWithPlaySong(0, msg, target, title)->alertPlaySong();
    } else if (type == QLatin1String("catlist")) {
      AlertPushMsg::initWithCatList(0, msg, target, msgTitle)->alertCatList();
    } else if (type == QLatin1String("songinfo")) {
      AlertPushMsg::initWithSonginfo(0, msg, target, msgTitle)->alertSonginfo();
    }
    // Recorded for an unknown type too, so such a message uses up this call but cannot block the
    // ones after it next time.
    defaults().setObject(id, key(QivConfigUtil::kPushMsgLasterId));
    return;  // one message per answer
  }
}

// Closes what the home, body and head controllers present, without animation. Any of the three may
// be null.
void AppDelegate::dismissPresentVC() {
  for (ViewController* vc : {static_cast<ViewController*>(homeVC.data()), static_cast<ViewController*>(bodyVC.data()),
                             static_cast<ViewController*>(headVC.data())}) {
    if (vc && vc->presentedViewController()) vc->presentedViewController()->dismissViewControllerAnimated(false);
  }
}

bool AppDelegate::handleOpenURL(const QUrl& url) {
  // QUrl keeps schemes in lower case, so the constant has to be lower case for this comparison to
  // match.
  if (url.scheme() == AppServiceKeys::kWeChatAppId)
    return WeChatClient::handleOpenURL(url, VKWXApiManager::sharedManager());
  return ShareClient::handleOpenURL(url);
}

// Same routing as handleOpenURL; the source application has no influence on it.
bool AppDelegate::openURL(const QUrl& url, const QString& sourceApplication) {
  Q_UNUSED(sourceApplication);
  if (url.scheme() == AppServiceKeys::kWeChatAppId)
    return WeChatClient::handleOpenURL(url, VKWXApiManager::sharedManager());
  // The Weibo and QQ schemes, and any other, go to the share client.
  return ShareClient::handleOpenURL(url);
}

// A message may carry an address, a push payload, both or neither. The address is handled first,
// and the window is brought forward in every case, even for an empty message.
void AppDelegate::handOverMessageReceived(const QByteArray& message) {
  const AppCommandLine::Message m = AppCommandLine::readMessage(message);
  if (!m.url.isEmpty()) openURL(QUrl(m.url), QString());
  // A push tapped while the app runs: routed as one that resumes the app.
  if (!m.payload.isEmpty()) didReceiveRemoteNotification(m.payload, false);
  if (window) {
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
}
