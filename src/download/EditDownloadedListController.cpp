/*
 * Builds a grid of tiles from a snapshot of the downloaded stories and lets the user tick and
 * delete them. Ticks are kept in selection as positions in songDataArray, so the two must change
 * together. Tile buttons carry their position in their tag, which is how a tap on a cover or a box
 * finds its story. Deletion runs from delClickAction through the alert to deleteSongs, which
 * updates the store, then the list, and then rebuilds the grid. cancelAction fades the view and
 * takes the controller apart afterwards.
 */
#include "download/EditDownloadedListController.h"

#include <algorithm>

#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/OneChangePerTapSeries.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivDBUtil.h"

namespace {
// Tag bases: tile 3 has cover tag 1003 and box tag 2003. The two ranges stay apart for positions
// below 1000.
constexpr int kCoverMark = 1000;
constexpr int kCheckMark = 2000;
}  // namespace

EditDownloadedListController::EditDownloadedListController(QObject* parent) : ViewController(parent) {}

void EditDownloadedListController::loadView() {
  // The selection refers to positions in this list, so it is emptied whenever the list is read
  // afresh.
  songDataArray = QivDBUtil::getSongList(-1);
  selection.clear();
  auto* v = new View(QRectF(0, 0, 820, 624));
  v->setObjectName(QStringLiteral("editDownloadedList"));
  v->setBackgroundColor(UIColor::white());
  setView(v);

  topBar = new View(QRectF(0, 0, 820, 50), v);
  topBar->setObjectName(QStringLiteral("topBar"));
  topBar->setBackgroundColor(UIColor::white());
  selectAllButton = creatButttonWithNormalImage(QStringLiteral("editSceneView_selectAllUnSelected"),
                                                QStringLiteral("editSceneView_selectAllSelected"), QString(),
                                                QRectF(35, 14, 60, 22));
  selectAllButton->setObjectName(QStringLiteral("selectAllButton"));
  selectAllButton->addTarget(this, [this](Button* b) { selectAllClickAction(b); });
  OneChangePerTapSeries::install(selectAllButton);
  View::addSubviewTo(topBar, selectAllButton);

  delBt = creatButttonWithNormalImage(QStringLiteral("editSceneView_deleteEnabled"), QString(), QString(),
                                      QRectF(640, 9.5, 73, 31));
  delBt->setObjectName(QStringLiteral("delBt"));
  delBt->addTarget(this, [this](Button* b) { delClickAction(b); });
  View::addSubviewTo(topBar, delBt);

  doneButton = new Button(QRectF(723, 9.5, 77, 31));
  doneButton->setObjectName(QStringLiteral("doneButton"));
  doneButton->setBackgroundImage(UIImage::named(QStringLiteral("chapterDownloadView_cancel")));
  doneButton->setTitle(QStringLiteral("完成"));
  doneButton->setTitleFont(UIFont::systemFont(15));
  doneButton->setTitleColor(UIColor::rgb255(74, 90, 106));
  doneButton->addTarget(this, [this](Button* b) { cancelAction(b); });
  View::addSubviewTo(topBar, doneButton);

  tileArea = new ScrollView(QRectF(0, 50, 820, 420));
  tileArea->setObjectName(QStringLiteral("tileArea"));
  tileArea->setBackgroundColor(UIColor::white());
  tileArea->setShowsVerticalScrollIndicator(false);
  tileArea->setDelaysContentTouches(false);
  // tileArea must exist by now, because the rebuild returns at once without it.
  reloadSenceSongPanel();
  View::addSubviewTo(v, tileArea);
}

Button* EditDownloadedListController::creatSceneSongIconWithFrame(const QRectF& frame) {
  auto* b = new Button(frame);
  b->setBackgroundColor(UIColor::lightGray());
  return b;
}

Label* EditDownloadedListController::creatSceneSongNameWithFrame(const QRectF& frame) {
  auto* l = new Label(frame);
  l->setTextAlignment(Qt::AlignCenter);
  return l;
}

// An empty picture name leaves that state without a picture of its own. The caller receives a
// button without a parent and has to add it to a view.
Button* EditDownloadedListController::creatButttonWithNormalImage(const QString& normal, const QString& selected,
                                                                  const QString& disabled, const QRectF& frame) {
  auto* b = new Button(frame);
  if (!normal.isEmpty()) b->setImage(UIImage::named(normal));
  if (!selected.isEmpty()) {
    b->setImage(UIImage::named(selected), Button::Selected);
    // The combined state is registered separately, so a selected button keeps its selected picture
    // while it is held down.
    b->setImage(UIImage::named(selected), Button::Selected | Button::Highlighted);
  }
  if (!disabled.isEmpty()) b->setImage(UIImage::named(disabled), Button::Disabled);
  return b;
}

