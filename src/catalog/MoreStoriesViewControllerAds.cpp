// The store front's banner carousel: the banners, their pictures, the 7-second
// advance and what a tap on a banner opens.
#include <QTimer>
#include <QUrl>

#include "app/AppDelegate.h"
#include "catalog/MoreStoriesViewController.h"
#include "catalog/SongInfoViewController.h"
#include "catalog/SongListViewController.h"
#include "catalog/VKAdsView.h"
#include "api/QivStatClick.h"
#include "model/Song.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/OnScreenTimer.h"
#include "platform/ui/UIImage.h"
#include "player/SongViewController.h"
#include "store/WenloConfig.h"
#include "web/TopAtvViewController.h"
#include "web/VKEasyWebViewController.h"

namespace {
constexpr qreal kItemWidth = 528, kItemHeight = 259;
}

QString MoreStoriesViewController::defaultHelpPageUrl() {
  // Worked out on each call, so the second built-in banner carries the address the config gives
  // when the list is built.
  return WenloConfig::transformSeverUrlString(QStringLiteral("/phone/exp/list-107-hidden.html"));
}

QList<AdItemPtr> MoreStoriesViewController::getDefaultAds() {
  // Each entry names a local picture and no web one. Their order matters: getLatestAds takes them
  // from the front, so the first entry is the first to fill a gap.
  const QVariantMap entries[] = {
      {{"title", QStringLiteral("钢琴曲")},
       {"target", "inner"},
       {"localImage", "moreStories_ad1"},
       {"objtype", "catlist"},
       {"objid", "10717"}},
      {{"title", QStringLiteral("Wenlo常见问题解答")},
       {"target", "inner"},
       {"localImage", "moreStories_ad2"},
       {"objtype", "webopen"},
       {"url", defaultHelpPageUrl()}},
      {{"title", QStringLiteral("经典童话")},
       {"target", "inner"},
       {"localImage", "moreStories_ad3"},
       {"objtype", "catlist"},
       {"objid", "12029"}},
  };
  QList<AdItemPtr> out;
  for (const QVariantMap& e : entries)
    if (AdItemPtr item = AdItem::initAdItemWithDict(e)) out << item;
  return out;
}

QList<AdItemPtr> MoreStoriesViewController::getLatestAds() {
  // A reference, not a copy: the built-in banners are added to the hub's own list and stay there
  // for later calls.
  QList<AdItemPtr>& list = AppDelegate::shared()->adArray;
  if (list.size() > 2) return list;
  const QList<AdItemPtr> defaults = getDefaultAds();
  // The gap is counted once, before the list grows. With one hub banner, missing is 3 - 1 = 2 and
  // the first two built-in banners go in behind it; a test against the growing size would stop
  // after one.
  for (qsizetype i = 0, missing = 3 - list.size(); i < missing; ++i) list << defaults[i];
  return list;
}

void MoreStoriesViewController::buildCarousel() {
  // An empty hub list stays empty here, since getDefaultAds builds a separate list. adArray must
  // be filled before reloadData, because the carousel asks this object for the count and the
  // pages.
  adArray = AppDelegate::shared()->adArray.isEmpty() ? getDefaultAds() : getLatestAds();
  adShowView = new Carousel(QRectF(0, 0, 1024, 297));
  adShowView->setObjectName(QStringLiteral("adShowView"));
  adShowView->setType(Carousel::Type::CoverFlow);
  adShowView->setWrapEnabled(true);
  adShowView->setTilt(0.5);
  adShowView->setSpacing(0.25 * 2.8);
  adShowView->setItemWidth(kItemWidth);
  adShowView->setDataSource(this);
  adShowView->setDelegate(this);
  adShowView->reloadData();

  // The banners move on only while they can be seen: not behind another tab,
  // not in the background (a minimised window).
  adAdvance_ = new OnScreenTimer(adShowView, kAdInterval, [this] { changeToNextAd(); }, this);
  autoScrollADTimer = adAdvance_->timer();
  autoScrollADTimer->setObjectName(QStringLiteral("autoScrollADTimer"));
  adAdvance_->setWanted(true);
}

void MoreStoriesViewController::refreshAd() {
  // Unlike buildCarousel, this writes the built-in banners into an empty hub list too. Before the
  // carousel exists, only adArray changes.
  adArray = getLatestAds();
  if (adShowView) adShowView->reloadData();
}

