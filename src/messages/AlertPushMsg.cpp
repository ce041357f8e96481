/*
 * Shows a push message as an alert or runs its action directly, with one self-owned presenter
 * object for each message. The init functions store the kind and its data. The alert functions
 * reach showAlert, whose answer goes through runAction to the kind's method. Those methods find
 * the screens to open on through the shared AppDelegate, so what they can show depends on which
 * controllers exist by then. A presenter ends itself through finished, and the list behind made
 * lets presenters and clearPresenters find those still alive.
 */
#include "messages/AlertPushMsg.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "platform/Log.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/WebBrowserViewController.h"
#include "player/SongViewController.h"
#include "views/QivViewUtil.h"
#include "web/TopAtvViewController.h"

namespace {
// Entries are weak: a presenter that deletes itself leaves a null entry here until clearPresenters
// empties the list, so readers must test each pointer.
QList<QPointer<AlertPushMsg>>& made() {
  static QList<QPointer<AlertPushMsg>> list;
  return list;
}

// Gives null while any link of the chain from the app to the story pane is unset. Callers then
// open nothing, but their "open" event is already recorded.
StackedViewController* storeFrontStack() {
  AppDelegate* app = AppDelegate::shared();
  if (!app || !app->headVC || !app->headVC->moreStoriesViewController) return nullptr;
  return app->headVC->moreStoriesViewController->psstackedVC;
}
}  // namespace

// The application object is the parent, so a presenter needs no owner: it lives until finished or
// clearPresenters deletes it, at the latest until the application object goes.
AlertPushMsg::AlertPushMsg(Kind kind, int pushTypes, const QString& msg, const QString& url, const QString& objid,
                           const QString& title)
    : QObject(QCoreApplication::instance()), kind(kind), pushTypes(pushTypes), msg(msg), url(url), objid(objid),
      title(title) {
  made().append(this);
}

