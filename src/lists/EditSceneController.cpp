// The scene editor: its grid of tiles, the selection and deleting.
#include "lists/EditSceneController.h"

#include <QPainterPath>
#include <QRegion>
#include <algorithm>

#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/OneChangePerTapSeries.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"
#include "views/ScrollViewDelay.h"

namespace {
// Tile i has its cover tagged 1000 + i and its check box 3000 + i, so a handler gets the index
// back by subtraction: tile 7 has cover 1007 and box 3007. Covers and boxes share one content
// view, and the two ranges stay apart for up to 2000 tiles.
constexpr int kCoverTagBase = 1000;
constexpr int kCheckTagBase = 3000;
}  // namespace

EditSceneController::EditSceneController(QObject* parent) : ViewController(parent) {}

// The observers added by addSongs capture this, so they must be gone before the object is. The
// alert is created without a parent here and is deleted by hand; deleting a null pointer does
// nothing.
EditSceneController::~EditSceneController() {
  NotificationCenter::defaultCenter().removeObserver(this);
  delete confirmAlert.data();
}

// Builds the view afresh, so the selection starts empty to match the unchecked boxes. The bar
// takes the top 50 of the 624 units of height and the grid the other 574.
void EditSceneController::loadView() {
  delIdexSet.clear();
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("editSceneView"));
  v->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  QPainterPath corner;
  // The rounded rectangle is 20 larger than the view both ways, which puts three of its corners
  // beyond the right and bottom edges. The mask therefore rounds the top left corner alone.
  corner.addRoundedRect(QRectF(0, 0, 820 + 20, 624 + 20), 20, 20);
  v->setMask(QRegion(corner.toFillPolygon().toPolygon()));
  setView(v);

  AppDelegate* app = AppDelegate::shared();
  if (AppDelegate::isUpdatehotkeywords()) app->loadHotKeywords();

  delSongPanel = new View(QRectF(0, 0, 820, 50), v);
  delSongPanel->setObjectName(QStringLiteral("delSongPanel"));
  delSongPanel->setBackgroundColor(UIColor::rgb255(115, 225, 230));
  selectAllBt = creatButttonWithNormalImage(QStringLiteral("editSceneView_selectAllUnSelected"),
                                            QStringLiteral("editSceneView_selectAllSelected"), QString(),
                                            QRectF(35, 14, 60, 22));
  selectAllBt->setObjectName(QStringLiteral("selectAllBt"));
  selectAllBt->addTarget(this, [this](Button* b) { selectAllClickAction(b); });
  OneChangePerTapSeries::install(selectAllBt);
  addBt = creatButttonWithNormalImage(QStringLiteral("editSceneView_addSongs"), QString(), QString(),
                                      QRectF(623, 9.5, 90, 31));
  addBt->setObjectName(QStringLiteral("addBt"));
  addBt->addTarget(this, [this](Button* b) { addSongs(b); });
  delBt = creatButttonWithNormalImage(QStringLiteral("editSceneView_deleteEnabled"), QString(), QString(),
                                      QRectF(723, 9.5, 77, 31));
  delBt->setObjectName(QStringLiteral("delBt"));
  delBt->addTarget(this, [this](Button* b) { delClickAction(b); });
  for (Button* b : {selectAllBt.data(), addBt.data(), delBt.data()}) View::addSubviewTo(delSongPanel, b);

  sceneSongPanel = new ScrollViewDelay(QRectF(0, 50, 820, 574));
  sceneSongPanel->setObjectName(QStringLiteral("sceneSongPanel"));
  sceneSongPanel->setContentSize(QSizeF(820, 450));
  sceneSongPanel->setShowsVerticalScrollIndicator(false);
  sceneSongPanel->setBackgroundColor(UIColor::rgb255(246, 254, 255));
  sceneSongPanel->setDelaysContentTouches(false);
  // The grid can be filled only once sceneSongPanel exists, since the reload returns at once
  // without it. The reload also replaces the content height of 450 set above.
  reloadSenceSongPanel();
  View::addSubviewTo(v, sceneSongPanel);
}

void EditSceneController::viewDidDisappear(bool) {}

// --- the grid --------------------------------------------------------------------------------------

Button* EditSceneController::creatSceneSongIconWithFrame(const QRectF& frame) { return new Button(frame); }

Label* EditSceneController::creatSceneSongNameWithFrame(const QRectF& frame) {
  auto* label = new Label(frame);
  label->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return label;
}

