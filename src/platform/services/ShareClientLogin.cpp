// The social log-in of the share client: the consent page in an in-app web
// view, the token exchange and the profile request, against the provider
// address set for this run.
#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QJsonObject>
#include <QUrlQuery>

#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SocialAuthController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"

namespace {
// The environment is read once, on first use; setLoginProvider replaces the value for the rest of
// the run. An unset variable leaves an empty URL, which isLoginAvailable reports as no log-in.
QUrl& provider() {
  static QUrl url = [] {
    const QByteArray env = qgetenv("WENLO_SOCIAL_PROVIDER");
    return env.isEmpty() ? QUrl() : QUrl(QString::fromUtf8(env));
  }();
  return url;
}
std::function<void(NavigationItem&)>& hook() {
  static std::function<void(NavigationItem&)> h;
  return h;
}
// The access token and id of each platform's last log-in.
QVariantMap& grants() {
  // Keyed by platform and kept in memory only, so it is gone when the program ends.
  // handleNavigation writes an entry when a token arrives and requestUserInfo reads it; a failed
  // log-in leaves the earlier entry in place.
  static QVariantMap g;
  return g;
}

// A fresh value for each log-in, 64 random bits written in base 36. The callback has to bring it
// back, and handleNavigation compares the two.
QString randomState() {
  return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QVariantMap jsonObject(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
}
}  // namespace

void ShareClient::setLoginProvider(const QUrl& base) { provider() = base; }
QUrl ShareClient::loginProvider() { return provider(); }
bool ShareClient::isLoginAvailable() { return provider().isValid() && !provider().isEmpty(); }
void ShareClient::setNavigationItemHook(std::function<void(NavigationItem&)> h) { hook() = std::move(h); }
std::function<void(NavigationItem&)> ShareClient::navigationItemHook() { return hook(); }
QString ShareClient::redirectUri(const QString& platform) {
  // An address of the provider's own, so that the page's navigation to it
  // reaches the web view's owner (pages may not open other schemes).
  QUrl url = provider();
  // setPath replaces the whole path, so a provider address with a path "/x" loses it.
  // handleNavigation compares against this same string, so the provider must not change while a
  // log-in is open.
  url.setPath(QStringLiteral("/sns/%1/callback").arg(platform));
  url.setQuery(QString());
  return url.toString(QUrl::FullyEncoded);
}

// Answers 501 at once, before returning, when no provider is set. Otherwise the page takes over
// done and calls it from finish.
void ShareClient::loginWithPlatform(const QString& platform, ViewController* presenter, NavigationController* pushOn,
                                    SocialCompletion done) {
  if (!isLoginAvailable()) {
    qCInfo(lcPlatform) << "social log-in with" << platform << "is not available here";
    if (done) done({501, Authorize, {}, QStringLiteral("not installed")});
    return;
  }
  auto* page = new SocialAuthController(platform, randomState(), std::move(done));
  if (pushOn) {
    if (hook()) hook()(page->navigationItem());
    pushOn->pushViewController(page, true);
    return;
  }
  auto* nav = new NavigationController(page);
  auto* close = new Button(QRectF(0, 0, 44, 44));
  close->setImage(UIImage::named(QStringLiteral("navigationBar_btn_close")));
  // The close button may be pressed after the page has gone; the guard turns that into nothing.
  QPointer<SocialAuthController> guard(page);
  close->addTarget(page, [guard](Button*) {
    if (guard) guard->cancel();
  });
  page->navigationItem().rightBarButtonItem = close;
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CoverVertical);
  if (presenter) presenter->presentViewController(nav, true);
}

void ShareClient::requestUserInfo(const QString& platform, SocialCompletion done) {
  const QVariantMap grant = grants().value(platform).toMap();
  if (!isLoginAvailable() || grant.isEmpty()) {
    if (done) done({401, UserInfo, {}, QStringLiteral("not authorised")});
    return;
  }
  QUrl url = provider();
  url.setPath(QStringLiteral("/sns/%1/userinfo").arg(platform));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("access_token"), grant.value("access_token").toString());
  q.addQueryItem(QStringLiteral("openid"), grant.value("openid").toString());
  url.setQuery(q);
  HttpRequest request;
  request.url = url;
  HttpClient::send(request, [done](const HttpResult& r) {
    const QVariantMap data = jsonObject(r.body);
    if (!done) return;
    if (r.status == 200 && !data.isEmpty()) done({200, UserInfo, data, {}});
    else done({r.status ? r.status : 500, UserInfo, data, QStringLiteral("user information failed")});
  });
}