// Throws the old tiles away and lays out new ones from songDataArray, taking the ticks from
// selection. Callers must therefore bring both up to date first.
void EditDownloadedListController::reloadSenceSongPanel() {
  if (!tileArea) return;
  // Direct children are enough, since whatever sits inside a tile goes with it. The type test
  // leaves other widgets of the content view in place.
  for (QWidget* child : tileArea->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (qobject_cast<Label*>(child) || qobject_cast<Button*>(child) || child->inherits("ImageView")) {
      child->hide();
      // Detaching takes effect at once, while deleteLater waits for the event loop. Without it the
      // old tiles would still be found by the tag lookups, next to new tiles with the same tags.
      child->setParent(nullptr);
      child->deleteLater();
    }
  }
  tileX = tileY = tileWidth = tileHeight = 0;
  for (qint64 i = 0; i < songDataArray.size(); ++i) {
    const SongPtr& story = songDataArray[i];
    // Column is i % 5 and row is i / 5. Position 7 is column 2, row 1, so x = 2 * 157 + 30 = 344
    // and y = 197 + 37 = 234.
    const qreal x = (i % 5) * 157 + 30, y = (i / 5) * 197 + 37;
    Button* cover = creatSceneSongIconWithFrame(QRectF(x, y, 120, 120));
    cover->setObjectName(QStringLiteral("cover_%1").arg(i));
    cover->setCornerRadius(15);
    // The placeholder is set first, so a story without a picture address still shows something.
    cover->setImage(UIImage::named(QStringLiteral("songIcon_placeHolder"), QSize(120, 120)));
    if (!story->faceUrl.isEmpty()) {
      cover->loadImageSizedToButton(story->faceUrl, Qt::KeepAspectRatioByExpanding);
    }
    cover->setTag(int(i + kCoverMark));
    cover->addTarget(this, [this](Button* b) { tapSongIcon(b); });
    OneChangePerTapSeries::install(cover);

    Label* name = creatSceneSongNameWithFrame(QRectF(x, y + 120, 120, 40));
    name->setObjectName(QStringLiteral("name_%1").arg(i));
    name->setText(story->name);
    name->setFont(UIFont::systemFont(14));
    name->setTextColor(UIColor::grey(0.45));

    // The 31-point box is centred on (x + 115, y + 5), just inside the cover's top right corner.
    // For tile 0 at (30, 37) the centre is (145, 42).
    Button* box = creatButttonWithNormalImage(QStringLiteral("common_canSelected"), QStringLiteral("common_selected"),
                                              QString(), QRectF(x + 115 - 15.5, y + 5 - 15.5, 31, 31));
    box->setObjectName(QStringLiteral("checkBox_%1").arg(i));
    box->setTag(int(i + kCheckMark));
    box->setSelected(selection.contains(i));
    box->addTarget(this, [this](Button* b) { checkBoxAction(b); });
    OneChangePerTapSeries::install(box);

    // The box overlaps the cover, so it is added after it to lie on top and receive its own taps.
    tileArea->addSubview(cover);
    tileArea->addSubview(name);
    tileArea->addSubview(box);
    tileX = x;
    tileY = y;
    tileWidth = 120;
    tileHeight = 120;
  }
  // After the loop tileY is the top of the last row. The height adds the 120 cover, the 40 name
  // and 10 of space: seven stories end at tileY 234, giving 404.
  tileArea->setContentSize(QSizeF(0, songDataArray.isEmpty() ? 0 : tileY + 120 + 50));
}

// Finds the box by its tag rather than by a kept pointer, so it stays right after a rebuild. The
// result is null before the view is loaded or when the tagged view is not a Button.
Button* EditDownloadedListController::checkBoxAt(qint64 index) const {
  if (!tileArea) return nullptr;
  return qobject_cast<Button*>(View::viewWithTag(tileArea->contentView(), int(index + kCheckMark)));
}

Button* EditDownloadedListController::coverAt(qint64 index) const {
  if (!tileArea) return nullptr;
  return qobject_cast<Button*>(View::viewWithTag(tileArea->contentView(), int(index + kCoverMark)));
}

