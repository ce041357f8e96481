/*
 * Fetches the scenes on offer, shows them as a grid and adds those the user checks to the app's
 * own scenes. Loading the view builds a bar and an empty scroll area, then sends the request; the
 * reply fills sceneArray and the tiles are drawn from it. A tile's position in sceneArray is its
 * key: the button tags and sceneIndexSet are both based on it. Confirming hands the chosen scenes
 * to the body page and the store, while cancelling drops the choice, and both return to the root
 * page. A failed request can bring up an error page, whose retry sends the request again.
 */
#include "lists/MoreSceneViewController.h"

#include <QPainterPath>
#include <QRegion>

#include "api/ApiQivGetAudioScenes.h"
#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "catalog/CatalogFailure.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/OneChangePerTapSeries.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/ScrollViewDelay.h"
#include "views/StoshelIndicator.h"

namespace {
const QColor kPaneColour = UIColor::rgb255(246, 254, 255);
}  // namespace

MoreSceneViewController::MoreSceneViewController(QObject* parent) : ViewController(parent) {}

// The order matters: the view is set first because the later steps draw into it, and the request
// goes last so that the scroll area is ready for the reply.
void MoreSceneViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("moreScenePane"));
  v->setBackgroundColor(kPaneColour);
  v->setCornerRadius(16);
  v->setRoundedCorners(View::TopLeftCorner);
  QPainterPath corner;
  // At 836 by 640 the shape reaches 16 past the right and bottom edges, so only the top left
  // corner is cut round.
  corner.addRoundedRect(QRectF(0, 0, 820 + 16, 624 + 16), 16, 16);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  setView(v);

  errorPage = new ErrorPageView(QRectF(0, 25, 820, 564), QColor());
  errorPage->setDelegate(this);
  sceneArray.clear();
  sceneIndexSet.clear();
  reloadMoreSceneView();
  sendGetAudioScenesApi();
}

// Lays out the fixed parts, with no tiles yet; dressMoreSceneView adds those when the reply comes.
void MoreSceneViewController::reloadMoreSceneView() {
  dressFloatView();
  moreSceneView = new ScrollViewDelay(QRectF(0, 60, 820, 564), view());
  moreSceneView->setObjectName(QStringLiteral("moreSceneView"));
  moreSceneView->setBackgroundColor(kPaneColour);
  moreSceneView->setDelaysContentTouches(false);
  moreSceneView->setShowsHorizontalScrollIndicator(false);
  auto* line = new View(QRectF(0, 60, 820, 0.5), view());
  line->setBackgroundColor(UIColor::rgb255(201, 223, 230));
  // A line half a unit high could vanish on screen, so the minimum height and the frame are both
  // brought up to 1.
  line->setMinimumHeight(1);
  View::setFrameOf(line, QRectF(0, 60, 820, 1));
  // The scroll area and the line were created after the bar and so lie above it; raising puts the
  // bar back on top.
  floatView->raise();
}

void MoreSceneViewController::dressFloatView() {
  floatView = new View(QRectF(0, 0, 820, 60), view());
  floatView->setObjectName(QStringLiteral("floatView"));
  floatView->setBackgroundColor(kPaneColour);

  selectAllBtn = new Button(QRectF(35, 19, 60, 22), floatView);
  selectAllBtn->setObjectName(QStringLiteral("selectAllBtn"));
  OneChangePerTapSeries::install(selectAllBtn);
  selectAllBtn->setImage(UIImage::named(QStringLiteral("editSceneView_selectAllUnSelected")));
  selectAllBtn->setImage(UIImage::named(QStringLiteral("editSceneView_selectAllSelected")), Button::Selected);
  selectAllBtn->setImage(UIImage::named(QStringLiteral("editSceneView_selectAllSelected")),
                         Button::Selected | Button::Highlighted);
  selectAllBtn->addTarget(this, [this](Button* b) { selectAllScene(b); });
  // There is nothing to select before the reply. dressMoreSceneView enables the button if at least
  // one scene can be added.
  selectAllBtn->setEnabled(false);

  cancelAllBtn = new Button(QRectF(723, 14, 77, 31), floatView);
  cancelAllBtn->setObjectName(QStringLiteral("cancelAllBtn"));
  cancelAllBtn->setTitle(QStringLiteral("取消"));
  cancelAllBtn->setTitleFont(UIFont::systemFont(17));
  cancelAllBtn->setTitleColor(UIColor::rgb255(74, 90, 106));
  cancelAllBtn->setTitleColor(UIColor::rgb255(0, 122, 255), Button::Selected);
  cancelAllBtn->setBackgroundImage(UIImage::named(QStringLiteral("chapterDownloadView_cancel")));
  cancelAllBtn->addTarget(this, [this](Button* b) { cancelAllBtnClick(b); });

  // Sits to the left of the cancel button with a gap of 20: 723 - 20 - 77 = 626, so it ends at
  // 703.
  addAllBtn = new Button(QRectF(723 - 20 - 77, 14, 77, 31), floatView);
  addAllBtn->setObjectName(QStringLiteral("addAllBtn"));
  addAllBtn->setTitle(QStringLiteral("确定"));
  addAllBtn->setTitleFont(UIFont::systemFont(17));
  addAllBtn->setTitleColor(UIColor::white());
  addAllBtn->setBackgroundImage(UIImage::named(QStringLiteral("chapterDownloadView_OK")));
  addAllBtn->addTarget(this, [this](Button* b) { addAllBtnClick(b); });
}

