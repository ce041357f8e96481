/*
 * Shows one web page in a pushed pane and keeps its address in step with the signed-in account.
 * loadView builds the pane, wires the web view's callbacks and starts the first load. Page
 * requests then pass through shouldStartLoad, which turns them into a native log-in or share, or
 * records them in loginOKUrlStr. That recorded address is what a token refresh and the error
 * page's retry load again. isLoad, set by a finished load, decides how a failure is shown and
 * whether a reappearing page checks its token.
 */
#include "web/TopAtvViewController.h"

#include <QDateTime>

#include "account/LoginEntryController.h"
#include "api/QivBizUtil.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "views/StoshelIndicator.h"
#include "views/VKPushedView.h"
#include "web/WebPageContract.h"
#include "web/WebPageShare.h"

TopAtvViewController::TopAtvViewController(const QString& url, qint64 style, const QString& title, QObject* parent)
    : ViewController(parent), baseUrl(url), style(style), titleStr(title) {
  share_ = new WebPageShare(this);
}

// The log-in observer captures a bare this, so its registration has to end before the object does.
TopAtvViewController::~TopAtvViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

QString TopAtvViewController::getWebUrlStr(const QString& base) { return WebPageContract::activityAddress(base); }

void TopAtvViewController::loadView() {
  // The web view gets what the 50-high title strip leaves: 574 of 624, or 659 of 709.
  const qreal height = style != 0 ? 624 : 709;
  auto* box = new VKPushedView(QRectF(0, 0, 820, height), titleStr.isNull() ? QStringLiteral("最新活动") : titleStr);
  box->setObjectName(QStringLiteral("activityPage"));
  isLoad = false;
  const QString address = getWebUrlStr(baseUrl);

  myWebView = new WebView(QRectF(0, 50, box->width(), height - 50), box);
  myWebView->setObjectName(QStringLiteral("myWebView"));
  myWebView->setOpaque(true);
  myWebView->setScalesPageToFit(true);
  // The callbacks hold a guarded pointer because they belong to the web view, which may still call
  // them once the controller is gone.
  QPointer<TopAtvViewController> self(this);
  myWebView->shouldStartLoad = [self](const QUrl& url) { return self ? self->shouldStartLoad(url) : true; };
  myWebView->didStartLoad = [self] {
    if (self) self->didStartLoad();
  };
  myWebView->didFinishLoad = [self] {
    if (self) self->didFinishLoad();
  };
  myWebView->didFailLoadWithError = [self](int code) {
    if (self) self->didFailLoadWithError(code);
  };

  backBtn = new Button(QRectF(0, 0, 50, 50), box->titleStrip());
  backBtn->setObjectName(QStringLiteral("backBtn"));
  backBtn->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
  backBtn->hide();
  EscapeKey::tapsButton(backBtn);
  backBtn->addTarget(this, [self](Button*) {
    if (self && self->myWebView && self->myWebView->canGoBack()) self->myWebView->goBack();
  });
  reloadBtn = new Button(QRectF(box->width() - 50, 0, 50, 50), box->titleStrip());
  reloadBtn->setObjectName(QStringLiteral("reloadBtn"));
  reloadBtn->setImage(UIImage::named(QStringLiteral("moreStories_ques_reload")));
  reloadBtn->addTarget(this, [self](Button*) {
    if (!self || !self->myWebView) return;
    ProgressHUD::hideHUDForView(self->myWebView, false);
    self->myWebView->reload();
  });
  // The label is raised first and the buttons after it, so the buttons end up on top and the label
  // cannot cover them.
  box->titleLabel()->raise();
  backBtn->raise();
  reloadBtn->raise();

  errorPage = new ErrorPageView(QRectF(0, 0, myWebView->width(), myWebView->height()), UIColor::white());
  errorPage->setDelegate(this);
  setView(box);
  // Loading comes last, when the callbacks, buttons and error page that it can reach exist.
  loadAddress(address);
}

void TopAtvViewController::viewDidLoad() {
  NotificationCenter::defaultCenter().addObserver(this, Notifications::refreshWebForLogin,
                                                  [this](const Notification&) { refreshWebForLogin(); });
}

void TopAtvViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Compares the opener's bare address, since the loaded one has the query behind it and would not
  // match. The unread count and read time are written at every appearance, not just the first.
  if (baseUrl == WebPageContract::noticesPageAddress()) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(QStringLiteral("0"), QString::fromLatin1(QivConfigUtil::kNotifitionCountForSystem));
    defaults.setString(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       QString::fromLatin1(QivConfigUtil::kReadTimeForSystem));
    defaults.synchronize();
  }
  // Picks up an account change when the page comes back; with nothing changed this costs only a
  // comparison.
  if (isLoad) refreshWebForLogin();
}

void TopAtvViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (share_) share_->closeSharePanel();
}

void TopAtvViewController::loadAddress(const QString& address) {
  // Recorded before the request goes out, so a retry has an address even if the load fails at
  // once.
  loginOKUrlStr = address;
  if (myWebView) myWebView->loadRequest(QUrl(address));
}

// Returning false cancels the navigation, so the current page stays and loginOKUrlStr does not
// take the hook's address. A share payload that cannot be decoded still counts as a share, with
// empty content.
bool TopAtvViewController::shouldStartLoad(const QUrl& url) {
  QVariantMap content;
  // Without a web view the page address is empty, which does not count as the maker's, so no hook
  // is granted.
  switch (WebPageContract::hookForRequest(url, myWebView ? myWebView->url() : QUrl(), &content)) {
    case WebPageContract::Hook::Login:
      loginInWebView();
      return false;
    case WebPageContract::Hook::Share:
      shareDict.clear();
      shareDict = content;
      shareInWebView();
      return false;
    case WebPageContract::Hook::None:
      break;
  }
  // Kept fully encoded because refreshWebForLogin compares addresses as text and writes
  // percent-encoded values; a decoded form could differ with no change of account.
  loginOKUrlStr = url.toString(QUrl::FullyEncoded);
  return true;
}

// Rewrites the account items in the recorded address and loads only if the text changes. With
// token B signed in, "?token=A" becomes "?token=B" and loads; a second call finds B already there
// and returns, so the notification and a reappearance do not load twice.
void TopAtvViewController::refreshWebForLogin() {
  const QString refreshed = WebPageContract::addressForSignedInAccount(loginOKUrlStr);
  if (refreshed == loginOKUrlStr) return;
  qCInfo(lcWeb) << "activity page takes the new token";
  loadAddress(refreshed);
}

// Only presents the log-in; loading the page with the new token is left to refreshWebForLogin.
void TopAtvViewController::loginInWebView() {
  auto* login = new LoginEntryController(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  nav->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  nav->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  QPointer<LoginEntryController> screen(login);
  QPointer<NavigationController> flow(nav);
  presentViewController(nav, true, [screen, flow] {
    // The page stays visible behind the log-in.
    if (flow)
      if (auto* v = qobject_cast<View*>(flow->view())) v->setBackgroundColor(UIColor::clear());
    // Only the log-in screen carries the half-black dimming, over a clear navigation view.
    if (screen && screen->isViewLoaded())
      if (auto* v = qobject_cast<View*>(screen->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

void TopAtvViewController::shareInWebView() {
  if (share_) share_->shareInWebView(shareDict);
}

void TopAtvViewController::didStartLoad() {
  if (!myWebView) return;
  // A load may start while the spinner of the previous one is still up; reusing it keeps a single
  // one on the web view.
  ProgressHUD* hud = ProgressHUD::HUDForView(myWebView);
  if (!hud) hud = ProgressHUD::showHUDAddedTo(myWebView, true);
  hud->setMode(ProgressHUD::Mode::CustomView);
  hud->setCustomView(new StoshelIndicator());
  hud->setBoxColor(QColor(0, 0, 0, 0));
}

void TopAtvViewController::didFinishLoad() {
  if (!myWebView) return;
  ProgressHUD::hideHUDForView(myWebView, true);
  isLoad = true;
  // Checked after each finished load, as the history may have grown or been walked back.
  if (backBtn) backBtn->setVisible(myWebView->canGoBack());
}

// The spinner goes for any code, but only 404 and 10010 are reported to the user. Before the first
// finished load there is no page to keep, so the error page is shown; afterwards a message
// suffices.
void TopAtvViewController::didFailLoadWithError(int code) {
  if (!myWebView) return;
  ProgressHUD::hideHUDForView(myWebView, true);
  if (code != 404 && code != 10010) return;
  if (!isLoad) {
    if (errorPage) errorPage->showErrorPageWithType(ErrorPageView::LoadError);
  } else {
    AlertCenter::postAlertWithMessage(QStringLiteral("加载失败，请重试"));
    // The page shown before stays.
    const QUrl kept = myWebView->keepPageBeforeFailure();
    // shouldStartLoad has already moved loginOKUrlStr on to the failed address; this takes it back
    // to the page still shown, so a token refresh reloads that one.
    if (!kept.isEmpty()) loginOKUrlStr = kept.toString(QUrl::FullyEncoded);
  }
}

QWidget* TopAtvViewController::viewToShowErrorPage() { return myWebView; }

// Repeats the recorded address as it stands, without renewing its token.
void TopAtvViewController::resendRequest() { loadAddress(loginOKUrlStr); }
