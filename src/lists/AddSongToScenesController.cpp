/*
 * Builds a modal sheet that lists the stored scenes not yet holding one story and links that story
 * into the checked ones. The constructor settles which story is meant; loadView then reads the
 * scenes, builds the panel and fills the table, and row taps toggle entries in selectedIndexes.
 * Those entries are row numbers into sceneArray, so the array must keep its order while they are
 * in use. OK writes the links, shows a result text over the home view, closes the sheet and posts
 * the reload notifications; a tap outside the panel just closes it.
 */
#include "lists/AddSongToScenesController.h"

#include <QPainterPath>
#include <QRegion>
#include <algorithm>

#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "download/QivSongUtil.h"
#include "model/Chapter.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"

namespace {
// In the coordinates of the 1024 x 768 sheet view: the panel spans x 196 to 828 and y 123 to 644.
// loadView places the panel with it and touchBeganAt tests against it, so both follow a change
// here.
const QRectF kScenesPanel(196, 123, 632, 521);
}  // namespace

// --- the row ---------------------------------------------------------------------------------------

AddSongToScenesCell::AddSongToScenesCell(const QString& reuseIdentifier, QWidget* parent)
    : TableViewCell(Style::Default, reuseIdentifier, parent) {
  sceneIcon = new ImageView(QRectF(20, 5, 60, 60), contentView());
  sceneIcon->setObjectName(QStringLiteral("sceneIcon"));
  sceneIcon->setCornerRadius(5);
  sceneIcon->setImage(UIImage::named(QStringLiteral("scene_customScene_image")));
  nameLabel = new Label(QRectF(110, 22.5, 473, 25), contentView());
  nameLabel->setObjectName(QStringLiteral("nameLabel"));
  nameLabel->setBackgroundColor(Qt::transparent);
  nameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  nameLabel->setFont(UIFont::systemFont(18));
  // The name ends at 110 + 473 = 583, exactly where the check mark starts, so widening one means
  // moving the other.
  checkView = new ImageView(QRectF(583, 23, 24, 24), contentView());
  checkView->setObjectName(QStringLiteral("checkView"));
  setChecked(false);
}

// Cells are reused, so the check mark, icon and name are all set on each call; a null scene gives
// an empty name and the placeholder icon.
void AddSongToScenesCell::setScene(const ScenePtr& scene, bool checked) {
  setChecked(checked);
  sceneIcon->setImageWithURL(scene ? scene->sceneIcon : QString(),
                             UIImage::named(QStringLiteral("scene_customScene_image")));
  nameLabel->setText(scene ? scene->sceneName : QString());
}

void AddSongToScenesCell::setChecked(bool checked) {
  isSelected = checked;
  checkView->setImage(UIImage::named(checked ? QStringLiteral("chapterDownloadView_selected")
                                             : QStringLiteral("chapterDownloadView_unselected")));
}

// --- the sheet -------------------------------------------------------------------------------------

AddSongToScenesController::AddSongToScenesController(const std::shared_ptr<Audio>& song, QObject* parent)
    : ViewController(parent), song(song) {
  setModalPresentationStyle(PresentationStyle::OverFullScreen);
  setModalTransitionStyle(TransitionStyle::CrossDissolve);
  if (QivSongUtil::isSongAnChapter(song)) {
    // A chapter is added as its story, when the store holds that story.
    if (auto chapter = std::dynamic_pointer_cast<Chapter>(song)) {
      // If audioId is not a number, addSong stays null and the sheet has nothing to offer.
      bool ok = false;
      const qint64 storyId = chapter->audioId.toLongLong(&ok);
      if (ok) addSong = QivDBUtil::getSong(storyId);
    }
  } else {
    addSong = std::dynamic_pointer_cast<Song>(song);
  }
}

// Fills sceneArray with the scenes whose folder does not contain addSong. It costs one store read
// per scene, and runs once, from loadView.
void AddSongToScenesController::loadScenes() {
  sceneArray.clear();
  // Without a story to add there is nothing to offer.
  if (!addSong) return;
  for (const ScenePtr& scene : QivDBUtil::getScenesArray()) {
    if (!scene) continue;
    const QList<SongPtr> held = QivDBUtil::getSongList(QivDBUtil::SceneFolderId(scene->sceneId));
    if (!Audio::contains(held, addSong)) sceneArray << scene;
  }
}