// An empty image name leaves that state without a picture of its own, which is how the add and
// delete buttons get by with a single image.
Button* EditSceneController::creatButttonWithNormalImage(const QString& normal, const QString& selected,
                                                         const QString& disabled, const QRectF& frame) {
  auto* b = new Button(frame);
  if (!normal.isEmpty()) b->setImage(UIImage::named(normal), Button::Normal);
  if (!selected.isEmpty()) b->setImage(UIImage::named(selected), Button::Selected);
  if (!disabled.isEmpty()) b->setImage(UIImage::named(disabled), Button::Disabled);
  return b;
}

// Throws away the tiles and builds new ones from songDataArray. The new boxes start unchecked and
// delIdexSet is left alone, so a caller that reloads must clear the set as well, or it would hold
// indexes that no box shows.
void EditSceneController::reloadSenceSongPanel() {
  if (!sceneSongPanel) return;
  QWidget* content = sceneSongPanel->contentView();
  for (QWidget* w : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (qobject_cast<Label*>(w) || qobject_cast<Button*>(w) || w->inherits("ImageView")) {
      // Old tiles are taken out of the content view at once and deleted later. Were they still
      // children, a search by tag could find an old box in place of the new one with the same tag.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
  const QPixmap placeholder = UIImage::named(QStringLiteral("placeholder_editSceneSong"));
  for (qint64 i = 0; i < songDataArray.size(); ++i) {
    const SongPtr& song = songDataArray.at(i);
    // Five tiles make a row. Tile 6 is in column 1 of row 1, so x = 35 + 157 = 192 and y = 37 +
    // 197 = 234.
    const qreal x = 35 + 157 * (i % 5);
    const qreal y = 37 + 197 * (i / 5);
    iconRect = QRectF(x, y, 120, 120);
    Button* cover = creatSceneSongIconWithFrame(iconRect);
    cover->setObjectName(QStringLiteral("cover_%1").arg(i));
    cover->setTag(int(kCoverTagBase + i));
    cover->setBackgroundImage(placeholder);
    cover->setCornerRadius(15);
    // The placeholder set above stays as the background of a null song or one without a cover
    // address.
    if (song && !song->faceUrl.isEmpty()) {
      cover->loadImage(song->faceUrl, Qt::IgnoreAspectRatio, true);
    }
    cover->addTarget(this, [this](Button* b) { tapSongIcon(b); });
    OneChangePerTapSeries::install(cover);
    Label* name = creatSceneSongNameWithFrame(QRectF(x, y + 120, 120, 40));
    name->setObjectName(QStringLiteral("name_%1").arg(i));
    name->setText(song ? song->name : QString());
    name->setFont(UIFont::systemFont(14));
    name->setTextColor(UIColor::grey(0.45));
    Button* box = creatButttonWithNormalImage(QStringLiteral("common_canSelected"), QStringLiteral("common_selected"),
                                              QString(), QRectF(x + 115 - 15.5, y + 5 - 15.5, 31, 31));
    box->setObjectName(QStringLiteral("check_%1").arg(i));
    box->setTag(int(kCheckTagBase + i));
    box->addTarget(this, [this](Button* b) { checkBoxAction(b); });
    OneChangePerTapSeries::install(box);
    for (QWidget* w : {static_cast<QWidget*>(cover), static_cast<QWidget*>(name), static_cast<QWidget*>(box)}) {
      sceneSongPanel->addSubview(w);
      // Qt keeps a child added to an already visible parent hidden until it is shown, as happens
      // when the grid is reloaded on screen.
      w->show();
    }
  }
  // iconRect still holds the last tile's cover, and the 40 added is the height of the name below
  // it. With 7 songs the last cover ends at 234 + 120 = 354, giving 394. An empty list leaves
  // iconRect unset or stale, hence the fixed 450.
  const qreal height = songDataArray.isEmpty() ? 450 : iconRect.bottom() + 40;
  sceneSongPanel->setContentSize(QSizeF(820, height));
}

Button* EditSceneController::checkBoxAt(qint64 index) const {
  if (!sceneSongPanel) return nullptr;
  return qobject_cast<Button*>(View::viewWithTag(sceneSongPanel->contentView(), int(kCheckTagBase + index)));
}

// --- selecting ---------------------------------------------------------------------------------------

void EditSceneController::changeDelBtSelectedTo(bool selected) {
  // Changes the look of the boxes only; the caller keeps delIdexSet in step.
  for (qint64 i = 0; i < songDataArray.size(); ++i)
    if (Button* box = checkBoxAt(i)) box->setSelected(selected);
}

// Flips the button first, then rebuilds the set from its new state: all indexes when it is on,
// none when it is off. Earlier single choices do not survive either way.
void EditSceneController::selectAllClickAction(Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  delIdexSet.clear();
  if (sender->isSelected())
    for (qint64 i = 0; i < songDataArray.size(); ++i) delIdexSet.insert(i);
  changeDelBtSelectedTo(sender->isSelected());
}

// The one place where a single tile's choice changes; taps on covers come here too. The box's
// state and the index in delIdexSet change together.
void EditSceneController::checkBoxAction(Button* sender) {
  if (!sender) return;
  const qint64 index = View::tagOf(sender) - kCheckTagBase;
  sender->setSelected(!sender->isSelected());
  if (sender->isSelected()) {
    delIdexSet.insert(index);
    // The set holds no duplicates, so equal sizes mean that all tiles are checked: with 3 songs,
    // checking the third turns select all on. Unchecking one turns it off again.
    if (delIdexSet.size() == songDataArray.size() && selectAllBt) selectAllBt->setSelected(true);
  } else {
    delIdexSet.remove(index);
    if (selectAllBt) selectAllBt->setSelected(false);
  }
}

// A tap on the cover counts as a tap on its box: cover 1004 gives index 4 and so box 3004. If
// there is no such box, checkBoxAction gets null and does nothing.
void EditSceneController::tapSongIcon(Button* sender) {
  if (!sender) return;
  checkBoxAction(checkBoxAt(View::tagOf(sender) - kCoverTagBase));
}

// --- deleting ----------------------------------------------------------------------------------------

void EditSceneController::delClickAction(Button*) {
  if (delIdexSet.isEmpty()) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("请选择要删除的故事"));
    hud->hide(true, 1.0);
    return;
  }
  // An alert left from an earlier press is removed first, so that at most one can answer.
  delete confirmAlert.data();
  auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除故事"), QStringLiteral("取消"),
                              {QStringLiteral("删除")});
  // The alert's handler may run after the controller has gone, so it holds a guarded pointer and
  // checks it.
  QPointer<EditSceneController> self(this);
  alert->setOnClicked([self](AlertView*, int index) {
    if (self) self->alertViewClickedButtonAtIndex(index);
  });
  confirmAlert = alert;
  alert->show();
}

