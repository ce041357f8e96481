// The scene shelf of the root pane and its editing.
#include <QRandomGenerator>
#include <QValidator>

#include "api/QivStatClick.h"
#include "app/AppDelegate.h"
#include "app/BodyViewController.h"
#include "lists/MoreSceneViewController.h"
#include "lists/SceneViewController.h"
#include "lists/addSceneViewController.h"
#include "platform/Clock.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/ScrollViewDelay.h"

namespace {

// These titles head the alerts and are also the keys by which alertViewClickedButtonAtIndex tells
// them apart, so the three must stay different from one another.
const QString kDeleteTitle = QStringLiteral("删除场景");
const QString kRenameTitle = QStringLiteral("重命名场景");
const QString kNewNameTitle = QStringLiteral("请输入场景名");

// Refuses a change whose result is longer than the scene name limit; the
// line edit then keeps its text as it was (a long paste is refused whole).
class SceneNameValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Answers Acceptable or Invalid, not Intermediate, so the line edit rejects an overlong edit on
  // the spot. The length counts UTF-16 units: an emoji outside the basic plane takes two.
  State validate(QString& input, int&) const override {
    return input.size() <= BodyViewController::kMaxSceneNameLength ? Acceptable : Invalid;
  }
};

// The round look of the shelf's tiles.
void styleTile(Button* b) {
  b->setCornerRadius(68);
  b->setBorder(3, UIColor::white());
}

}  // namespace

// --- the shelf ------------------------------------------------------------------------------------

QRectF BodyViewController::tileFrame(qint64 index) {
  // Four tiles to a row, 200 apart across and 190 down. Index 5 is column 1 of row 1, so x is
  // 1*200+224 = 424 and y is 1*190+20 = 210.
  return QRectF((index % 4) * 200 + 224, (index / 4) * 190 + 20, 150, 150);
}

// Rounds up to whole rows for the scenes plus the add tile. Three scenes give 7/4 = 1 row, 190
// high; four give 8/4 = 2 rows, 380 high, because the add tile starts a new row.
qreal BodyViewController::shelfContentHeight(qint64 scenes) { return ((scenes + 4) / 4) * 190.0; }

// Null and a pointer already on the shelf are ignored. The comparison is by pointer, so two
// separate Scene objects with the same sceneId both get in.
void BodyViewController::appendScene(const ScenePtr& scene) {
  if (scene && !sceneArray.contains(scene)) sceneArray.append(scene);
}