// Used for the first load and for the error page's retry. The progress sign goes up before the
// request is sent and is taken down by whichever of the two reply handlers runs.
void MoreSceneViewController::sendGetAudioScenesApi() {
  if (isViewLoaded()) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(ProgressHUD::Mode::CustomView);
    hud->setCustomView(new StoshelIndicator());
  }
  ApiQivGetAudioScenes call(QStringLiteral("request"));
  call.addParam(QString(), QStringLiteral("default"));
  call.addParam(QStringLiteral("all"), QStringLiteral("age"));
  // If sending fails at once, the progress sign is removed here rather than left to a reply.
  if (!call.sendRequestWithXMLDelegate(this) && isViewLoaded()) ProgressHUD::hideHUDForView(view(), true);
}

void MoreSceneViewController::requestDidReceiveResponse(const XmlRpcRequest& request,
                                                        const XmlRpcResponse& response) {
  // Replies to other methods are ignored, as are those that come when there is no view to draw in.
  if (request.method() != ApiQivGetAudioScenes::methodName() || !isViewLoaded()) return;
  ProgressHUD::hideHUDForView(view(), true);
  if (errorPage) {
    // The error page is detached but not deleted, because a later failure or an empty list shows
    // the same object again.
    errorPage->hide();
    errorPage->setParent(nullptr);
  }
  ApiQivGetAudioScenes answer(QStringLiteral("response"));
  answer.setResponse(response);
  // sceneArray is touched only after both checks pass, so a refused reply leaves the list and its
  // tiles as they were.
  if (answer.checkHttpResponse() != 0 || answer.retcode() != 0) return;
  sceneArray.clear();
  // Entries that do not yield a scene are left out, so an index in sceneArray can be lower than
  // the entry's position in the reply.
  for (const QVariant& entry : answer.resultMap().value(QStringLiteral("scene_list")).toList())
    if (ScenePtr s = Scene::initWithDictionary(entry)) sceneArray.append(s);
  dressMoreSceneView();
}

// The progress sign comes down whatever the error. The error page appears only if the report
// returns a page type.
void MoreSceneViewController::requestDidFailWithError(const XmlRpcRequest&, const NetworkError& error) {
  if (!isViewLoaded()) return;
  ProgressHUD::hideHUDForView(view(), true);
  // The scene page shows the error page whatever it shows already.
  const std::optional<qint64> page = CatalogFailure::report(error, true);
  if (page && errorPage) errorPage->showErrorPageWithType(*page);
}

QWidget* MoreSceneViewController::viewToShowErrorPage() { return view(); }

void MoreSceneViewController::resendRequest() { sendGetAudioScenesApi(); }

// An upper age of "16" means no upper limit, and a lower age of "-1" is replaced by a word. So "3"
// and "6" give "3-6岁", "3" and "16" give "3岁+", and "-1" and "2" give "胎宝宝-2岁".
QString MoreSceneViewController::ageLabelText(const QString& ageFrom, const QString& ageTo) {
  const QString from = ageFrom == QLatin1String("-1") ? QStringLiteral("胎宝宝") : ageFrom;
  if (ageTo == QLatin1String("16")) return QStringLiteral("%1岁+").arg(from);
  return QStringLiteral("%1-%2岁").arg(from, ageTo);
}