// Sets the look of the check boxes, not of delBt, and leaves selection to the caller. Boxes are
// told from covers by their width: 31 against 120.
void EditDownloadedListController::changeDelBtSelectedTo(bool selected) {
  if (!tileArea) return;
  for (QWidget* child : tileArea->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* box = qobject_cast<Button*>(child); box && box->width() == 31) box->setSelected(selected);
}

void EditDownloadedListController::selectAllClickAction(Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  // Refilled from empty, so ticks made one by one don't matter. With three stories the result is
  // {0, 1, 2} when the button turns on and an empty set when it turns off.
  selection.clear();
  changeDelBtSelectedTo(sender->isSelected());
  if (sender->isSelected())
    for (qint64 i = 0; i < songDataArray.size(); ++i) selection.insert(i);
}

// Flips one box and keeps selection and the select-all button in step with it. A null sender is
// ignored, which tapSongIcon relies on when no box is found.
void EditDownloadedListController::checkBoxAction(Button* sender) {
  if (!sender) return;
  sender->setSelected(!sender->isSelected());
  // Tag 2003 gives position 3.
  const qint64 index = sender->tag() - kCheckMark;
  if (sender->isSelected()) {
    selection.insert(index);
    // Ticking the last open box by hand turns select-all on, and clearing one box turns it off
    // again.
    if (selectAllButton && selection.size() == songDataArray.size()) selectAllButton->setSelected(true);
  } else {
    selection.remove(index);
    if (selectAllButton) selectAllButton->setSelected(false);
  }
}

void EditDownloadedListController::tapSongIcon(Button* sender) {
  if (!sender) return;
  // Cover tag 1003 gives position 3, whose box has tag 2003. The box is passed on as if it had
  // been tapped itself.
  checkBoxAction(checkBoxAt(sender->tag() - kCoverMark));
}

void EditDownloadedListController::delClickAction(Button*) {
  // With nothing ticked there is nothing to confirm, so a short text notice replaces the alert.
  if (selection.isEmpty()) {
    if (!isViewLoaded()) return;
    ProgressHUD* hud = ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("你先选择要删除的故事"));
    hud->hide(true, 0.5);
    return;
  }
  auto* alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除故事"), QStringLiteral("取消"),
                              {QStringLiteral("删除")});
  // The alert's callback may run after the controller is gone; the guarded pointer then turns it
  // into a no-op.
  QPointer<EditDownloadedListController> self(this);
  alert->setOnClicked([self](AlertView*, int index) {
    if (self) self->alertViewClickedButtonAtIndex(index);
  });
  alert->show();
}

void EditDownloadedListController::alertViewClickedButtonAtIndex(int index) {
  // Index 0 is the cancel button, so anything else counts as the confirmation.
  if (index != 0) deleteSongs();
}

void EditDownloadedListController::deleteSongs() {
  // A QSet has no order, and the removal below needs the positions ascending.
  QList<qint64> positions(selection.begin(), selection.end());
  std::sort(positions.begin(), positions.end());
  QList<SongPtr> chosen;
  for (qint64 i : positions)
    if (i >= 0 && i < songDataArray.size()) chosen << songDataArray[i];
  // The stories are collected before the list shrinks, while the positions still match.
  QivDBUtil::removeSongList(chosen, -1);
  // Removal goes from the highest position down. For {1, 3} it removes 3 and then 1; the other way
  // round, the story at 3 would have moved to 2.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it)
    if (*it >= 0 && *it < songDataArray.size()) songDataArray.removeAt(*it);
  // Posted after the store has changed, so an observer that counts again reads the new number.
  NotificationCenter::defaultCenter().post(Notifications::DownloadedListChanged);
  // Cleared before the rebuild, because the new boxes read their ticks from it and the old
  // positions now name other stories.
  selection.clear();
  reloadSenceSongPanel();
  if (selectAllButton) selectAllButton->setSelected(false);
}

void EditDownloadedListController::cancelAction(Button*) {
  if (leaving_ || !isViewLoaded()) return;
  // Further taps during the 0.3 second fade are ignored, so the removal runs once.
  leaving_ = true;
  QPointer<EditDownloadedListController> self(this);
  Animator::fadeOut(view(), 0.3, [self](bool) {
    if (!self) return;
    self->willMoveToParentViewController(nullptr);
    View::removeFromSuperview(self->view());
    self->removeFromParentViewController();
    // Deletion is deferred because this still runs inside a callback that uses the controller.
    self->deleteLater();
  });
}

