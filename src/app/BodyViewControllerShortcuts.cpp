// The right column of the root pane: the shortcut panel, the edit button,
// the shelf's scroll view, and the member's account page.
#include <QPainterPath>
#include <QRegion>
#include <QUrl>

#include "account/LoginEntryController.h"
#include "account/SureParentsViewController.h"
#include "api/QivBizUtil.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "download/MyDownloadViewController.h"
#include "lists/MyCloudStoryViewController.h"
#include "lists/MyFavSongsViewController.h"
#include "lists/RecentSongsViewController.h"
#include "api/ApiDeployment.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "store/QivConfigUtil.h"
#include "views/ScrollViewDelay.h"
#include "views/StoshelIndicator.h"

namespace {
constexpr qreal kPanelInset = 42;  // the panel's offset to the left of the list view
}  // namespace

// Deleting the column also deletes the list view and the button panel inside it, as Qt deletes
// children with their parent. The shelf is then rebuilt too, from the scenes in sceneArray.
void BodyViewController::reloadBodyRightView() {
  if (bodyRightView) delete bodyRightView.data();
  dressBodyRightView();
}

void BodyViewController::dressBodyRightView() {
  auto* right = new View(QRectF(204, 0, 820, 624), view());
  right->setObjectName(QStringLiteral("bodyRightView"));
  bodyRightView = right;
  // The list view is created as a child of bodyRightView, so that member has to be assigned first.
  dressMyListView();

  // The sum repeats the panel's top and height from dressMyListView: 35 + 119 = 154. The edit
  // button, 31 high, starts at 123 so that both end on the same line; change the two places
  // together.
  const qreal panelBottom = 35 + 119;
  editBtn = new Button(QRectF(882, panelBottom - 31, 82, 31), view());
  editBtn->setObjectName(QStringLiteral("editBtn"));
  editBtn->setBackgroundImage(UIImage::named(QStringLiteral("editSceneBtn_normal")), Button::Normal);
  editBtn->setBackgroundImage(UIImage::named(QStringLiteral("editSceneBtn_selected")), Button::Selected);
  // A selected button that is being pressed is in a combined state, which gets the selected
  // picture too.
  editBtn->setBackgroundImage(UIImage::named(QStringLiteral("editSceneBtn_selected")),
                              Button::Selected | Button::Highlighted);
  editBtn->addTarget(this, [this](Button* b) { toShowEditView(b); });

  // The scroll view hangs on the root view, not on the column, so deleting the column leaves it
  // and it is removed here. Edit containers inside go with it; their QPointers turn null and
  // dressSceneScrollView skips them.
  if (sceneScrollView) delete sceneScrollView.data();
  // Starts at 200, where the list view ends, and fills the remaining 424 of the pane's 624.
  sceneScrollView = new ScrollViewDelay(QRectF(0, 200, 1024, 424), view());
  sceneScrollView->setObjectName(QStringLiteral("sceneScrollView"));
  sceneScrollView->setShowsHorizontalScrollIndicator(false);
  sceneScrollView->setDelaysContentTouches(false);
  dressSceneScrollView();
  editBtn->raise();
}

