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

#include "SandboxServer.h"
#include "ScreenRegistry.h"
#include "api/ApiDeployment.h"
#include "app/AppDelegate.h"
#include "messages/RateViewController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizers.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/StackedViewDelegate.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "settings/AboutTextViewController.h"
#include "settings/AgreementController.h"
#include "settings/AppAboutViewController.h"
#include "settings/DebugToolViewController.h"
#include "settings/UserSettingViewController.h"
#include "store/QivConfigUtil.h"
#include "store/WLDBManager.h"
#include "views/ShadowView.h"
#include "views/ShadowViewDelegate.h"

namespace {

SandboxServer& server() {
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
    AppDelegate::shared()->selectedAPIURL = server().apiUrl();
    ApiDeployment::setRunEndpoint(server().apiUrl());
  }
  HttpClient::setReachableOverride(true);
}

// The personal centre around a settings pane: its background, title bar and
// left column, the pane in the content area and the centre's pane stack with
// a dimming layer under each pushed pane.
class CentreStage : public ViewController, public StackedViewDelegate, public ShadowViewDelegate {
 public:
  StackedViewController* stack = nullptr;
  QPointer<View> bar;

  CentreStage() {
    auto* v = new View(QRectF(0, 0, 1024, 768));
    v->setBackgroundColor(UIColor::rgb255(229, 251, 252));
    auto* column = new View(QRectF(0, 59, 287, 709), v);
    column->setBackgroundColor(UIColor::rgb255(229, 248, 252));
    auto* sep = new View(QRectF(286, 0, 1, 709), column);
    sep->setBackgroundColor(UIColor::rgb255(70, 208, 214));
    const QStringList tabs{QStringLiteral("账号"), QStringLiteral("消息"), QStringLiteral("设置")};
    for (int i = 0; i < 3; ++i) {
      auto* tab = new Label(QRectF(0, 80 * i, 286, 80), column);
      tab->setText(tabs[i]);
      tab->setFont(UIFont::systemFont(22));
      tab->setTextAlignment(Qt::AlignCenter);
      tab->setTextColor(i == 2 ? UIColor::white() : UIColor::rgb255(115, 115, 115));
      tab->setBackgroundColor(i == 2 ? UIColor::rgb255(115, 225, 230) : UIColor::clear());
    }
    bar = new View(QRectF(-1, -1, 1026, 61), v);
    bar->setBackgroundColor(UIColor::rgb255(198, 240, 255));
    bar->setBorder(1, UIColor::rgb255(70, 208, 214));
    auto* title = new Label(QRectF(0, 0, 1026, 61), bar);
    title->setText(QStringLiteral("个人中心"));
    title->setFont(UIFont::systemFont(24));
    title->setTextColor(UIColor::rgbF(0, 0.63, 0.64));
    title->setTextAlignment(Qt::AlignCenter);
    setView(v);
    auto* root = new ViewController();
    root->setView(new View(QRectF(0, 0, 1024, 709)));
    stack = new StackedViewController(root, this);
    stack->setFrame(QRect(0, 59, 1024, 709));
    stack->setLeftInset(124);
    stack->setLargeLeftInset(204);
    stack->setDelegate(this);
    View::addSubviewTo(v, stack->view());
    View::setFrameOf(stack->view(), QRectF(0, 59, 1024, 709));
    stack->view()->show();
    stack->view()->lower();
  }

  void addPane(UserSettingViewController* pane) {
    addChildViewController(pane);
    pane->psstackedVC = stack;
    QWidget* pv = pane->view();
    View::addSubviewTo(view(), pv);
    View::setFrameOf(pv, QRectF(287, 59, 737, 709));
    pv->show();
    bar->raise();
  }

