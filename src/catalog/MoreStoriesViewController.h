#pragma once
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include "catalog/SongInfoViewDelegate.h"
#include "model/AdItem.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Carousel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/ViewController.h"
#include "views/ErrorPageView.h"
#include "views/ShadowView.h"

class TapGestureRecognizer;
class OnScreenTimer;

// The store front of the more-stories tab (1024 x 624): in one vertical
// scroll view the banner carousel, the strip of four entry buttons (latest,
// top lists, same age, topics) and the tiles of the top-level categories that
// suit the age chosen with the age button. It keeps its own stack of panes:
// what it opens slides in over it with a dimming layer under each pane, and a
// tap on the dimming closes the top pane.
//
// Categories come from the hub's list when it holds some, else from
// "wenlo.getCatList". The banners are the hub's list topped up to three with
// the built-in ones; they turn every 7 seconds.
class MoreStoriesViewController : public ViewController,
                                  public XmlRpcConnectionDelegate,
                                  public ErrorPageViewDelegate,
                                  public StackedViewDelegate,
                                  public ShadowViewDelegate,
                                  public CarouselDataSource,
                                  public CarouselDelegate,
                                  public SongInfoViewDelegate {
  Q_OBJECT
 public:
  explicit MoreStoriesViewController(QObject* parent = nullptr);
  ~MoreStoriesViewController() override;

  // --- views and lists ---------------------------------------------------------
  QPointer<StackedViewController> psstackedVC;
  QPointer<ViewController> pssListVC;
  QPointer<ScrollView> myScrollView;
  QPointer<ScrollView> entryStrip;
  QPointer<View> categoryView;
  QPointer<Button> changeAgeBtn;
  QPointer<ErrorPageView> errorPage;
  // Shown in place of tiles when no category suits the chosen age.
  QPointer<View> emptyAgeView;
  QVariantList catListArray;
  QVariantList sameAgeCatArray;
  QVariantList currentCatArray;

  // --- banners --------------------------------------------------------------------
  QList<AdItemPtr> adArray;
  QPointer<Carousel> adShowView;
  QPointer<QTimer> autoScrollADTimer;

  // --- entry buttons, tiles and the age button ----------------------------------------
  void showNewSongList(Button* sender);
  void showTopSongList(Button* sender);
  void showSameAgeSongList(Button* sender);
  void showTopicSongList(Button* sender);
  void showCatSongList(Button* sender);
  void changeAge(Button* sender);
  void changeCategoryViewAge(const QString& title);
  // Pushes a pane on the store front's stack, on top of those there.
  void PSSViewController(ViewController* pane);

  // --- categories ------------------------------------------------------------------
  void reloadCategoryView();
  void loadCategoryList();
  void filterSameAgeCatList();
  void getParentCatList();
  QVariantList getSonCatListWithCatId(qint64 catId) const;
  Button* creatButttonWithImage(const QPixmap& image, const QRectF& frame);
  Button* creatCatButttonWithPlaceholderImage(const QString& placeholder, const QString& imageUrl,
                                              const QRectF& frame);

  // The number formed by an optional sign and the leading digits ("6岁" 6,
  // "3.5" 3, "-1" -1); 0 without leading digits.
  static qint64 integerValue(const QString& text);
  // Whether a category's age scope ("all", "3+", "2-5", "-5", "-1-3") suits
  // the filter age ("all" or a whole number as text). Scopes of four or more
  // pieces ("-3--1") suit no age.
  static bool scopeSuitsAge(const QString& scope, const QString& age);
  // The records that suit the filter age, in order ("all", "10", empty: all).
  static QVariantList filterCategories(const QVariantList& cats, const QString& age);
  // Where the tiles of the top-level records go: the display order ("6708"
  // second, "6707" last), one frame per record, and the area's height, never
  // less than the lowest tile needs.
  struct TileLayout {
    QVariantList order;
    QList<QRectF> frames;
    qreal areaHeight = 0;
  };
  static TileLayout layoutTiles(const QVariantList& parents);

  // --- banners ------------------------------------------------------------------------
  static QList<AdItemPtr> getDefaultAds();
  // Tops the hub's banner list up to three with the built-in banners and answers it.
  static QList<AdItemPtr> getLatestAds();
  void refreshAd();
  void changeToNextAd();
  void getCatListArrayWithCatId(const QString& catId, const QString& name);
  void openWebViewWithTitle(const QString& title, const QString& url);
  // The web address of the second built-in banner.
  static QString defaultHelpPageUrl();

  // CarouselDataSource / CarouselDelegate
  qint64 numberOfItemsInCarousel(Carousel*) override;
  QWidget* viewForItemAtIndex(Carousel*, qint64 index, QWidget* reusingView) override;
  void carouselDidSelectItemAtIndex(Carousel*, qint64 index) override;

  // SongInfoViewDelegate
  void playSong(const std::shared_ptr<Audio>& song, qint64 cellType) override;

  // ErrorPageViewDelegate
  QWidget* viewToShowErrorPage() override;
  void resendRequest() override;

  // XmlRpcConnectionDelegate
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

  // StackedViewDelegate / ShadowViewDelegate
  void stackedViewWillInsertViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewWillRemoveViewController(StackedViewController* stack, ViewController* vc) override;
  void stackedViewDidRemoveViewController(StackedViewController* stack, ViewController* vc) override;
  TapGestureRecognizer* getRecognizer() override;
  void handleSingleTapFrom(TapGestureRecognizer* recognizer);

  static constexpr int kAgeButtonTag = 10000;
  static constexpr int kTileTagBase = 500;
  static constexpr int kShadowTagBase = 299;  // the first pushed pane's layer is 300
  static constexpr int kAdInterval = 7000;    // ms

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  // Runs autoScrollADTimer while the carousel is on screen.
  QPointer<OnScreenTimer> adAdvance_;
  void buildCarousel();
  void buildEntryStrip();
  void showEmptyAge(bool show);
  void presentModally(ViewController* vc);
};