// Child views here are clipped by their parents, so the list view starts
// where its panel does (the panel lies 42 points left of the list view) and
// the column holding it reaches to the pane's right edge.
void BodyViewController::dressMyListView() {
  // In numbers, x is 87 - 42 = 45 and the width 820 - 87 + 42 = 775, which together make the
  // column's 820.
  mylistView = new View(QRectF(87 - kPanelInset, 0, 820 - 87 + kPanelInset, 200), bodyRightView);
  mylistView->setObjectName(QStringLiteral("mylistView"));
  myButtonPanel = new View(QRectF(0, 35, 810, 119), mylistView);
  myButtonPanel->setObjectName(QStringLiteral("myButtonPanel"));
  myButtonPanel->setCornerRadius(60);
  // The panel's pattern is one plain colour; the rounded background paints it.
  const QImage pattern = UIImage::named(QStringLiteral("main_btnPanel")).toImage();
  // A picture that cannot be found gives a null image with no pixel to sample, hence the grey
  // fallback.
  myButtonPanel->setBackgroundColor(pattern.isNull() ? UIColor::grey(1, 0.8) : pattern.pixelColor(0, 0));

  // One row of the button table. The field is the address of the member pointer, which lets the
  // loop below store each new button in its own member.
  struct Spec {
    QPointer<Button>* field;
    const char* name;
    const char* image;
    void (BodyViewController::*action)(Button*);
  };
  const Spec specs[] = {
      {&myDownloadBtn, "myDownloadBtn", "main_download_Btn", &BodyViewController::toShowMyDownloadView},
      {&latestPlayBtn, "latestPlayBtn", "main_lastPlay_Btn", &BodyViewController::toShowRecentSongsView},
      {&myFavBtn, "myFavBtn", "main_fav_Btn", &BodyViewController::toShowMyFavSongsView},
      {&myCloudStoryBtn, "myCloudStoryBtn", "main_cloudStory_Btn", &BodyViewController::toShowMyCloudStoryView},
      {&myRechargeBtn, "myRechargeBtn", "main_recharge_Btn", &BodyViewController::toShowMyRechargeView},
  };
  for (const Spec& s : specs) {
    // The buttons all start at x 0; refreshRechargeButton spreads them out and must run before the
    // row looks right. Its top, width and height match these.
    auto* b = new Button(QRectF(0, 13, 69, 95), myButtonPanel);
    b->setObjectName(QString::fromLatin1(s.name));
    b->setBackgroundImage(UIImage::named(QString::fromLatin1(s.image)));
    // Copied out of the table because the click handler outlives this function, while the table
    // does not.
    const auto action = s.action;
    b->addTarget(this, [this, action](Button* sender) { (this->*action)(sender); });
    *s.field = b;
  }
  // These two depend on a setting and stay hidden until refreshRechargeButton reads it.
  myDownloadBtn->hide();
  myRechargeBtn->hide();

  // Badge background and number are children of the download button, so they vanish with it when
  // it is hidden. The radius of 10.5 is half the height and gives round ends.
  mineDownloadingBadgeBG = new ImageView(QRectF(0, 0, 30, 21), myDownloadBtn);
  mineDownloadingBadgeBG->setObjectName(QStringLiteral("mineDownloadingBadgeBG"));
  mineDownloadingBadgeBG->setCornerRadius(10.5);
  mineDownloadingBadgeBG->setBackgroundColor(UIColor::rgb255(240, 60, 60));
  // Lets presses on the badge go to the button beneath it.
  mineDownloadingBadgeBG->setUserInteractionEnabled(false);
  mineDownloadingBadgeBG->hide();
  mineDownloadingBadge = new Label(QRectF(0, 0, 30, 21), myDownloadBtn);
  mineDownloadingBadge->setObjectName(QStringLiteral("mineDownloadingBadge"));
  mineDownloadingBadge->setTextColor(UIColor::white());
  mineDownloadingBadge->setFont(UIFont::boldSystemFont(14));
  mineDownloadingBadge->setTextAlignment(Qt::AlignCenter);
  mineDownloadingBadge->setUserInteractionEnabled(false);
  mineDownloadingBadge->hide();
  // Shows downloads already under way. It comes last because it does nothing until both badge
  // views exist.
  updateMineButtonBadge();
}

void BodyViewController::refreshRechargeButton() {
  if (!myButtonPanel) return;
  const bool more = QivConfigUtil::getSettingMoreSwitch();
  QList<Button*> shown;
  if (more) shown << myDownloadBtn << latestPlayBtn << myFavBtn << myCloudStoryBtn << myRechargeBtn;
  else shown << latestPlayBtn << myFavBtn << myCloudStoryBtn;
  myDownloadBtn->setVisible(more);
  myRechargeBtn->setVisible(more);
  // Places the visible buttons from left to right, 68 + 55 = 123 apart. Five start at 210, 333,
  // 456, 579 and 702, the last ending at 771 in a panel of 810; three end at 525 in a panel of
  // 610.
  qreal x = 210;
  for (Button* b : shown) {
    b->setFrame(QRectF(x, 13, 69, 95));
    x += 68 + 55;
  }
  myButtonPanel->setFrame(QRectF(0, 35, more ? 810 : 610, 119));
}

// Zero or less gives an empty string, 99 gives "99" and 100 gives "99+", which keeps the badge
// narrow.
QString BodyViewController::badgeText(qint64 count) {
  if (count <= 0) return QString();
  return count <= 99 ? QString::number(count) : QStringLiteral("99+");
}