// Replaces all tiles with new ones from sceneArray. Scenes already in the store get a mark and
// cannot be tapped; the others get a check box and are counted in sceneCount, the number that
// select all is measured against.
void MoreSceneViewController::dressMoreSceneView() {
  if (!moreSceneView) return;
  for (QWidget* child : moreSceneView->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Detached at once, so that a search by tag cannot return a box from the old grid while its
    // deletion is pending.
    child->setParent(nullptr);
    child->deleteLater();
  }
  if (sceneArray.isEmpty() && errorPage) errorPage->showErrorPageWithType(ErrorPageView::NoContent);
  sceneCount = 0;
  const qint64 n = sceneArray.size();
  // Adding 4 before the division rounds up to whole rows: 7 scenes give 11 / 5 = 2 rows and a
  // height of 400, while 5 scenes give one row and 200.
  moreSceneView->setContentSize(QSizeF(820, ((n + 4) / 5) * 200.0));
  for (int i = 0; i < n; ++i) {
    const ScenePtr& scene = sceneArray[i];
    const qreal x = 35 + 155 * (i % 5), y = 40 + 200 * (i / 5);
    auto* picture = new Button(QRectF(x, y, 120, 120));
    picture->setObjectName(QStringLiteral("scenePicture_%1").arg(i));
    picture->setCornerRadius(15);
    // Pictures are tagged 100 + i and boxes 2000 + i. The ranges do not meet for up to 1900
    // scenes, and selectTheScene relies on the fixed distance between them.
    picture->setTag(100 + i);
    picture->setImage(UIImage::named(QStringLiteral("scene_customScene_image"), QSize(120, 120)));
    if (!scene->sceneIcon.isEmpty()) {
      picture->loadImageSizedToButton(scene->sceneIcon, Qt::KeepAspectRatio);
    }
    moreSceneView->addSubview(picture);

    auto* age = new Label(QRectF(x, y + 120, 120, 35));
    age->setObjectName(QStringLiteral("sceneAge_%1").arg(i));
    age->setTextColor(UIColor::grey(0.45));
    age->setFont(UIFont::systemFont(14));
    age->setTextAlignment(Qt::AlignCenter);
    age->setText(ageLabelText(scene->ageFrom, scene->ageTo));
    moreSceneView->addSubview(age);

    // The name lies over the lower 50 units of the picture, from y + 70 to y + 120. It takes no
    // touches, so that a tap there is left to the picture.
    auto* name = new Label(QRectF(x, y + 70, 120, 50));
    name->setObjectName(QStringLiteral("sceneName_%1").arg(i));
    name->setTextAlignment(Qt::AlignCenter);
    name->setFont(UIFont::systemFont(16));
    name->setTextColor(UIColor::grey(0, 0.5));
    name->setShadow(UIColor::grey(1, 0.9), QPointF(0, 1));  // readable over any picture
    name->setText(scene->sceneName);
    name->setUserInteractionEnabled(false);
    moreSceneView->addSubview(name);

    // A stored scene gets no box at all, so checkBoxAt returns null for it and select all passes
    // over it.
    if (QivDBUtil::isScene(scene)) {
      auto* mark = new ImageView(QRectF(x + 120 - 15, y - 10, 31, 31));
      mark->setObjectName(QStringLiteral("selectedBefore_%1").arg(i));
      mark->setImage(UIImage::named(QStringLiteral("common_selectedBefore")));
      moreSceneView->addSubview(mark);
      picture->setUserInteractionEnabled(false);
    } else {
      picture->addTarget(this, [this](Button* b) { selectTheScene(b); });
      OneChangePerTapSeries::install(picture);
      auto* box = new Button(QRectF(x + 120 - 15, y - 10, 31, 31));
      box->setObjectName(QStringLiteral("checkBox_%1").arg(i));
      box->setImage(UIImage::named(QStringLiteral("common_canSelected")));
      box->setImage(UIImage::named(QStringLiteral("common_selected")), Button::Selected);
      box->setImage(UIImage::named(QStringLiteral("common_selected")), Button::Selected | Button::Highlighted);
      box->setTag(2000 + i);
      box->addTarget(this, [this](Button* b) { checkBoxAction(b); });
      OneChangePerTapSeries::install(box);
      moreSceneView->addSubview(box);
      ++sceneCount;
    }
  }
  if (selectAllBtn) selectAllBtn->setEnabled(sceneCount > 0);
}