  void stackedViewWillInsertViewController(StackedViewController* s, ViewController*) override {
    ShadowView::dimBeforeInsert(s, 299, this, QSize(1024, 768));
    s->view()->raise();
  }
  void stackedViewWillRemoveViewController(StackedViewController* s, ViewController*) override {
    ShadowView::undimBeforeRemove(s, 299, true);
  }
  void stackedViewDidRemoveViewController(StackedViewController* s, ViewController*) override {
    if (s->viewControllers().isEmpty()) s->view()->lower();
  }
  TapGestureRecognizer* getRecognizer() override {
    QPointer<StackedViewController> s(stack);
    return new TapGestureRecognizer([s](TapGestureRecognizer*) {
      if (s) s->popViewControllerAnimated(true);
    });
  }
};

CentreStage* centre(ScreenContext& ctx, bool moreSwitch, bool jingle) {
  useServer();
  if (!usesAppsHome()) {  // the app's own home keeps its settings
    QivConfigUtil::setSettingMoreSwitch(moreSwitch);
    QivConfigUtil::updateChangeBrevinMusic(jingle);
  }
  auto* stage = new CentreStage();
  ctx.showRoot(stage);
  return stage;
}

UserSettingViewController* settingsIn(CentreStage* stage, ScreenContext& ctx) {
  auto* pane = new UserSettingViewController();
  stage->addPane(pane);
  pane->settingTable()->reloadData();
  ctx.settle(600);
  return pane;
}

// Some pictures and lyrics in the caches, so that the size is not "0K".
void fillCaches() {
  QDir().mkpath(Paths::cachePath(QStringLiteral("ImageCache")));
  QFile f(Paths::cachePath(QStringLiteral("ImageCache")) + QStringLiteral("/cover-sample"));
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(3 * 1024 * 1024 + 4096, 'x'));
}

void presentDebugTool(CentreStage* stage) {
  auto* tool = new DebugToolViewController();
  auto* nav = new NavigationController(tool);
  nav->setNavigationBarHidden(true, false);
  if (auto* navView = qobject_cast<View*>(nav->view())) navView->setBackgroundColor(QColor(0, 0, 0, 0));
  nav->setModalTransitionStyle(ViewController::TransitionStyle::CrossDissolve);
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  QPointer<DebugToolViewController> shown(tool);
  stage->stack->presentViewController(nav, false, [shown] {
    if (shown && shown->isViewLoaded())
      if (auto* pane = qobject_cast<View*>(shown->view())) pane->setBackgroundColor(QColor(0, 0, 0, 128));
  });
}

