// The store front's banners: the top-up with the built-in ones, the turn
// every 7 seconds with wrap-around, and what a tap on each kind opens.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>

#include "CatalogFixture.h"
#include "ScriptedMoviePlayer.h"
#include "app/AppDelegate.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/VKAdsView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Carousel.h"
#include "player/SongViewController.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"

namespace {

// Goes through the same dictionary parser as the picture banners further down. A kind that opens
// by id leaves url empty, and one that opens a page leaves objid empty.
AdItemPtr banner(qint64 aid, const QString& type, const QString& objid = {}, const QString& url = {},
                 const QString& title = QStringLiteral("横幅")) {
  return AdItem::initAdItemWithDict(
      QVariantMap{{"aid", aid}, {"title", title}, {"objtype", type}, {"objid", objid}, {"url", url}});
}

QStringList titles(const QList<AdItemPtr>& list) {
  QStringList out;
  for (const AdItemPtr& a : list) out << a->title;
  return out;
}

}  // namespace

TEST_F(CatalogTest, ServerBannersAreToppedUpToThreeWithTheBuiltInOnes) {
  const QStringList defaults = titles(MoreStoriesViewController::getDefaultAds());
  ASSERT_EQ(defaults, (QStringList{QStringLiteral("钢琴曲"), QStringLiteral("Wenlo常见问题解答"),
                                   QStringLiteral("经典童话")}));
  // Runs from no server banner to one more than the minimum. With 1 the list is b0 and the first
  // two built-in banners; with 4 it is b0 to b3, neither topped up nor cut to three.
  for (int server = 0; server <= 4; ++server) {
    // The top-up is written back into the shared adArray, so without the reset one round's list
    // would leak into the next.
    AppDelegate::resetShared();
    QStringList expected;
    for (int i = 0; i < server; ++i) {
      AppDelegate::shared()->adArray << banner(i + 1, "catlist", "6701", {}, QStringLiteral("b%1").arg(i));
      expected << QStringLiteral("b%1").arg(i);
    }
    // The fill starts at the first built-in banner however many the server sent, and adds none
    // once there are three.
    for (int i = 0; expected.size() < 3; ++i) expected << defaults[i];
    MoreStoriesViewController f;
    // Called for its effect: the list and the carousel are read only after the view has been asked
    // for.
    f.view();
    EXPECT_EQ(titles(f.adArray), expected) << server;
    EXPECT_EQ(f.adShowView->numberOfItems(), expected.size()) << server;
    // Without server banners the hub's list stays empty; else it keeps the top-up.
    EXPECT_EQ(AppDelegate::shared()->adArray.size(), server == 0 ? 0 : expected.size()) << server;
  }
  // This id is what the click report of the first built-in banner carries as obj_id.
  EXPECT_EQ(MoreStoriesViewController::getDefaultAds()[0]->adId, 0);
}

// The built-in banners are drawn as their pages are painted, at the pixels
// the pages take, and show the catalogue's pictures.
TEST_F(CatalogTest, TheBuiltInBannersAreDrawnWhenTheirPagesArePainted) {
  MoreStoriesViewController* f = storeFront();
  ASSERT_EQ(f->adArray.size(), 3);
  Carousel* c = f->adShowView;
  ASSERT_NE(c->itemViewAtIndex(0), nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* page = qobject_cast<VKAdsView*>(c->itemViewAtIndex(i));
    ASSERT_NE(page, nullptr);
    ImageView* picture = page->imageView;
    ASSERT_NE(picture, nullptr);
    // The grab paints the picture, and painting is what draws the built-in image, so it has to
    // come before image() is read.
    const QImage shown = picture->grab().toImage();
    const qreal scale = Window::pixelScaleOf(picture);
    ASSERT_FALSE(picture->image().isNull());
    // The image is held in device pixels: a 320 by 150 view at scale 2 needs one of 640 by 300.
    EXPECT_EQ(picture->image().size(), (QSizeF(picture->size()) * scale).toSize());
    // Converted to the grab's format so that a difference in pixel format cannot show up as a
    // difference in colour.
    const QImage expected =
        UIImage::named(f->adArray[i]->localImage, picture->size(), scale).toImage().convertToFormat(shown.format());
    ASSERT_EQ(shown.size(), expected.size());
    // Fractions of the image, so the points fit any size: on 640 by 300, (0.2, 0.3) is pixel (128,
    // 90).
    for (const QPointF at : {QPointF(0.5, 0.5), QPointF(0.2, 0.3), QPointF(0.8, 0.7)}) {
      const QPoint px(int(at.x() * shown.width()), int(at.y() * shown.height()));
      EXPECT_EQ(shown.pixelColor(px).name(), expected.pixelColor(px).name()) << px.x() << "," << px.y();
    }
  }
}