// Rebuilds the whole shelf from sceneArray. Tags and positions are array indexes, so code that
// adds or removes a scene must call this afterwards, or the buttons act on the wrong entry.
void BodyViewController::dressSceneScrollView() {
  if (!sceneScrollView) return;
  // Detaching takes the old widget off the shelf at once, while deleteLater keeps the object alive
  // until control is back in the event loop, so a handler still running on it does not lose it.
  auto drop = [](QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  };
  for (QWidget* child : sceneScrollView->contentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    drop(child);
  // Containers taken off by exitEditModel have no parent, so the search above cannot find them.
  // One that both loops drop is still deleted once.
  for (const QPointer<View>& c : editViewArray)
    if (c) drop(c);
  editViewArray.clear();
  sceneNameArray.clear();

  const qint64 n = sceneArray.size();
  sceneCount = n;
  sceneScrollView->setContentSize(QSizeF(0, shelfContentHeight(n)));
  AppDelegate* app = AppDelegate::shared();
  for (qint64 i = 0; i < n; ++i) {
    const ScenePtr& scene = sceneArray[i];
    const QRectF f = tileFrame(i);

    // The container has its tile's frame but no parent yet; enterEditModel puts it over the tile.
    // Until then editViewArray is what keeps track of it.
    auto* container = new View(f);
    container->setObjectName(QStringLiteral("editView_%1").arg(i));
    auto* del = new Button(QRectF(118, 0, 32, 32), container);
    del->setObjectName(QStringLiteral("deleteSceneBtn"));
    del->setBackgroundImage(UIImage::named(QStringLiteral("editSceneDelect")));
    del->setTag(int(i));
    del->addTarget(this, [this](Button* b) { deleteScene(b); });
    if (scene->isCustomScene) {
      auto* rename = new Button(QRectF(118, 100, 32, 32), container);
      rename->setObjectName(QStringLiteral("renameSceneBtn"));
      rename->setBackgroundImage(UIImage::named(QStringLiteral("editSceneRename")));
      rename->setTag(int(i));
      rename->addTarget(this, [this](Button* b) { renameScene(b); });
    }
    editViewArray.append(container);

    auto* icon = new Button(f);
    icon->setObjectName(QStringLiteral("sceneTile_%1").arg(i));
    const QPixmap placeholder = UIImage::named(QStringLiteral("scene_customScene_image"), QSize(150, 150));
    icon->setImage(placeholder);
    styleTile(icon);
    icon->setTag(int(i));
    icon->addTarget(this, [this](Button* b) { toShowSceneView(b); });
    const QUrl url(scene->sceneIcon);
    // An icon string without a scheme, such as a bare file name, is not loaded and the tile keeps
    // its placeholder.
    if (!scene->sceneIcon.isEmpty() && url.isValid() && !url.scheme().isEmpty()) {
      icon->loadImageSizedToButton(scene->sceneIcon, Qt::KeepAspectRatioByExpanding);
    }
    sceneScrollView->addSubview(icon);

    auto* name = new TextField(QRectF(f.x() + 30, f.y() + 150 - 50, 90, 30));
    name->setObjectName(QStringLiteral("sceneName_%1").arg(i));
    name->setFont(UIFont::systemFont(14));
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: 15px; padding: 0 4px;"
                                       " background: rgba(255, 255, 255, 128); color: rgba(0, 0, 0, 128); }"));
    name->setProperty("tag", int(i));
    View::setTagOf(name, int(i));
    // Overwritten on each pass, so after the loop it points at the last scene's name field, the
    // one keyboardWillHide locks.
    customNameText = name;
    sceneNameArray.append(name);
    sceneScrollView->addSubview(name);
    name->setEnabled(false);
    // The flag marks a scene just created by the new-name alert, which sits last. Its field is
    // left blank here for the alert handler to fill, and the flag is cleared so that the next
    // rebuild treats the tile like the others.
    if (app->isFromCustomScene && i == n - 1) {
      addNameLimit(name);
      app->isFromCustomScene = false;
    } else {
      name->setText(scene->sceneName);
    }
  }

  addSceneBtn = new Button(tileFrame(n));
  addSceneBtn->setObjectName(QStringLiteral("addSceneBtn"));
  addSceneBtn->setImage(UIImage::named(QStringLiteral("addSceneBtn"), QSize(150, 150)));
  styleTile(addSceneBtn);
  addSceneBtn->addTarget(this, [this](Button* b) { toShowMoreSceneView(b); });
  sceneScrollView->addSubview(addSceneBtn);
  addSceneBtn->setVisible(!editModel);
  // In edit mode the new tiles keep their delete and rename buttons.
  if (editModel) enterEditModel();
}

void BodyViewController::toShowSceneView(Button* sender) {
  AppDelegate* app = AppDelegate::shared();
  if (!app->moreBtnArray.isEmpty()) app->moreBtnArray.clear();
  // A missing sender becomes -1, which the range test below turns away.
  const int i = sender ? sender->tag() : -1;
  if (i < 0 || i >= sceneArray.size()) return;
  pushPane(new SceneViewController(sceneArray[i]));
}

void BodyViewController::toShowMoreSceneView(Button*) {
  Analytics::event(QStringLiteral("alert_add_new_scene"));
  auto* chooser = new addSceneViewController();
  presentViewController(chooser, true);
}

// --- editing --------------------------------------------------------------------------------------

void BodyViewController::toShowEditView(Button* sender) {
  // An empty shelf cannot be switched into or out of edit mode here, which is why deleting the
  // last scene has to leave the mode itself.
  if (sceneArray.isEmpty()) {
    if (isViewLoaded()) Toast::showToast(QStringLiteral("还没有场景哦，快去添加几个吧"), view(), true, 0.6);
    return;
  }
  Button* b = sender ? sender : editBtn.data();
  if (!b) return;
  // The button's selected state is flipped first and editModel copied from it, so the two stay in
  // step.
  b->setSelected(!b->isSelected());
  editModel = b->isSelected();
  if (editModel) enterEditModel();
  else exitEditModel();
}