// The personal centre's door to the debug tool: the access-code prompt.
void askAccessCode(CentreStage* stage) {
  auto* alert = new AlertView(QStringLiteral("打开调试模式"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")});
  alert->setAlertViewStyle(AlertView::Style::SecureTextInput);
  QPointer<CentreStage> guard(stage);
  alert->setOnClicked([guard](AlertView* a, int index) {
    if (!guard || index != 1) return;
    TextField* field = a->textFieldAtIndex(0);
    if (field && field->text() == QLatin1String("zelkop")) presentDebugTool(guard);
  });
  alert->show();
}

}  // namespace

SCREEN(settings, "settings", "the settings tab with the feature switch and the greeting jingle on") {
  CentreStage* stage = centre(ctx, true, true);
  if (!usesAppsHome()) fillCaches();
  settingsIn(stage, ctx);
  // A long press on the title bar's right end opens the debug tool (as the
  // personal centre does after its access code).
  auto* area = new View(QRectF(956, 0, 70, 59), stage->bar);
  QPointer<CentreStage> guard(stage);
  auto* press = new LongPressGestureRecognizer([guard](LongPressGestureRecognizer*) {
    if (guard) askAccessCode(guard);
  }, area);
  press->setMinimumPressDuration(1.0);
  press->attachTo(area);
  return nullptr;
}

SCREEN(settings_off, "settings-off", "the settings tab with the feature switch and the greeting jingle off") {
  CentreStage* stage = centre(ctx, false, false);
  settingsIn(stage, ctx);
  return nullptr;
}

SCREEN(settings_faq, "settings-faq", "the FAQ page pushed from the settings tab") {
  CentreStage* stage = centre(ctx, true, true);
  settingsIn(stage, ctx)->showFAQWebView();
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_about, "settings-about", "the about list pushed from the settings tab") {
  CentreStage* stage = centre(ctx, true, true);
  settingsIn(stage, ctx)->showAboutView();
  ctx.settle(800);
  return nullptr;
}

SCREEN(settings_about_us, "settings-about-us", "the about-us web page") {
  CentreStage* stage = centre(ctx, true, true);
  UserSettingViewController* pane = settingsIn(stage, ctx);
  pane->showAboutView();
  ctx.settle(500);
  if (auto* about = qobject_cast<AppAboutViewController*>(stage->stack->viewControllers().value(0)))
    about->showAboutWenlo();
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_agreement, "settings-agreement", "the service agreement as the server gives it") {
  CentreStage* stage = centre(ctx, true, true);
  stage->stack->pushViewController(new AgreementController(), nullptr, false);
  ctx.settle(3500);
  return nullptr;
}

SCREEN(settings_agreement_bundled, "settings-agreement-bundled",
       "the service agreement when the server refuses: the app's own page") {
  CentreStage* stage = centre(ctx, true, true);
  Misbehaviour refuse;
  refuse.httpStatus = 500;
  server().setMisbehaviour(QStringLiteral("qiv.getDoc"), refuse);
  stage->stack->pushViewController(new AgreementController(), nullptr, false);
  ctx.settle(3500);
  server().clearMisbehaviour(QStringLiteral("qiv.getDoc"));
  return nullptr;
}

SCREEN(settings_legal, "settings-legal", "the legal notice (版权说明)") {
  CentreStage* stage = centre(ctx, true, true);
  stage->stack->pushViewController(new AboutTextViewController(QStringLiteral("版权说明"), QStringLiteral("About_right")),
                                   nullptr, false);
  ctx.settle(600);
  return nullptr;
}

SCREEN(settings_legal_scrolled, "settings-legal-scrolled", "the legal notice scrolled to its end") {
  CentreStage* stage = centre(ctx, true, true);
  auto* page = new AboutTextViewController(QStringLiteral("版权说明"), QStringLiteral("About_right"));
  stage->stack->pushViewController(page, nullptr, false);
  ctx.settle(400);
  if (page->textScroll)
    page->textScroll->setContentOffset(
        QPointF(0, qMax<qreal>(0, page->textScroll->contentSize().height() - page->textScroll->height())));
  ctx.settle(400);
  return nullptr;
}

SCREEN(rate_page, "rate-page", "the rating page over the root screen") {
  CentreStage* stage = centre(ctx, true, true);
  auto* nav = new NavigationController(new RateViewController());
  nav->setNavigationBarHidden(true, false);
  if (auto* navView = qobject_cast<View*>(nav->view())) navView->setBackgroundColor(QColor(0, 0, 0, 0));
  nav->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
  stage->presentViewController(nav, false);
  ctx.settle(500);
  return nullptr;
}

SCREEN(debug_tool, "debug-tool", "the debug tool over the personal centre") {
  CentreStage* stage = centre(ctx, true, true);
  UserDefaults::standard().setString(QStringLiteral("3f8a0c1d9b2e4f6a7c8d9e0f1a2b3c4d"),
                                     QString::fromLatin1(QivConfigUtil::kDeviceToken));
  settingsIn(stage, ctx);
  presentDebugTool(stage);
  ctx.settle(500);
  return nullptr;
}

SCREEN(debug_tool_endpoints, "debug-tool-endpoints", "the debug tool with its endpoint list open") {
  CentreStage* stage = centre(ctx, true, true);
  settingsIn(stage, ctx);
  presentDebugTool(stage);
  ctx.settle(500);
  auto* nav = qobject_cast<NavigationController*>(stage->stack->presentedViewController());
  auto* tool = nav ? qobject_cast<DebugToolViewController*>(nav->topViewController()) : nullptr;
  if (tool && tool->switchTestEnvironmentButton) {
    tool->selectOptions(tool->switchTestEnvironmentButton);
    tool->showView->selectRowAtIndexPath(IndexPath::forRow(3), false);
  }
  ctx.settle(400);
  return nullptr;
}