TEST_F(CatalogTest, RefreshAdReplacesTheDefaultsAndTheTimerTurnsWithWrapAround) {
  MoreStoriesViewController* f = storeFront();
  ASSERT_EQ(f->adArray.size(), 3);
  ASSERT_TRUE(f->autoScrollADTimer->isActive());
  EXPECT_EQ(f->autoScrollADTimer->interval(), 7000);
  // Kept to show that a refresh goes on with the same timer and does not put a second one in its
  // place.
  QTimer* timer = f->autoScrollADTimer;
  AppDelegate::shared()->adArray = {banner(1, "song", "1009", {}, "a"), banner(2, "song", "1010", {}, "b"),
                                    banner(3, "song", "1011", {}, "c"), banner(4, "song", "1012", {}, "d")};
  // The new list is picked up on this notification. It has four banners, so nothing is topped up
  // and the titles must match exactly.
  NotificationCenter::defaultCenter().post(Notifications::RefreshAd);
  EXPECT_EQ(titles(f->adArray), (QStringList{"a", "b", "c", "d"}));
  EXPECT_EQ(f->adShowView->numberOfItems(), 4);
  EXPECT_EQ(f->autoScrollADTimer.data(), timer);
  EXPECT_TRUE(timer->isActive());

  Carousel* c = f->adShowView;
  // Jumps without animation, which is why the index can be checked on the next line without a
  // wait.
  c->scrollToItemAtIndex(3, false);
  ASSERT_EQ(c->currentItemIndex(), 3);
  // Called by hand, so the test need not sit out the 7000 ms interval. From index 3 of four the
  // next is 0, and the call after that gives 1, so the turn goes on normally after the wrap.
  f->changeToNextAd();
  // The turn is animated, so the index is read only once scrolling has ended.
  ASSERT_TRUE(waitUntil([&] { return !c->isScrolling(); }, 5000));
  EXPECT_EQ(c->currentItemIndex(), 0);
  f->changeToNextAd();
  ASSERT_TRUE(waitUntil([&] { return !c->isScrolling(); }, 5000));
  EXPECT_EQ(c->currentItemIndex(), 1);
}