void AddSongToScenesController::loadView() {
  auto* v = new View(QRectF(0, 0, 1024, 768));
  v->setObjectName(QStringLiteral("addSongToScenesView"));
  v->setBackgroundColor(UIColor::grey(0, 0.5));
  setView(v);

  showView = new View(kScenesPanel, v);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setBackgroundColor(UIColor::white());
  showView->setCornerRadius(15);
  // The header is a square-cornered child lying over the panel's top edge; the mask clips children
  // too, so the rounded corners stay visible.
  QPainterPath rounded;
  rounded.addRoundedRect(QRectF(0, 0, kScenesPanel.width(), kScenesPanel.height()), 15, 15);
  showView->setMask(QRegion(rounded.toFillPolygon().toPolygon()));

  // Must come before the table's reloadData and the noSceneView test below, since both depend on
  // sceneArray.
  loadScenes();

  headView = new View(QRectF(0, 0, 632, 60), showView);
  headView->setObjectName(QStringLiteral("headView"));
  headView->setBackgroundColor(UIColor::rgbF(0.27, 0.91, 0.91));
  auto* title = new ImageView(QRectF(224, 15, 184, 29), headView);
  title->setObjectName(QStringLiteral("titleImage"));
  title->setImage(UIImage::named(QStringLiteral("AddSongToScenes_titel")));
  okBtn = new Button(QRectF(533, 13, 79, 33), headView);
  okBtn->setObjectName(QStringLiteral("okBtn"));
  okBtn->setBackgroundImage(UIImage::named(QStringLiteral("AddSongToScenes_ok")));
  okBtn->addTarget(this, [this](Button* b) { okBtnClick(b); });

  sceneList = new TableView(QRectF(0, 80, 617, 420), showView);
  sceneList->setObjectName(QStringLiteral("sceneList"));
  sceneList->setSeparatorColor(UIColor::rgb255(193, 219, 223));
  sceneList->setTableFooterView(new View(QRectF(0, 0, 617, 0)));
  sceneList->setDataSource(this);
  sceneList->setTableDelegate(this);
  sceneList->reloadData();

  // Centred over the table's area: x = (617 - 208) / 2 = 204.5 and y = 80 + 115 = 195.
  noSceneView = new ImageView(QRectF((617 - 208) / 2.0, 80 + (420 - 190) / 2.0, 208, 190), showView);
  noSceneView->setObjectName(QStringLiteral("noSceneView"));
  noSceneView->setImage(UIImage::named(QStringLiteral("errorPages_noScene")));
  noSceneView->setVisible(sceneArray.isEmpty());

  // The handlers below are handed to the view, so they hold a guarded pointer and do nothing once
  // the controller is gone.
  QPointer<AddSongToScenesController> self(this);
  addGestureRecognizer(v, new TapGestureRecognizer([self](TapGestureRecognizer* r) {
    if (self) self->touchBeganAt(r->locationInView());
  }));
  // Escape closes the sheet as a tap beside it does (nothing is added);
  // Enter adds as 确定 does.
  EscapeKey::setAction(v, [self] {
    // (-1, -1) lies outside the panel, so touchBeganAt takes its closing path.
    if (self) self->touchBeganAt(QPointF(-1, -1));
  });
  EscapeKey::setDefaultAction(v, [self] {
    if (self) self->okBtnClick(nullptr);
  });
}

TableViewCell* AddSongToScenesController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The identifier must equal the default one in the cell's constructor, or cells made here would
  // not be found for reuse. The cast relies on this table registering no other cell class under
  // it.
  auto* cell =
      static_cast<AddSongToScenesCell*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("AddsongToscenesCell")));
  if (!cell) cell = new AddSongToScenesCell();
  cell->setScene(sceneArray.value(path.row), selectedIndexes.contains(path.row));
  return cell;
}

void AddSongToScenesController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, false);
  if (path.row < 0 || path.row >= sceneArray.size()) return;
  // The new state is the opposite of the stored one. The set is the truth and the cell only
  // mirrors it, so a row without a live cell still gets its mark from cellForRowAtIndexPath.
  const bool checked = !selectedIndexes.contains(path.row);
  if (checked) selectedIndexes.insert(path.row);
  else selectedIndexes.remove(path.row);
  if (auto* cell = qobject_cast<AddSongToScenesCell*>(table->cellForRowAtIndexPath(path))) cell->setChecked(checked);
}

void AddSongToScenesController::okBtnClick(Button*) {
  // A QSet has no fixed order; sorting links the scenes in the order the list shows them.
  QList<qint64> rows(selectedIndexes.begin(), selectedIndexes.end());
  std::sort(rows.begin(), rows.end());
  // With three rows checked and one link not found afterwards, linked is 2 and failed is 1, which
  // picks the partial-failure text and the longer display time.
  int linked = 0;
  int failed = 0;
  if (addSong) {
    for (qint64 row : rows) {
      const ScenePtr scene = sceneArray.value(row);
      if (!scene) continue;
      const qint64 folder = QivDBUtil::SceneFolderId(scene->sceneId);
      QivDBUtil::addSong(addSong, folder);
      // The store says nothing of a failure: the link is looked for.
      if (!QivDBUtil::isSong(addSong->sid, folder)) {
        ++failed;
        continue;
      }
      ++linked;
      QivStatClick::event(QStringLiteral("add_to_scene"), QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()),
                          scene->isCustomScene ? scene->sceneName : QStringLiteral("standard_%1").arg(scene->sceneId),
                          QStringLiteral("audio"), addSong->songId);
    }
  }
  AppDelegate* app = AppDelegate::shared();
  // The text goes over the home view because this sheet is about to close; without a loaded home
  // view no text is shown.
  QWidget* host = app->homeVC && app->homeVC->isViewLoaded() ? app->homeVC->view() : nullptr;
  QString text;
  if (failed > 0) text = linked > 0 ? QStringLiteral("部分场景添加失败") : QStringLiteral("添加到场景失败");
  else if (linked > 0) text = QStringLiteral("已成功添加到场景");
  if (host && !text.isEmpty()) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(host, false);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->hide(false, failed > 0 ? 1.0 : 0.6);
  }
  QPointer<AddSongToScenesController> self(this);
  Dispatch::main([self] {
    if (self) self->dismissViewControllerAnimated(true);
  });
  Analytics::event(QStringLiteral("add_song_to_scene"), QStringLiteral("push"));
  // Only stored links are announced.
  if (linked > 0 || rows.isEmpty()) {
    NotificationCenter::defaultCenter().post(Notifications::ReloadSceneSongData);
    NotificationCenter::defaultCenter().post(Notifications::ReloadEditSceneSongData);
  }
}

void AddSongToScenesController::touchBeganAt(const QPointF& point) {
  // The comparisons are strict, so a point exactly on the border, such as x = 196, counts as
  // outside and closes the sheet.
  if (point.x() > kScenesPanel.left() && point.x() < kScenesPanel.right() && point.y() > kScenesPanel.top() &&
      point.y() < kScenesPanel.bottom())
    return;
  dismissViewControllerAnimated(true);
}

void AddSongToScenesController::viewDidDisappear(bool) { selectedIndexes.clear(); }