AlertPushMsg* AlertPushMsg::initWithWebView(int pushTypes, const QString& msg, const QString& url, const QString& title) {
  return new AlertPushMsg(Kind::WebView, pushTypes, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithAtvWebView(int pushTypes, const QString& msg, const QString& url,
                                               const QString& title) {
  return new AlertPushMsg(Kind::AtvWebView, pushTypes, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithWebOpen(int pushTypes, const QString& msg, const QString& url, const QString& title) {
  return new AlertPushMsg(Kind::WebOpen, pushTypes, msg, url, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithReadMsg(int pushTypes, const QString& msg, const QString& title) {
  return new AlertPushMsg(Kind::ReadMsg, pushTypes, msg, {}, {}, title);
}
AlertPushMsg* AlertPushMsg::initWithPlaySong(int pushTypes, const QString& msg, const QString& objid,
                                             const QString& title) {
  return new AlertPushMsg(Kind::PlaySong, pushTypes, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithCatList(int pushTypes, const QString& msg, const QString& objid,
                                            const QString& title) {
  return new AlertPushMsg(Kind::CatList, pushTypes, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithSonginfo(int pushTypes, const QString& msg, const QString& objid,
                                             const QString& title) {
  return new AlertPushMsg(Kind::Songinfo, pushTypes, msg, {}, objid, title);
}
AlertPushMsg* AlertPushMsg::initWithAppStore(int pushTypes, const QString& msg, const QString& objid, const QString& url,
                                             const QString& title) {
  return new AlertPushMsg(Kind::AppStore, pushTypes, msg, url, objid, title);
}

// Skips the null entries of presenters already deleted. One that has called finished is still
// listed until the event loop carries out the deletion.
QList<AlertPushMsg*> AlertPushMsg::presenters() {
  QList<AlertPushMsg*> out;
  for (const auto& p : made())
    if (p) out.append(p);
  return out;
}

// Deletion is deferred, so a presenter whose method is running now can return first. The list is
// emptied at once, and presenters gives nothing from here on.
void AlertPushMsg::clearPresenters() {
  for (const auto& p : made())
    if (p) p->deleteLater();
  made().clear();
}

// Reads a leading number and ignores what follows: " 42abc" gives 42, "-7" gives -7, "abc" and an
// empty id give 0.
qint64 AlertPushMsg::integerOf(const QString& objid) {
  static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?\\d+)"));
  const QRegularExpressionMatch m = digits.match(objid);
  if (!m.hasMatch()) return 0;
  bool ok = false;
  // Digits that do not fit 64 bits clear ok, and the result is then 0 rather than a cut-off
  // number.
  const qint64 n = m.captured(1).toLongLong(&ok);
  return ok ? n : 0;
}

void AlertPushMsg::recordPushEvent(const QString& label) {
  // Only 1 counts as a system push; every other value is recorded as a server message.
  Analytics::event(pushTypes == 1 ? QStringLiteral("apple_pushmsg") : QStringLiteral("self_pushmsg"), label);
}

void AlertPushMsg::finished() {
  // The presenter keeps nothing once its message is answered or acted on.
  deleteLater();
}

void AlertPushMsg::showAlert() {
  // The alert's callback can run after clearPresenters has deleted this object, so it holds a weak
  // pointer and does nothing once that is null.
  QPointer<AlertPushMsg> self(this);
  if (kind == Kind::ReadMsg) {
    alert = new AlertView(title, msg, {}, {QStringLiteral("确定")});
    alert->setOnClicked([self](AlertView*, int) {
      if (!self) return;
      self->recordPushEvent(QStringLiteral("readmsg"));
      self->finished();
    });
  } else {
    alert = new AlertView(title, msg, QStringLiteral("关闭"), {QStringLiteral("打开")});
    alert->setOnClicked([self](AlertView*, int index) {
      if (!self) return;
      // Index 0 is the closing button "关闭"; any other index means "打开".
      if (index == 0)
        self->recordPushEvent(QStringLiteral("cancel"));
      else
        self->runAction();
      // For a system push the action has already called finished. The second call is harmless,
      // because Qt allows deleteLater to be called more than once on an object.
      self->finished();
    });
  }
  alert->show();
}

// A text message has nothing to open, so its case does nothing and records no "open" event.
void AlertPushMsg::runAction() {
  switch (kind) {
    case Kind::AtvWebView: webAtvViewMode(); break;
    case Kind::WebView: webViewMode(); break;
    case Kind::WebOpen: webOpenMode(); break;
    case Kind::PlaySong: playSongMode(); break;
    case Kind::CatList: catListMode(); break;
    case Kind::AppStore: appStoreMode(); break;
    case Kind::Songinfo: songinfoMode(); break;
    case Kind::ReadMsg: break;
  }
}

void AlertPushMsg::webAtvViewMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  // finished only queues the deletion, so url and title can still be read below. An immediate
  // delete here would leave the rest of the method working on a dead object.
  if (pushTypes == 1) finished();  // a system push ends with its action
  if (StackedViewController* stack = storeFrontStack())
    // A message without a title gives the pane none (its header then says "最新活动").
    stack->pushViewController(new TopAtvViewController(url, 1, title.isEmpty() ? QString() : title), nullptr, true);
}

void AlertPushMsg::catListMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  // The category id is passed on as text, unlike the story and store ids, which go through
  // integerOf first.
  if (StackedViewController* stack = storeFrontStack())
    stack->pushViewController(new SongListViewController(objid, title), nullptr, true);
}

void AlertPushMsg::webViewMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  AppDelegate* app = AppDelegate::shared();
  // Checked before the browser is made, so without a home screen no controller is left behind
  // without an owner.
  if (!app || !app->homeVC) return;
  auto* browser = new WebBrowserViewController(QUrl(url));
  browser->showPageTitles = true;
  browser->showActionButton = true;
  browser->showReloadButton = true;
  browser->showUrlInActionSheet = false;
  browser->setDismissButton(QivViewUtil::buildWebViewDissButton());
  // With an empty title no title view is set, which leaves the header to the page titles switched
  // on above.
  if (!title.isEmpty()) browser->navigationItem().titleView = QivViewUtil::createNaviTitleView(title);
  app->homeVC->presentViewController(WebBrowserViewController::modalBrowser(browser), true);
}

void AlertPushMsg::webOpenMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  AppDelegate::openExternalUrl(QUrl(url));
}

void AlertPushMsg::playSongMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  AppDelegate* app = AppDelegate::shared();
  if (app && app->songVC) {
    // The list is emptied before the load, so the story does not join entries left from earlier
    // playing.
    app->songVC->songsData.clear();
    app->songVC->loadSongId(integerOf(objid));
  }
  // Recorded even when there is no player to load the story, and with the id as received: "42abc"
  // is reported whole although 42 is what was loaded.
  QivStatClick::eventTagObjid(QStringLiteral("click_play"), QStringLiteral("PushMsg"), objid);
}

void AlertPushMsg::appStoreMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  AppDelegate* app = AppDelegate::shared();
  // The store page gets both the numeric id, which is 0 when objid has no leading digits, and the
  // url of the message.
  if (app && app->homeVC) app->homeVC->presentAppStoreForID(integerOf(objid), nullptr, app->homeVC, url);
}

void AlertPushMsg::songinfoMode() {
  opened = true;
  recordPushEvent(QStringLiteral("open"));
  if (pushTypes == 1) finished();  // a system push ends with its action
  AppDelegate* app = AppDelegate::shared();
  if (!app) return;
  auto* popup = new SongInfoViewController(objid, -11);
  popup->setDelegate(app);
  popup->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  popup->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  // Whatever is presented now is dismissed before the popup is presented, so this call must stay
  // ahead of presentViewController.
  app->dismissPresentVC();
  // The home screen presents when the app was opened from a push, otherwise the body screen does.
  // The casts give both branches one common type, which the conditional operator needs.
  ViewController* presenter =
      app->isOpenFromPush ? static_cast<ViewController*>(app->homeVC) : static_cast<ViewController*>(app->bodyVC);
  if (!presenter) presenter = app->homeVC;
  // With neither screen there is nobody to take the popup over, so it is deleted here.
  if (presenter)
    presenter->presentViewController(popup, true);
  else
    popup->deleteLater();
}
