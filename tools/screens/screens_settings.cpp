// Screens of the settings: the settings tab (feature switch and greeting
// jingle on, and both off), the FAQ page, the about list, the service
// agreement from the server and the bundled one, the legal notice, the rating
// page and the debug tool (closed and with its endpoint list open), against
// the stand-in server (in-process on a loopback port, or the one given by
// WENLO_SCREENS_API). "settings --show" is the settings tab to be used: its
// panes open on the personal centre's stack, and a long press on the title
// bar's right end opens the debug tool.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "RootScreen.h"
#include "SandboxServer.h"
#include "ScreenRegistry.h"
#include "account/SettingViewController.h"
#include "api/ApiDeployment.h"
#include "app/AppDelegate.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "settings/AboutTextViewController.h"
#include "settings/AppAboutViewController.h"
#include "settings/DebugToolViewController.h"
#include "settings/UserSettingViewController.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"

namespace {

SandboxServer& settingsServer() {
  static std::unique_ptr<SandboxServer> s;
  if (!s) {
    s = std::make_unique<SandboxServer>();
    s->start();
  }
  return *s;
}

bool usesAppsHome() { return !qEnvironmentVariableIsEmpty("WENLO_SCREENS_API"); }

// The API address the screens use: WENLO_SCREENS_API, else the in-process server.
void useServer() {
  const QString external = qEnvironmentVariable("WENLO_SCREENS_API");
  if (!external.isEmpty()) {
    if (!qEnvironmentVariableIsEmpty("WENLO_HOME")) {
      WLDBManager::resetShareInstance();
      Paths::setHome(qEnvironmentVariable("WENLO_HOME"));
      UserDefaults::resetStandard();
    }
    AppDelegate::shared()->selectedAPIURL = external;
    ApiDeployment::setRunEndpoint(external);  // as the app's --api does
  } else {
    AppDelegate::shared()->selectedAPIURL = settingsServer().apiUrl();
    ApiDeployment::setRunEndpoint(settingsServer().apiUrl());
  }
  HttpClient::setReachableOverride(true);
}

// The personal centre against the server, its panes on the centre's own stack.
SettingViewController* settingsCentre(ScreenContext& ctx, bool moreSwitch, bool jingle) {
  useServer();
  if (!usesAppsHome()) {  // the app's own home keeps its settings
    QivConfigUtil::setSettingMoreSwitch(moreSwitch);
    QivConfigUtil::updateChangeBrevinMusic(jingle);
  }
  auto* c = new SettingViewController();
  ctx.showRoot(c);
  return c;
}

// The centre's settings tab (its third button).
UserSettingViewController* settingsIn(SettingViewController* c, ScreenContext& ctx) {
  c->moreArray.value(2)->sendActionsForEvent();
  ctx.settle(600);
  return c->userSettingVC;
}

// The about list, as the settings tab's 关于我们 row opens it.
AppAboutViewController* aboutList(SettingViewController* c, ScreenContext& ctx) {
  settingsIn(c, ctx)->showAboutView();
  ctx.settle(500);
  return qobject_cast<AppAboutViewController*>(c->psstackedVC->topViewController());
}

// Some pictures and lyrics in the caches, so that the size is not "0K".
void fillCaches() {
  QDir().mkpath(Paths::cachePath(QStringLiteral("ImageCache")));
  QFile f(Paths::cachePath(QStringLiteral("ImageCache")) + QStringLiteral("/cover-sample"));
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(3 * 1024 * 1024 + 4096, 'x'));
}

}  // namespace

SCREEN(settings, "settings", "the settings tab with the feature switch and the greeting jingle on") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  if (!usesAppsHome()) fillCaches();
  settingsIn(c, ctx);
  return nullptr;
}

SCREEN(settings_off, "settings-off", "the settings tab with the feature switch and the greeting jingle off") {
  SettingViewController* c = settingsCentre(ctx, false, false);
  settingsIn(c, ctx);
  return nullptr;
}

SCREEN(settings_faq, "settings-faq", "the FAQ page pushed from the settings tab") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  settingsIn(c, ctx)->showFAQWebView();
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_about, "settings-about", "the about list pushed from the settings tab") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  settingsIn(c, ctx)->showAboutView();
  ctx.settle(800);
  return nullptr;
}

SCREEN(settings_about_us, "settings-about-us", "the about-us web page") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  if (AppAboutViewController* about = aboutList(c, ctx)) about->showAboutWenlo();
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_agreement, "settings-agreement", "the service agreement as the server gives it") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  if (AppAboutViewController* about = aboutList(c, ctx)) about->showAgrerment();
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_agreement_bundled, "settings-agreement-bundled",
       "the service agreement when the server refuses: the app's own page") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  Misbehaviour refuse;
  refuse.httpStatus = 500;
  settingsServer().setMisbehaviour(QStringLiteral("qiv.getDoc"), refuse);
  if (AppAboutViewController* about = aboutList(c, ctx)) about->showAgrerment();
  ctx.settle(3500);
  settingsServer().clearMisbehaviour(QStringLiteral("qiv.getDoc"));
  return nullptr;
}

SCREEN(settings_legal, "settings-legal", "the legal notice (版权说明)") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  if (AppAboutViewController* about = aboutList(c, ctx)) about->showRignt();
  ctx.settle(600);
  return nullptr;
}

SCREEN(settings_legal_scrolled, "settings-legal-scrolled", "the legal notice scrolled to its end") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  if (AppAboutViewController* about = aboutList(c, ctx)) about->showRignt();
  ctx.settle(400);
  auto* page = qobject_cast<AboutTextViewController*>(c->psstackedVC->topViewController());
  if (page && page->textScroll)
    page->textScroll->setContentOffset(
        QPointF(0, qMax<qreal>(0, page->textScroll->contentSize().height() - page->textScroll->height())));
  ctx.settle(400);
  return nullptr;
}

SCREEN(rate_page, "rate-page", "the rating page over the root screen") {
  // Due, it shows when the mine tab is chosen.
  AppDelegate::resetShared();
  useServer();
  AppDelegate::shared()->shouldShowRate = true;
  RootScreen::mineTab(ctx);
  ctx.settle(500);
  return nullptr;
}

SCREEN(debug_tool, "debug-tool", "the debug tool over the personal centre") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  UserDefaults::standard().setString(QStringLiteral("3f8a0c1d9b2e4f6a7c8d9e0f1a2b3c4d"),
                                     QString::fromLatin1(QivConfigUtil::kDeviceToken));
  settingsIn(c, ctx);
  c->pushDebugToolViewController();
  ctx.settle(500);
  return nullptr;
}

SCREEN(debug_tool_endpoints, "debug-tool-endpoints", "the debug tool with its endpoint list open") {
  SettingViewController* c = settingsCentre(ctx, true, true);
  settingsIn(c, ctx);
  c->pushDebugToolViewController();
  ctx.settle(500);
  auto* nav = qobject_cast<NavigationController*>(c->psstackedVC->presentedViewController());
  auto* tool = nav ? qobject_cast<DebugToolViewController*>(nav->topViewController()) : nullptr;
  if (tool && tool->switchTestEnvironmentButton) {
    tool->selectOptions(tool->switchTestEnvironmentButton);
    tool->showView->selectRowAtIndexPath(IndexPath::forRow(3), false);
  }
  ctx.settle(400);
  return nullptr;
}