void BodyViewController::updateMineButtonBadge() {
  if (!mineDownloadingBadge || !mineDownloadingBadgeBG) return;
  const qint64 n = AppDelegate::shared()->downloaders().size();
  const bool shown = n > 0;
  mineDownloadingBadge->setVisible(shown);
  mineDownloadingBadgeBG->setVisible(shown);
  if (!shown) return;
  mineDownloadingBadge->setText(badgeText(n));
  mineDownloadingBadge->setFrame(QRectF(0, 0, 30, 21));
  mineDownloadingBadge->sizeToFit();
  // The minimum equals the height, so a short number sits in a circle. A text 9 wide would need 14
  // and gets 21; one 27 wide gets 32.
  const qreal w = std::max<qreal>(21, mineDownloadingBadge->width() + 5);
  mineDownloadingBadge->setFrame(QRectF(45, -1, w, 21));
  mineDownloadingBadgeBG->setFrame(QRectF(45, -1, w, 21));
  // The order matters: the label is raised last so that the background does not cover the number.
  mineDownloadingBadgeBG->raise();
  mineDownloadingBadge->raise();
}

// --- shortcut actions -----------------------------------------------------------------------------

void BodyViewController::toShowMyDownloadView(Button*) {
  Analytics::event(QStringLiteral("stoshel_click"), QStringLiteral("myDownload"));
  pushPane(new MyDownloadViewController());
}

void BodyViewController::toShowRecentSongsView(Button*) {
  Analytics::event(QStringLiteral("stoshel_click"), QStringLiteral("recentSong"));
  pushPane(new RecentSongsViewController(-3));
}

void BodyViewController::toShowMyFavSongsView(Button*) {
  Analytics::event(QStringLiteral("stoshel_click"), QStringLiteral("myFavSong"));
  pushPane(new MyFavSongsViewController(-4));
}

void BodyViewController::toShowMyCloudStoryView(Button*) {
  Analytics::event(QStringLiteral("stoshel_click"), QStringLiteral("myCloudStory"));
  if (!QivConfigUtil::isNotLogin()) {
    pushPane(new MyCloudStoryViewController(-11));
    return;
  }
  // The login screen is handed over as a callback when the parents' check is switched on, and
  // opened directly otherwise.
  if (QivConfigUtil::getChangeSureParents()) presentBehindGate([this] { showLoginEnterMethod(); });
  else showLoginEnterMethod();
}

void BodyViewController::toShowMyRechargeView(Button*) {
  Analytics::event(QStringLiteral("stoshel_click"), QStringLiteral("myRecharge"));
  if (!QivConfigUtil::isNotLogin()) {
    // The address is built at the press, so it carries the token in force at that moment.
    openWebViewWithBanner(QStringLiteral("myRecharge_headView"), memberInfoUrl());
    return;
  }
  if (QivConfigUtil::getChangeSureParents()) presentBehindGate([this] { showLoginEnterMethod(); });
  else showLoginEnterMethod();
}

void BodyViewController::showLoginEnterMethod() {
  auto* login = new LoginEntryController(1);
  login->setLoginPlaceType(1);
  auto* nav = new NavigationController(login);
  nav->setNavigationBarHidden(true);
  // This style leaves the presenting screen visible underneath, which the half-transparent black
  // set below relies on.
  nav->setModalPresentationStyle(PresentationStyle::OverFullScreen);
  nav->setModalTransitionStyle(TransitionStyle::CrossDissolve);
  // The completion runs later, so it holds a weak pointer and does nothing if the screen is
  // already gone.
  QPointer<LoginEntryController> screen(login);
  presentViewController(nav, true, [screen] {
    if (screen && screen->isViewLoaded())
      if (auto* v = qobject_cast<View*>(screen->view())) v->setBackgroundColor(UIColor::grey(0, 0.5));
  });
}

// --- the account page -----------------------------------------------------------------------------

QString BodyViewController::mobileSiteBase() {
  // Takes the scheme, host and port of the API endpoint and drops its path and query, so the
  // mobile pages come from the same server as the API. With no endpoint selected, the production
  // one is used.
  QString endpoint = AppDelegate::shared()->selectedAPIURL;
  if (endpoint.isEmpty()) endpoint = ApiDeployment::productionEndpoint();
  const QUrl api(endpoint);
  QUrl site;
  site.setScheme(api.scheme().isEmpty() ? QStringLiteral("http") : api.scheme());
  site.setHost(api.host());
  // QUrl reports a missing port as -1, and setting -1 leaves the port out again.
  site.setPort(api.port());
  return site.toString();
}