void MoreStoriesViewController::changeToNextAd() {
  // The empty test also keeps the modulo below from dividing by zero.
  if (!adShowView || adArray.isEmpty()) return;
  // A finger on the carousel holds it still, as a tracking touch holds the timer.
  if (adShowView->isDragging()) return;
  // Wraps from the last banner to the first: with three banners, page 2 goes to (2 + 1) % 3 = 0.
  adShowView->scrollToItemAtIndex((adShowView->currentItemIndex() + 1) % adArray.size(), true);
}

qint64 MoreStoriesViewController::numberOfItemsInCarousel(Carousel*) { return adArray.size(); }

QWidget* MoreStoriesViewController::viewForItemAtIndex(Carousel*, qint64 index, QWidget* reusingView) {
  // The cast gives null both when there is no page to reuse and when the view is of another class;
  // either way a new page is made.
  auto* item = qobject_cast<VKAdsView*>(reusingView);
  const bool reused = item != nullptr;
  if (!item) item = new VKAdsView(QRectF(0, 0, kItemWidth, kItemHeight));
  // An index outside the list still gets a page, so the carousel is not handed null.
  if (index < 0 || index >= adArray.size() || !item->imageView) return item;
  const AdItemPtr& ad = adArray[index];
  if (!ad->imageUrl.isEmpty()) {
    // The placeholder at the pixels the page shows it at.
    const ImageFit page = ImageFit::of(item->imageView, Qt::IgnoreAspectRatio);
    item->imageView->setImageWithURL(
        ad->imageUrl, UIImage::named(reused ? QStringLiteral("AdHome_placeholder")
                                            : QStringLiteral("moreStories_ad_placeholderImage"),
                                     page.size.toSize(), page.pixelRatio));
  } else {
    item->imageView->setImageWithURL(QString());
    // A built-in banner is drawn when its page is first painted.
    item->imageView->setImageNamed(ad->localImage);
  }
  return item;
}

void MoreStoriesViewController::carouselDidSelectItemAtIndex(Carousel*, qint64 index) {
  if (index < 0 || index >= adArray.size()) return;
  const AdItemPtr ad = adArray[index];
  const QString type = ad->objType;
  if (type == QLatin1String("catlist")) {
    getCatListArrayWithCatId(ad->objId, ad->title);
  } else if (type == QLatin1String("webopen")) {
    openWebViewWithTitle(ad->title, ad->url);
  } else if (type == QLatin1String("atvwebopen")) {
    PSSViewController(new TopAtvViewController(ad->url, 1, ad->title));
  } else if (type == QLatin1String("safariweb")) {
    AppDelegate::openExternalUrl(QUrl(ad->url));
  } else if (type == QLatin1String("song")) {
    // The player takes a number, so the id's leading digits are used; an id without any becomes 0.
    // Without a player controller nothing plays.
    if (SongViewController* engine = AppDelegate::shared()->songVC) engine->loadSongId(integerValue(ad->objId));
  } else if (type == QLatin1String("showsonginfo")) {
    // With -11 the popup is opened by id: it requests the story from its constructor and builds no
    // body.
    auto* popup = new SongInfoViewController(integerValue(ad->objId), -11);
    popup->setDelegate(this);
    presentModally(popup);
  }
  // Reached for every type, even one that no branch knows, so a tap that opens nothing is counted
  // too. The first event carries the position in the carousel, the second the banner's own id.
  Analytics::event(QStringLiteral("home_ad_click"), QString::number(index));
  QivStatClick::event(QStringLiteral("click"), QString(), QStringLiteral("home"), QStringLiteral("ad"),
                      QString::number(ad->adId));
}

void MoreStoriesViewController::getCatListArrayWithCatId(const QString& catId, const QString& name) {
  PSSViewController(new SongListViewController(catId, name));
}

void MoreStoriesViewController::openWebViewWithTitle(const QString& title, const QString& url) {
  PSSViewController(new VKEasyWebViewController(url, title));
  // Raised after the push so that the pane comes up in front of its sibling views; a stack whose
  // view is not loaded yet is left alone.
  if (psstackedVC && psstackedVC->isViewLoaded()) psstackedVC->view()->raise();
}

void MoreStoriesViewController::playSong(const std::shared_ptr<Audio>& song, qint64 cellType) {
  // The popup opened by id plays by itself; this only completes its delegate.
  AppDelegate::shared()->playSong(song, cellType);
}