// --- the authorisation page ----------------------------------------------------------------------

SocialAuthController::SocialAuthController(const QString& platform, const QString& state,
                                           ShareClient::SocialCompletion done, QObject* parent)
    : ViewController(parent), platform_(platform), state_(state), done_(std::move(done)) {
  setTitle(QStringLiteral("授权"));
}

QUrl SocialAuthController::authorizeUrl() const {
  QUrl url = ShareClient::loginProvider();
  url.setPath(QStringLiteral("/sns/%1/authorize").arg(platform_));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("client_id"), ShareClient::appKey());
  // Encoded first, because addQueryItem keeps percent sequences as they are: ":" and "/" travel as
  // %3A and %2F and cannot be mixed up with the outer address.
  q.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(ShareClient::redirectUri(platform_))));
  q.addQueryItem(QStringLiteral("state"), state_);
  url.setQuery(q);
  return url;
}

void SocialAuthController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setBackgroundColor(UIColor::white());
  setView(v);
}

void SocialAuthController::viewDidLoad() {
  webView = new WebView(QRectF(view()->rect()), view());
  webView->setObjectName(QStringLiteral("authWebView"));
  QPointer<SocialAuthController> self(this);
  // Set before loadRequest, so that navigation is checked from the first address on. Once the page
  // is gone it answers false and nothing more loads.
  webView->shouldStartLoad = [self](const QUrl& url) { return self ? self->handleNavigation(url) : false; };
  webView->loadRequest(authorizeUrl());
}

// True lets the web view go on, false stops it. Ordinary pages pass; an address that starts with
// the redirect address ends the consent step and is handled here instead of being loaded.
bool SocialAuthController::handleNavigation(const QUrl& url) {
  if (!url.toString(QUrl::FullyEncoded).startsWith(ShareClient::redirectUri(platform_))) return true;
  const QUrlQuery q(url);
  // Checked before the code is looked at, so a callback that does not belong to this log-in is not
  // exchanged for a token.
  if (q.queryItemValue(QStringLiteral("state")) != state_) {
    finish({400, ShareClient::Authorize, {}, QStringLiteral("state mismatch")});
    return false;
  }
  const QString code = q.queryItemValue(QStringLiteral("code"));
  if (code.isEmpty()) {
    finish({502, ShareClient::Authorize, {}, QStringLiteral("cancelled")});
    return false;
  }
  QUrl token = ShareClient::loginProvider();
  token.setPath(QStringLiteral("/sns/%1/token").arg(platform_));
  QUrlQuery tq;
  tq.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
  token.setQuery(tq);
  HttpRequest request;
  request.url = token;
  QPointer<SocialAuthController> self(this);
  const QString platform = platform_;
  HttpClient::send(request, [self, platform](const HttpResult& r) {
    const QVariantMap data = jsonObject(r.body);
    const bool ok = r.status == 200 && data.contains(QStringLiteral("access_token"));
    // Stored even if the page has gone meanwhile, which is why the platform is copied; self is
    // needed just for the answer.
    if (ok) grants().insert(platform, data);
    if (self) self->finish({ok ? 200 : (r.status ? r.status : 500), ShareClient::Authorize, data, {}});
  });
  return false;
}

void SocialAuthController::cancel() { finish({502, ShareClient::Authorize, {}, QStringLiteral("cancelled")}); }

// Gives one answer at most: cancel and a late token reply both end here, and whichever comes
// second is ignored.
void SocialAuthController::finish(const ShareClient::SocialResponse& response) {
  if (finished_) return;
  finished_ = true;
  // Taken out before close, which can lead to the page being deleted; after close no member is
  // read.
  ShareClient::SocialCompletion done = std::move(done_);
  close();
  if (done) done(response);
}

void SocialAuthController::close() {
  if (NavigationController* nav = navigationController()) {
    // A pushed page has others under it, so it is popped. A page in a navigation controller of its
    // own is alone (size 1), so the whole controller is dismissed through its presenter.
    if (nav->viewControllers().size() > 1 && nav->topViewController() == this) {
      nav->popViewControllerAnimated(true);
      return;
    }
    if (nav->presentingViewController()) nav->presentingViewController()->dismissViewControllerAnimated(true);
  }
}