QString BodyViewController::memberInfoUrl() {
  const auto enc = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
  // The three values go into one arg call because it replaces the markers in a single pass. With
  // chained calls an encoded token containing "%2B" would itself be read as marker 2. The base
  // address is joined outside the call, so it is not scanned for markers.
  return mobileSiteBase() + QStringLiteral("/mobile.php?etr=touch&mod=memberInfo&token=%1&caller=%2&device_id=%3")
                                .arg(enc(QivBizUtil::getApiToken()), QStringLiteral("2007"),
                                     enc(QivBizUtil::getApiDeviceId()));
}

void BodyViewController::openWebViewWithBanner(const QString& bannerImageName, const QString& url) {
  const int H = isViewLoaded() ? view()->height() : 624;
  auto* pane = new ViewController();
  pane->setObjectName(QStringLiteral("webVC"));
  auto* v = new View(QRectF(0, 0, 820, H));
  v->setObjectName(QStringLiteral("webVCView"));
  v->setBackgroundColor(UIColor::white());
  // Only the top-left corner is rounded, as on every pane of the mine stack.
  QPainterPath corner;
  // The rectangle is 16 larger than the view to the right and below, so its other three rounded
  // corners fall outside and do not clip anything.
  corner.addRoundedRect(QRectF(0, 0, 820 + 16, H + 16), 16, 16);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  pane->setView(v);
  webVC = pane;

  auto* header = new View(QRectF(0, 0, 820, 111), v);
  header->setObjectName(QStringLiteral("webHeaderView"));
  auto* banner = new ImageView(QRectF(0, 0, 820, 111), header);
  banner->setContentMode(ImageView::ContentMode::Tile);
  banner->setImage(UIImage::named(bannerImageName));
  auto* refresh = new Button(QRectF(707, 73, 95, 31), header);
  refresh->setObjectName(QStringLiteral("reloadBtn"));
  refresh->setBackgroundImage(UIImage::named(QStringLiteral("myRecharge_refresh_btn")));
  refresh->addTarget(this, [this](Button*) { reloadAction(); });

  payWebView = new WebView(QRectF(0, 111, 820, H - 111), v);
  payWebView->setObjectName(QStringLiteral("payWebView"));
  payWebView->setScalesPageToFit(true);
  // The handlers are stored in the web view itself and hold it weakly, so a late call after its
  // deletion does nothing.
  QPointer<WebView> web(payWebView);
  payWebView->didStartLoad = [web] {
    if (!web) return;
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(web, true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
  };
  payWebView->didFinishLoad = [web] {
    if (web) ProgressHUD::hideHUDForView(web, false);
  };
  // A failed load hides the indicator just as a finished one does; otherwise it would keep
  // covering the page.
  payWebView->didFailLoad = [web] {
    if (web) ProgressHUD::hideHUDForView(web, false);
  };
  payWebView->shouldStartLoad = [](const QUrl&) { return true; };

  // A child of the web view, so it floats over the page. At a height of 624 its y is 443, which
  // leaves 20 below it and 20 to its right.
  auto* back = new Button(QRectF(750, H - 111 - 70, 50, 50), payWebView);
  back->setObjectName(QStringLiteral("webBackBtn"));
  back->setImage(UIImage::named(QStringLiteral("moreStories_ques_back")));
  back->setBackgroundColor(UIColor::grey(0.7, 0.5));
  back->setCornerRadius(25);
  back->addTarget(this, [this](Button*) { backAction(); });
  back->raise();

  // Loading starts after the handlers are set, so the first start already shows the indicator.
  payWebView->loadRequest(QUrl(url));
  pushPane(pane);
}

// Steps back through the page history first and leaves the pane when there is none. Clearing
// payWebView then makes a later reloadAction do nothing.
void BodyViewController::backAction() {
  if (payWebView && payWebView->canGoBack()) {
    payWebView->goBack();
    return;
  }
  AppDelegate* app = AppDelegate::shared();
  if (app->psstackedVC) app->psstackedVC->popViewControllerAnimated(true);
  payWebView = nullptr;
}

void BodyViewController::reloadAction() {
  if (!payWebView) return;
  // The reload shows a new indicator when it starts, so one still up from an unfinished load is
  // taken down first.
  ProgressHUD::hideHUDForView(payWebView, false);
  payWebView->reload();
}