// Null before the scroll area exists and for scenes that are already stored; callers must allow
// for that.
Button* MoreSceneViewController::checkBoxAt(int index) const {
  if (!moreSceneView) return nullptr;
  return qobject_cast<Button*>(View::viewWithTag(moreSceneView->contentView(), 2000 + index));
}

// Flips one box and keeps sceneIndexSet in step with it. Taps on a picture end up here as well.
void MoreSceneViewController::checkBoxAction(Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  const int index = sender->tag() - 2000;
  if (sender->isSelected()) sceneIndexSet.insert(index);
  else sceneIndexSet.remove(index);
  // The comparison is with the scenes that can be added, not with all of them: of 12 scenes with 4
  // already stored, 8 checks turn select all on. Unchecking one turns it off.
  if (selectAllBtn) selectAllBtn->setSelected(sceneIndexSet.size() == sceneCount);
}

void MoreSceneViewController::selectTheScene(Button* sender) {
  if (!sender) return;
  // Picture tag 103 becomes box tag 2003 and then index 3, whose box is flipped as if it had been
  // tapped itself.
  checkBoxAction(checkBoxAt(sender->tag() + 1900 - 2000));
}

// Empties the set, flips the button and gives each box the button's new state. Scenes without a
// box stay out of the set, so its size ends up as either sceneCount or 0.
void MoreSceneViewController::selectAllScene(Button* sender) {
  if (!sender) return;
  sceneIndexSet.clear();
  sender->setSelected(!sender->isSelected());
  for (int i = 0; i < sceneArray.size(); ++i) {
    Button* box = checkBoxAt(i);
    if (!box) continue;
    box->setSelected(sender->isSelected());
    if (sender->isSelected()) sceneIndexSet.insert(i);
  }
}

// With nothing checked, a message is shown for a second and the pane stays open. Otherwise the
// choice is copied, the pane is left, and the scenes go to the body page and then to the store.
void MoreSceneViewController::addAllBtnClick(Button*) {
  if (sceneIndexSet.isEmpty()) {
    if (!isViewLoaded()) return;
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("没有可添加的场景"));
    hud->hide(true, 1.0);
    return;
  }
  QList<ScenePtr> chosen;
  // Going through sceneArray rather than the set keeps the scenes in grid order, as a hash set has
  // none. The copy has to be made before popToRoot, since viewWillDisappear empties the set.
  for (int i = 0; i < sceneArray.size(); ++i)
    if (sceneIndexSet.contains(i)) chosen << sceneArray[i];
  AppDelegate* app = AppDelegate::shared();
  QPointer<BodyViewController> body = app->bodyVC;
  // The steps after this work on local variables alone, so they do not depend on what leaving the
  // pane does to its members.
  popToRoot();
  if (body) {
    for (const ScenePtr& s : chosen) body->appendScene(s);
    // Called once after the loop, so the page is laid out a single time for the whole batch.
    body->dressSceneScrollView();
  }
  QivDBUtil::addSceneList(chosen);
  // One event is sent for each scene added, with the baby's age and the scene's id.
  for (const ScenePtr& s : chosen)
    QivStatClick::event(QStringLiteral("create_scene"), QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()),
                        QStringLiteral("standard_%1").arg(s->sceneId), QStringLiteral("scene"), s->sceneId);
}

void MoreSceneViewController::cancelAllBtnClick(Button*) {
  sceneIndexSet.clear();
  popToRoot();
}

// Shared by confirming and cancelling; without a stacked controller it does nothing.
void MoreSceneViewController::popToRoot() {
  AppDelegate* app = AppDelegate::shared();
  if (app->psstackedVC) app->psstackedVC->popToRootViewControllerAnimated(true);
}

// Runs on any way out of the pane, so a choice that was not confirmed is dropped here too.
void MoreSceneViewController::viewWillDisappear(bool) {
  // The pane is not shown again once it leaves: its lists go with it.
  sceneIndexSet.clear();
}