// Index 0 leaves the stories alone; any other index deletes.
void EditSceneController::alertViewClickedButtonAtIndex(int buttonIndex) {
  if (buttonIndex != 0) deleteSongs();
}

void EditSceneController::deleteSongs() {
  // The set has no order of its own; sorting puts the chosen stories in grid order.
  QList<qint64> indexes(delIdexSet.begin(), delIdexSet.end());
  std::sort(indexes.begin(), indexes.end());
  QList<SongPtr> chosen;
  // Songs are collected before the list changes, because removing one would shift the indexes
  // after it. Indexes outside the list are skipped.
  for (qint64 i : indexes)
    if (i >= 0 && i < songDataArray.size()) chosen << songDataArray.at(i);
  const qint64 folder = QivDBUtil::SceneFolderId(sceneId);
  QivDBUtil::removeSongList(chosen, folder);
  // The store says nothing of a failure: a story whose link is still there
  // stays in the grid, and the user is told.
  QList<SongPtr> kept;
  // Asks the store again after the removal: a story still linked to the folder counts as kept.
  for (const SongPtr& s : chosen)
    if (QivDBUtil::isSong(s->sid, folder)) kept << s;
  for (const SongPtr& s : chosen)
    if (!Audio::contains(kept, s)) songDataArray.removeAll(s);
  // Posted when at least one story went. With 3 chosen and 1 kept, observers are told and the
  // failure message appears too; with all 3 kept, only the message does.
  if (kept.size() < chosen.size()) NotificationCenter::defaultCenter().post(Notifications::ReloadSceneSongData);
  if (!kept.isEmpty()) {
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), false);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("删除失败，请重试"));
    hud->hide(false, 1.0);
  }
  reloadSenceSongPanel();
  // The remaining stories have moved to new positions and the new boxes are unchecked, so the old
  // indexes must not outlive the reload.
  delIdexSet.clear();
  if (selectAllBt) selectAllBt->setSelected(false);
}
