// Screens of the application shell: the launch screen and the root screen on
// each of its five tabs.
#include <QDir>
#include <QLinearGradient>
#include <QPainter>

#include "RootScreen.h"
#include "ScreenRegistry.h"
#include "StandInServer.h"
#include "app/AppDelegate.h"
#include "app/HeadViewController.h"
#include "app/HomeViewController.h"
#include "app/NewFeatureViewController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "platform/ui/WebView.h"
#include "web/VideoViewController.h"

namespace {

// A friendly advertisement picture as the server's would be.
QImage demoAdvertisement() {
  QImage img(1024, 768, QImage::Format_ARGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 768);
  g.setColorAt(0, UIImage::paletteColor("orangeLight"));
  g.setColorAt(1, UIImage::paletteColor("pinkLight"));
  p.fillRect(img.rect(), g);
  const QStringList colors{"teal", "orange", "pink", "green", "purple", "yellow"};
  for (int i = 0; i < 18; ++i) {
    // The six colour names repeat in turn, so circle 7 takes colors[1], orange, again.
    p.setBrush(UIImage::paletteColor(colors[i % colors.size()]));
    p.setPen(Qt::NoPen);
    // Radius and centre come from remainders instead of random numbers, so each run draws the same
    // picture. For i = 5 the radius is 10 + 35 % 24 = 21 and the centre is (40 + 865, 60 + 485) =
    // (905, 545).
    const int r = 10 + (i * 7) % 24;
    const QPoint c(40 + (i * 173) % 980, 60 + (i * 97) % 660);
    // Only the centre is tested, so a circle just outside the area can still reach in by its
    // radius, at most 33 pixels. For i = 2 the centre is (386, 254), which lies inside, and the
    // circle is left out.
    if (QRect(330, 120, 380, 500).contains(c)) continue;  // keep the middle clear
    p.drawEllipse(c, r, r);
  }
  p.drawPixmap(QRect(412, 170, 200, 200), UIImage::named("boyIcon", QSize(200, 200)));
  p.setPen(UIImage::paletteColor("pinkDark"));
  p.setFont(UIFont::boldSystemFont(54));
  p.drawText(QRect(0, 470, 1024, 80), Qt::AlignCenter, QStringLiteral("暑期故事节"));
  p.setPen(UIImage::paletteColor("ink"));
  p.setFont(UIFont::systemFont(26));
  p.drawText(QRect(0, 552, 1024, 44), Qt::AlignCenter, QStringLiteral("一百个好故事，陪宝宝过快乐夏天"));
  return img;
}

// A fresh hub whose root screen is the window's root.
HomeViewController* showHome(ScreenContext& ctx, bool gateOff) {
  AppDelegate::resetShared();
  // The setting is written between the reset and the building of the root screen. With gateOff
  // false it is left as it stands, which is what the gate screen relies on.
  if (gateOff) QivConfigUtil::updateChangeSureParents(false);
  return RootScreen::show(ctx)->homeVC;
}

}  // namespace

SCREEN(launch_screen_ad, "launch-screen-ad", "launch screen with a stored advertisement and the skip countdown") {
  AppDelegate::resetShared();
  // The picture and its dictionary are two separate stores, and both are filled before the
  // controller is created. The plain launch screen removes the picture again.
  QivFileUtil::saveImage(demoAdvertisement(), QStringLiteral("launchAD.png"));
  UserDefaults::standard().setObject(
      QVariantMap{{"aid", 7}, {"title", QStringLiteral("暑期故事节")}, {"objtype", "webopen"}, {"url", "http://127.0.0.1/"}},
      QString::fromLatin1(QivConfigUtil::kLaunchAdDictionary));
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  // The time scale is static, so it applies to the whole class and has to go back to 1.0 before
  // this screen returns, or later launch screens would run at the changed pace. The 260 ms wait
  // below is matched to 0.2; change the two together.
  NewFeatureViewController::setTimeScale(0.2);
  auto* launch = new NewFeatureViewController();
  ctx.keep(launch);
  ctx.showRoot(launch);
  ctx.settle(260);  // the first tick: the skip button shows 3
  NewFeatureViewController::setTimeScale(1.0);
  return nullptr;
}

SCREEN(launch_screen_plain, "launch-screen-plain", "launch screen on a first start: the splash alone") {
  AppDelegate::resetShared();
  // An advertisement saved by an earlier screen would still be on disk and would turn this into
  // the other launch screen.
  QivFileUtil::removeLaunchADImage();
  UserDefaults::standard().setString("0", QString::fromLatin1(QivConfigUtil::kChangeBrevinMusic));
  auto* launch = new NewFeatureViewController();
  ctx.keep(launch);
  ctx.showRoot(launch);
  return nullptr;
}

SCREEN(home_mine, "home-mine", "root screen on the mine tab") {
  HomeViewController* home = showHome(ctx, false);
  // The head controller is fetched from the hub after showHome, because the reset in there
  // replaces the shared delegate. The click handler is called directly, with its own button as the
  // sender.
  AppDelegate::shared()->headVC->mineBtnClick(AppDelegate::shared()->headVC->mineBtn);
  Q_UNUSED(home);
  return nullptr;
}

SCREEN(home_more_stories, "home-more-stories", "root screen on the more-stories tab (a normal start)") {
  showHome(ctx, false);
  return nullptr;
}

SCREEN(home_video, "home-video", "root screen on the video tab (parental gate off)") {
  // The steps of showHome are spelled out here, with the server started before the root screen
  // exists and the head controller kept for the click.
  AppDelegate::resetShared();
  StandInServer::shared();  // the video tab's start page is the server's
  QivConfigUtil::updateChangeSureParents(false);
  HeadViewController* head = RootScreen::show(ctx)->headVC;
  head->videoBtnClick(head->videoBtn);
  // The page loads asynchronously, so the wait is for its title and not for a fixed time. Without
  // a video controller the wait is skipped and the screen is taken as it is.
  if (head->videoController) ctx.settleUntilPageTitle(head->videoController->webView, QStringLiteral("文乐视频"));
  return nullptr;
}

SCREEN(home_square, "home-square", "root screen on the square tab (parental gate off)") {
  // The gate must be off here, or the click would bring up the gate instead of the square tab.
  showHome(ctx, true);
  AppDelegate::shared()->headVC->squareBtnClick(AppDelegate::shared()->headVC->squareBtn);
  return nullptr;
}

SCREEN(home_search, "home-search", "root screen on the search tab") {
  showHome(ctx, false);
  AppDelegate::shared()->headVC->searchBtnClick(AppDelegate::shared()->headVC->searchBtn);
  return nullptr;
}

SCREEN(home_video_gate, "home-video-gate", "the parental gate over the root screen after a tap on video") {
  // The same click as in the video screen, but with the gate setting left alone, so the tap ends
  // at the gate.
  showHome(ctx, false);
  AppDelegate::shared()->headVC->videoBtnClick(AppDelegate::shared()->headVC->videoBtn);
  return nullptr;
}