// May run twice in a row, as after a deletion during editing: adding and raising a container that
// is already in place changes nothing visible.
void BodyViewController::enterEditModel() {
  if (!sceneScrollView) return;
  for (const QPointer<View>& c : editViewArray) {
    if (!c) continue;
    sceneScrollView->addSubview(c);
    c->show();  // a container taken off before was hidden with it
    c->raise();
  }
  if (addSceneBtn) addSceneBtn->setVisible(false);
}

// Containers are detached, not deleted, so enterEditModel can put the same ones back without a
// rebuild.
void BodyViewController::exitEditModel() {
  for (const QPointer<View>& c : editViewArray)
    if (c && c->parentWidget()) {
      c->hide();
      c->setParent(nullptr);
    }
  if (addSceneBtn) addSceneBtn->setVisible(true);
}

void BodyViewController::deleteScene(Button* sender) {
  if (!sender) return;
  auto* alert = new AlertView(kDeleteTitle, QStringLiteral("是否删除场景？"), QStringLiteral("取消"),
                              {QStringLiteral("删除")});
  // The scene's index travels on the alert, since the answer arrives later and without the button
  // that was pressed.
  alert->setProperty("tag", sender->tag());
  alert->setOnClicked([this](AlertView* a, int index) { alertViewClickedButtonAtIndex(a, index); });
  currentAlert = alert;
  alert->show();
}

void BodyViewController::renameScene(Button* sender) {
  if (!sender) return;
  const int i = sender->tag();
  if (i < 0 || i >= sceneArray.size()) return;
  auto* alert = new AlertView(kRenameTitle, QString(), QStringLiteral("取消"), {QStringLiteral("确定")});
  alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
  alert->setProperty("tag", i);
  if (TextField* field = alert->textFieldAtIndex(0)) {
    // The old name goes in before bindConfirmButton reads the field, so the confirm button starts
    // enabled when that name is not empty.
    field->setText(sceneArray[i]->sceneName);
    addNameLimit(field);
  }
  alert->setOnClicked([this](AlertView* a, int index) { alertViewClickedButtonAtIndex(a, index); });
  currentAlert = alert;
  alert->show();
  bindConfirmButton(alert);
}

void BodyViewController::addNomalScene() {
  pushPane(new MoreSceneViewController());
  Analytics::event(QStringLiteral("scene_add_custom_scene"), QStringLiteral("cancel"));
}

void BodyViewController::addCustomScene() {
  auto* alert = new AlertView(kNewNameTitle, QString(), QStringLiteral("取消"), {QStringLiteral("确定")});
  alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
  if (TextField* field = alert->textFieldAtIndex(0)) addNameLimit(field);
  alert->setOnClicked([this](AlertView* a, int index) { alertViewClickedButtonAtIndex(a, index); });
  currentAlert = alert;
  alert->show();
  bindConfirmButton(alert);
  Analytics::event(QStringLiteral("scene_add_custom_scene"), QStringLiteral("add"));
}