// Every kind of banner reaches its own action, and every tap is counted.
TEST_F(CatalogTest, EachBannerKindReachesItsAction) {
  // Set before the engine is built, so that players made through the factory are scripted ones.
  // The factory is emptied again at the end, after both controllers are deleted.
  MoviePlayer::setFactory([](QObject* parent) { return new ScriptedMoviePlayer(parent); });
  auto* engine = new SongViewController();
  AppDelegate::shared()->songVC = engine;
  engine->view();
  const QString page = server.baseUrl() + "/pages/activity.html";
  // The order matters: tap(i) below hits the banner with aid 11 + i, so tap(4) is the song with
  // aid 15.
  AppDelegate::shared()->adArray = {
      banner(11, "catlist", "6702", {}, QStringLiteral("晚安故事")), banner(12, "webopen", {}, page, "web"),
      banner(13, "atvwebopen", {}, page, "atv"),          banner(14, "safariweb", {}, page, "safari"),
      banner(15, "song", "1009", {}, "song"),             banner(16, "showsonginfo", "1045", {}, "info"),
      banner(17, "somethingelse", "1", {}, "other")};
  MoreStoriesViewController* f = storeFront();
  StackedViewController* stack = f->psstackedVC;
  // Calls the carousel's selection callback directly, so a banner need not be on screen to be
  // tapped.
  auto tap = [&](int i) { f->carouselDidSelectItemAtIndex(f->adShowView, i); };

  // The first three taps each push a controller and nothing is popped between them, which gives
  // the stack of three checked after tap(2).
  tap(0);
  auto* list = qobject_cast<SongListViewController*>(stack->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->catfilter, QStringLiteral("6702"));
  EXPECT_EQ(list->catName, QStringLiteral("晚安故事"));
  tap(1);
  auto* web = qobject_cast<VKEasyWebViewController*>(stack->topViewController());
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web->webUrl, page);
  EXPECT_EQ(web->myTitle, QStringLiteral("web"));
  tap(2);
  auto* atv = qobject_cast<TopAtvViewController*>(stack->topViewController());
  ASSERT_NE(atv, nullptr);
  EXPECT_EQ(atv->style, 1);
  EXPECT_EQ(atv->baseUrl, page);
  EXPECT_EQ(stack->viewControllers().size(), 3);
  tap(3);
  EXPECT_EQ(openedUrls, QStringList{page});
  tap(4);
  // The request reaches the server some time after the tap. Waiting for has_value() also makes it
  // valid to dereference the call on the next line.
  ASSERT_TRUE(waitUntil([&] { return server.lastCall("wenlo.getAudioInfo").has_value(); }, 20000));
  EXPECT_EQ(server.lastCall("wenlo.getAudioInfo")->param("audio_id"), QStringLiteral("1009"));
  tap(5);
  // The song info is presented over the store front, not pushed, so the stack is left as it was.
  auto* popup = qobject_cast<SongInfoViewController*>(f->presentedViewController());
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->currentSong->songId, "1045");
  EXPECT_EQ(popup->cellType, -11);
  // The cast is needed to compare like with like: a base class pointer may hold another address
  // than the object it belongs to.
  EXPECT_EQ(popup->delegate(), static_cast<SongInfoViewDelegate*>(f));
  EXPECT_EQ(popup->modalTransitionStyle(), ViewController::TransitionStyle::CrossDissolve);
  f->dismissViewControllerAnimated(false);
  // An unknown kind opens nothing: the stack stays at three and the opened URLs at one. The tap is
  // still counted, as the seventh label and event below show.
  tap(6);
  EXPECT_EQ(stack->viewControllers().size(), 3);
  EXPECT_EQ(openedUrls.size(), 1);

  // These labels are positions in the carousel, whereas the events sent to the server carry the
  // banners' own ids.
  EXPECT_EQ(analyticsLabels("home_ad_click"), (QStringList{"0", "1", "2", "3", "4", "5", "6"}));
  ASSERT_TRUE(waitUntil([&] { return server.events().size() == 7; }, 20000));
  QStringList objids;
  for (const QVariantMap& e : server.events()) {
    EXPECT_EQ(e.value("event").toString(), QStringLiteral("click"));
    EXPECT_EQ(e.value("refer").toString(), QStringLiteral("home"));
    EXPECT_EQ(e.value("obj_type").toString(), QStringLiteral("ad"));
    objids << e.value("obj_id").toString();
  }
  // Sorted because the events need not arrive in tap order. The ids all have two digits, so
  // sorting them as text gives numeric order.
  std::sort(objids.begin(), objids.end());
  EXPECT_EQ(objids, (QStringList{"11", "12", "13", "14", "15", "16", "17"}));
  delete front.data();
  delete engine;
  MoviePlayer::setFactory({});
}