// Shared answer handler of the delete, rename and new-scene alerts. Button 0 is cancel and changes
// nothing.
void BodyViewController::alertViewClickedButtonAtIndex(AlertView* alert, int buttonIndex) {
  if (!alert || buttonIndex == 0) return;
  const QString title = alert->title();
  // The new-scene alert sets no tag, so this reads 0 for it; that branch does not use the index.
  const int i = alert->property("tag").toInt();
  const QString typed = alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString();
  if (title == kDeleteTitle) {
    if (i < 0 || i >= sceneArray.size()) return;
    const ScenePtr scene = sceneArray[i];
    QivDBUtil::removeScene(scene);
    if (!scene->isCustomScene)
      QivStatClick::event(QStringLiteral("del_scene"), QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()),
                          QStringLiteral("standard_%1").arg(scene->sceneId), QStringLiteral("scene"), scene->sceneId);
    // Removing entry 2 of 5 moves entries 3 and 4 down by one, so their old tags are stale until
    // the rebuild on the next line.
    sceneArray.removeAt(i);
    dressSceneScrollView();
    if (!sceneArray.isEmpty()) {
      if (editModel) enterEditModel();
    } else {
      // With no scenes left toShowEditView would refuse to toggle, so the selection and the mode
      // are reset here and exitEditModel brings the add tile back.
      if (editBtn) editBtn->setSelected(false);
      editModel = false;
      exitEditModel();
    }
  } else if (title == kRenameTitle) {
    if (i < 0 || i >= sceneArray.size() || typed.isEmpty()) return;
    const ScenePtr scene = sceneArray[i];
    // sceneArray shares this object, so changing it in place is enough and just the tile's text
    // needs updating, not the shelf.
    scene->sceneName = typed;
    if (i < sceneNameArray.size() && sceneNameArray[i]) sceneNameArray[i]->setText(typed);
    QivDBUtil::updateScene(scene);
    QivStatClick::eventTagRefer(QStringLiteral("add_scene"), typed, scene->sceneId);
  } else if (title == kNewNameTitle) {
    if (typed.isEmpty()) return;
    // Must be set before the rebuild, which reads it to recognise the new last tile.
    AppDelegate::shared()->isFromCustomScene = true;
    auto scene = std::make_shared<Scene>();
    scene->sceneName = typed;
    scene->isCustomScene = true;
    scene->sceneId = getCustomSceneId();
    appendScene(scene);
    dressSceneScrollView();
    if (!sceneNameArray.isEmpty() && sceneNameArray.last()) sceneNameArray.last()->setText(typed);
    if (!QivDBUtil::isScene(scene)) {
      QivDBUtil::addScene(scene);
      QivStatClick::event(QStringLiteral("create_scene"), QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()),
                          typed, QStringLiteral("scene"), QString());
    }
    pushPane(new SceneViewController(scene));
  }
}

bool BodyViewController::alertViewShouldEnableFirstOtherButton(const QString& title, const QString& text) {
  if (title == kNewNameTitle || title == kRenameTitle) return !text.isEmpty();
  return true;
}

// The length after the edit is the old text less the replaced range plus the new text: 10
// characters with 3 replaced by 5 give 12.
bool BodyViewController::textFieldShouldChangeCharacters(const QString& current, int, int rangeLength,
                                                         const QString& replacement) {
  return current.size() + replacement.size() - rangeLength <= kMaxSceneNameLength;
}

void BodyViewController::addNameLimit(TextField* field) {
  if (!field) return;
  // QLineEdit does not own its validator, so the field is made its parent and the two are deleted
  // together.
  field->setValidator(new SceneNameValidator(field));
  field->setShouldReturn([](TextField*) { return true; });
}

// Finds the confirm button by the title of button 1, so the alert's buttons must exist before this
// is called.
void BodyViewController::bindConfirmButton(AlertView* alert) {
  TextField* field = alert ? alert->textFieldAtIndex(0) : nullptr;
  if (!field) return;
  Button* confirm = nullptr;
  for (Button* b : alert->findChildren<Button*>())
    if (b->titleForState(Button::Normal) == alert->buttonTitleAtIndex(1)) confirm = b;
  if (!confirm) return;
  QPointer<Button> ok(confirm);
  const QString title = alert->title();
  auto refresh = [ok, title](const QString& text) {
    if (ok) ok->setEnabled(alertViewShouldEnableFirstOtherButton(title, text));
  };
  // textChanged reports changes alone, so the starting state is set by hand.
  refresh(field->text());
  QObject::connect(field, &QLineEdit::textChanged, confirm, refresh);
}

void BodyViewController::keyboardWillHide() {
  if (!customNameText) return;
  customNameText->setClearButtonEnabled(false);
  customNameText->setEnabled(false);
}

// Two-digit day of the month followed by a random 32-bit number in unpadded hex: on the 7th, 255
// gives "07ff". The length therefore varies from 3 to 10 characters.
QString BodyViewController::getCustomSceneId() {
  const QString day = Clock::now().toString(QStringLiteral("dd"));
  const quint32 r = QRandomGenerator::global()->generate();
  return QStringLiteral("%1%2").arg(day, QString::number(r, 16));
}