// The first built-in banner opens its category list and counts with objid 0.
TEST_F(CatalogTest, TheFirstBuiltInBannerOpensItsCategory) {
  MoreStoriesViewController* f = storeFront();
  f->carouselDidSelectItemAtIndex(f->adShowView, 0);
  auto* list = qobject_cast<SongListViewController*>(f->psstackedVC->topViewController());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->catfilter, QStringLiteral("10717"));
  EXPECT_EQ(list->catName, QStringLiteral("钢琴曲"));
  // The report arrives after the tap has returned, and first() needs a list that is not empty.
  ASSERT_TRUE(waitUntil([&] { return !server.events().isEmpty(); }, 20000));
  EXPECT_EQ(server.events().first().value("obj_id").toString(), QStringLiteral("0"));
}

// Banners with pictures from the server: each page shows its placeholder
// until its picture arrives, is then drawn once more into the carousel (the
// pages on screen as their part is painted again, the others out of sight
// without a frame) and shows it.
TEST_F(CatalogTest, EachDownloadedBannerIsDrawnOnceMoreWhenItsPictureArrives) {
  // Five banners are more than the minimum of three, so no built-in one is added and every page
  // has a picture to fetch.
  for (int aid = 31; aid <= 35; ++aid)
    AppDelegate::shared()->adArray << AdItem::initAdItemWithDict(
        QVariantMap{{"aid", aid},
                    {"title", QStringLiteral("横幅")},
                    {"objtype", "catlist"},
                    {"objid", "6701"},
                    {"image", server.baseUrl() + QStringLiteral("/files/covers/banner-%1.png").arg(aid)}});
  // Pages drawn since their pictures arrived.
  struct Draws : QObject {
    // A page gets an entry only when its picture arrives, so paints of the placeholder are not
    // counted.
    QHash<QObject*, int> sincePicture;
    // Only watches: returning false lets the paint event go on to the page, which would otherwise
    // not be drawn.
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint && sincePicture.contains(o)) ++sincePicture[o];
      return false;
    }
  } draws;
  MoreStoriesViewController* f = storeFront();
  Carousel* c = f->adShowView;
  ASSERT_EQ(c->numberOfItems(), 5);
  QList<VKAdsView*> pages;
  for (int i = 0; i < 5; ++i) {
    auto* page = qobject_cast<VKAdsView*>(c->itemViewAtIndex(i));
    ASSERT_NE(page, nullptr);
    // The placeholder must still be up here. A picture that came before the connection below would
    // never start its page's count.
    ASSERT_FALSE(page->imageView->showsImageOfURL());
    pages << page;
    page->installEventFilter(&draws);
    // The count starts at 0 when the picture is in place, so only later paints add to it. Changes
    // that do not bring the server's picture are passed over.
    QObject::connect(page->imageView, &ImageView::pictureChanged, &draws, [&draws, page] {
      if (page->imageView->showsImageOfURL()) draws.sincePicture[page] = 0;
    });
  }
  // value() gives 0 for a page without an entry, so a page whose picture is missing and one not
  // yet redrawn both keep the wait going.
  auto drawnWithPictures = [&] {
    for (VKAdsView* page : pages)
      if (!page->imageView->showsImageOfURL() || draws.sincePicture.value(page) < 1) return false;
    return true;
  };
  ASSERT_TRUE(waitUntil(drawnWithPictures, 20000));
  // The wait ends as soon as each page has been drawn once. The extra time lets a needless second
  // draw happen, so that the check for exactly 1 can catch it.
  settle(300);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(draws.sincePicture.value(pages[i]), 1) << i;
  // The middle page shows its picture on the carousel, centre on centre.
  ASSERT_EQ(c->indexOfItemAtPoint(c->rect().center()), 0);
  ImageView* picture = pages[0]->imageView;
  // Grabs the whole window, so the colour is what the carousel really put there, not what the page
  // would draw by itself.
  const QColor shown = window->grab().toImage().pixelColor(c->mapTo(window, c->rect().center()));
  EXPECT_EQ(shown.name(), picture->grab().toImage().pixelColor(picture->rect().center()).name());
  // Without this, the match above would also hold if both still showed the placeholder.
  EXPECT_NE(shown.name(),
            UIImage::named(QStringLiteral("moreStories_ad_placeholderImage")).toImage().pixelColor(0, 0).name());
}
