// The mine tab's root pane: the child's card and its stored age text, the
// scene shelf and its editing against the real store, the first-launch
// overlay against the stand-in server's misbehaviour switches, the shortcut
// panel and the account page's address.
#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

#include "MinePaneFixture.h"
#include "account/SureParentsViewController.h"
#include "app/AppDelegate.h"
#include "account/SettingViewController.h"
#include "app/BodyViewController.h"
#include "app/HomeViewController.h"
#include "download/Downloader.h"
#include "lists/MoreSceneViewController.h"
#include "lists/SceneViewController.h"
#include "lists/addSceneViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/services/Analytics.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/StackedViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toast.h"
#include "platform/ui/View.h"
#include "store/QivConfigUtil.h"
#include "store/QivDBUtil.h"
#include "views/ScrollViewDelay.h"
#include "model/Song.h"
#include "TestSettings.h"

namespace {


// Reads the store and not the pane's sceneArray, so a deletion that changed only the screen would
// be noticed. The order is the store's own.
QStringList storedSceneNames() {
  QStringList names;
  for (const ScenePtr& s : QivDBUtil::getScenesArray()) names << s->sceneName;
  return names;
}

// Tiles are found by object name, which carries the position on the shelf and not the scene id:
// "sceneTile_1" is the second tile. The result is null while the shelf is not built or when no
// tile has that name.
Button* tile(BodyViewController* body, const QString& name) {
  return body->sceneScrollView ? body->sceneScrollView->contentView()->findChild<Button*>(name) : nullptr;
}

// Finds the widget behind button index 1 by comparing titles, since the alert hands out titles by
// index and not the buttons. Index 1 confirms and index 0 cancels throughout these tests.
Button* confirmButton(AlertView* alert) {
  for (Button* b : alert->findChildren<Button*>())
    if (b->titleForState(Button::Normal) == alert->buttonTitleAtIndex(1)) return b;
  return nullptr;
}

}  // namespace

// --- the card -------------------------------------------------------------------------------------

TEST_F(MinePaneTest, CardShowsTheChildAndTheSignInState) {
  BodyViewController* body = pane();
  EXPECT_EQ(body->nameLable->text(), QStringLiteral("宝贝"));
  EXPECT_EQ(body->ageLable->text(), QStringLiteral("4岁"));
  EXPECT_EQ(body->loginStatusLabel->text(), QStringLiteral("未登录"));
  EXPECT_FALSE(body->loginStatusLabelBg->isHidden());

  defaults().setString(QStringLiteral("token-1"), QStringLiteral("app_token"));
  defaults().setString(QStringLiteral("小文"), QStringLiteral("kid_nickname"));
  defaults().setString(Clock::now().addYears(-2).addMonths(-5).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  // The card reads the defaults again when this notification arrives. The checks follow without a
  // settle(), so the labels have to be up to date by the time post() returns.
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
  EXPECT_EQ(body->nameLable->text(), QStringLiteral("小文"));
  EXPECT_EQ(body->ageLable->text(), QStringLiteral("2岁5个月"));
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("kid_age")), QStringLiteral("2岁5个月"));
  EXPECT_EQ(body->loginStatusLabel->text(), QString());
  EXPECT_TRUE(body->loginStatusLabelBg->isHidden());
}

TEST(KidAgeTable, EveryRowOfTheTable) {
  // The expected texts are counted from 15 June 2026. With the real clock the rows would drift:
  // 2022-02-01 gives 4 years and 4 months only around this date.
  Clock::setNow(QDateTime(QDate(2026, 6, 15), QTime(0, 0)));
  struct Row {
    const char* birthday;
    // When set, the age text already stored is left alone. When clear and text is empty too, the
    // stored text is removed.
    bool keep;
    std::optional<QString> text;
    bool toast;
  };
  // Days left over are dropped: 10 March to 15 June is 3 months. A month part of zero is not
  // written, so 2023-06-15 gives plain 3 years. Ten years and one day still gives 10 years, while
  // exactly eleven has no text. For coming births the text stops between 4 and 10 months ahead,
  // the toast starts at 11 months, and beyond a year the old text is kept as well. An unreadable
  // date counts like a newborn's.
  const QList<Row> rows{
      {"2026-06-15", false, QStringLiteral("未满月"), false},
      {"2026-03-10", false, QStringLiteral("3个月"), false},
      {"2026-10-15", false, QStringLiteral("胎宝宝"), false},    // 4 months ahead
      {"2027-04-15", false, std::nullopt, false},                  // 10 months ahead
      {"2027-05-20", false, std::nullopt, true},                   // 11 months ahead
      {"2027-07-15", true, std::nullopt, true},                    // over a year ahead
      {"2023-06-15", false, QStringLiteral("3岁"), false},
      {"2022-02-01", false, QStringLiteral("4岁4个月"), false},
      {"2016-06-14", false, QStringLiteral("10岁"), false},
      {"2015-06-15", false, std::nullopt, false},                  // 11 years
      {"not a date", false, QStringLiteral("未满月"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.birthday);
    const BodyViewController::KidAge age = BodyViewController::kidAgeForBirthday(QString::fromUtf8(r.birthday));
    EXPECT_EQ(age.keep, r.keep);
    EXPECT_EQ(age.text, r.text);
    EXPECT_EQ(age.toast, r.toast);
  }
  // The clock is shared by the whole process and a plain TEST has no fixture to put it back. The
  // loop uses only EXPECT checks, so a failing row cannot return before this line.
  Clock::reset();
}

TEST_F(MinePaneTest, StoredAgeTextFollowsTheTableWithItsToast) {
  BodyViewController* body = pane();
  // No birthday: the stored text agrees with the card's default age.
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("kid_age")), body->ageLable->text());
  EXPECT_EQ(body->ageLable->text(), QStringLiteral("4岁"));

  // Far ahead: the text stays and the toast shows on the pane.
  defaults().setString(Clock::now().addYears(2).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
  // The text was written by the first notification in this test. Two years ahead is a "keep" row
  // of the table, so it must survive unchanged.
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("kid_age")), QStringLiteral("4岁"));
  EXPECT_EQ(Toast::currentText(body->view()), BodyViewController::outOfRangeToastText());

  // Eleven years: removed, no toast.
  settle(1300);
  defaults().setString(Clock::now().addYears(-11).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
  EXPECT_FALSE(defaults().contains(QStringLiteral("kid_age")));
  // The settle before the new birthday gives the earlier toast time to go away; without it this
  // check could still read the old text.
  EXPECT_EQ(Toast::currentText(body->view()), QString());
}

TEST_F(MinePaneTest, AvatarTapOpensThePersonalCentreAtOnceOrBehindTheGate) {
  BodyViewController* body = pane();
  // homeVC is the bottom of the stack, so the sizes below read as 1 plus the pushed pages: 2 after
  // the first tap, still 2 while the gate is up, and 3 once the gate lets the second tap through.
  auto* nav = new NavigationController(app()->homeVC);
  app()->window->setRootViewController(nav);
  QivConfigUtil::updateChangeSureParents(false);
  body->babyHeadIcon->sendActionsForEvent();
  settle(200);
  EXPECT_EQ(body->presentedViewController(), nullptr);
  ASSERT_EQ(nav->viewControllers().size(), 2);
  EXPECT_NE(qobject_cast<SettingViewController*>(nav->topViewController()), nullptr);

  QivConfigUtil::updateChangeSureParents(true);
  body->babyHeadIcon->sendActionsForEvent();
  settle(200);
  ASSERT_NE(body->presentedViewController(), nullptr);
  EXPECT_STREQ(body->presentedViewController()->metaObject()->className(), "SureParentsViewController");
  EXPECT_EQ(nav->viewControllers().size(), 2) << "the centre waits for the gate";
  // Calls the gate's callback directly instead of working through its screen. The personal centre
  // is pushed in answer to this callback.
  static_cast<SureParentsViewController*>(body->presentedViewController())->callback();
  settle(200);
  EXPECT_EQ(nav->viewControllers().size(), 3);
}

// --- the shelf ------------------------------------------------------------------------------------

TEST_F(MinePaneTest, ShelfGeometryForZeroThreeAndFourScenes) {
  struct Row {
    int scenes;
    QPoint addTile;
    qreal height;
  };
  // The add tile takes the slot after the last scene, four slots to a row, 200 apart across and
  // 190 down. With 3 scenes it sits at 224 + 3 * 200 = 824 in the first row. With 4 it wraps to x
  // 224, y 20 + 190 = 210, and the content grows to two rows, 380. An empty shelf still has one
  // row because the add tile needs it.
  for (const Row& r : QList<Row>{{0, {224, 20}, 190}, {3, {824, 20}, 190}, {4, {224, 210}, 380}}) {
    SCOPED_TRACE(r.scenes);
    // Each row gets its own pane over an empty store, so the counts below come only from the
    // scenes appended here. The root screen is not needed for geometry.
    BodyViewController body;
    body.view();
    for (int i = 0; i < r.scenes; ++i) body.appendScene(standardScene(QString::number(200 + i), "s"));
    body.dressSceneScrollView();
    settle(50);
    ASSERT_NE(body.addSceneBtn, nullptr);
    EXPECT_EQ(body.addSceneBtn->frame().topLeft(), r.addTile);
    EXPECT_EQ(body.addSceneBtn->frame().size(), QSize(150, 150));
    EXPECT_EQ(body.sceneScrollView->contentSize().height(), r.height);
    EXPECT_EQ(body.editViewArray.size(), r.scenes);
    EXPECT_EQ(body.sceneNameArray.size(), r.scenes);
    for (int i = 0; i < r.scenes; ++i) {
      EXPECT_EQ(tile(&body, QStringLiteral("sceneTile_%1").arg(i))->frame(), BodyViewController::tileFrame(i).toRect());
      // The name on a tile is a text field used as a label. It stays disabled, and renaming goes
      // through the alert's own field instead.
      EXPECT_FALSE(body.sceneNameArray[i]->isEnabled());
    }
  }
}

TEST_F(MinePaneTest, ShelfFillsFromTheStoreAndATileOpensItsScene) {
  BodyViewController* body =
      pane({standardScene("101", QStringLiteral("起床啦")), customScene("07ab", QStringLiteral("我的场景"))});
  ASSERT_EQ(body->sceneArray.size(), 2);
  EXPECT_EQ(body->sceneNameArray[0]->text(), QStringLiteral("起床啦"));
  EXPECT_EQ(body->sceneNameArray[1]->text(), QStringLiteral("我的场景"));
  // A custom scene has a rename button, a standard one only the delete button.
  EXPECT_EQ(body->editViewArray[0]->findChildren<Button*>().size(), 1);
  EXPECT_EQ(body->editViewArray[1]->findChildren<Button*>().size(), 2);

  // Filled beforehand so that finding it empty after the tap shows that opening a scene cleared
  // it.
  app()->moreBtnArray = {QVariant(1)};
  tile(body, QStringLiteral("sceneTile_1"))->sendActionsForEvent();
  settle(200);
  auto* scene = qobject_cast<SceneViewController*>(app()->psstackedVC->topViewController());
  ASSERT_NE(scene, nullptr);
  // The pane shows the scene of the tile (its record is read again from the store).
  EXPECT_EQ(scene->sceneId, body->sceneArray[1]->sceneId);
  EXPECT_TRUE(app()->moreBtnArray.isEmpty());

  body->addSceneBtn->sendActionsForEvent();
  settle(200);
  EXPECT_NE(qobject_cast<addSceneViewController*>(body->presentedViewController()), nullptr);
  EXPECT_EQ(analyticsLabels("alert_add_new_scene").size(), 1);
}

// --- editing ----------------------------------------------------------------------------------------

TEST_F(MinePaneTest, EditButtonWithAnEmptyShelfOnlyShowsTheToast) {
  BodyViewController* body = pane();
  body->editBtn->sendActionsForEvent();
  // An empty shelf has nothing to edit, so the press must change neither the button's state nor
  // the pane's mode.
  EXPECT_FALSE(body->editBtn->isSelected());
  EXPECT_FALSE(body->editModel);
  EXPECT_EQ(Toast::currentText(body->view()), QStringLiteral("还没有场景哦，快去添加几个吧"));
}

TEST_F(MinePaneTest, DeletingKeepsEditModeUntilTheLastSceneGoes) {
  BodyViewController* body = pane({standardScene("101", QStringLiteral("起床啦")),
                                   customScene("07ab", QStringLiteral("我的场景")),
                                   standardScene("103", QStringLiteral("睡前故事"))});
  body->editBtn->sendActionsForEvent();
  ASSERT_TRUE(body->editModel);
  EXPECT_TRUE(body->addSceneBtn->isHidden());
  // The containers with the delete and rename buttons belong to the shelf's content view only
  // during edit mode; see the rebuilding test for how they leave it and come back.
  for (const auto& c : body->editViewArray) {
    EXPECT_EQ(c->parentWidget(), body->sceneScrollView->contentView());
    EXPECT_TRUE(c->isVisible());
  }

  // Delete the standard scene at index 0: alert, store, statistic.
  body->deleteScene(body->editViewArray[0]->findChild<Button*>(QStringLiteral("deleteSceneBtn")));
  ASSERT_NE(body->currentAlert, nullptr);
  EXPECT_EQ(body->currentAlert->title(), QStringLiteral("删除场景"));
  EXPECT_EQ(body->currentAlert->message(), QStringLiteral("是否删除场景？"));
  // Cancelling must leave all three scenes in place. The same scene is then deleted for real
  // through a new alert, so the button still has to work after a cancel.
  body->currentAlert->dismissWithClickedButtonIndex(0, false);  // 取消
  EXPECT_EQ(body->sceneArray.size(), 3);
  body->deleteScene(body->editViewArray[0]->findChild<Button*>(QStringLiteral("deleteSceneBtn")));
  body->currentAlert->dismissWithClickedButtonIndex(1, false);
  settle(100);
  EXPECT_EQ(storedSceneNames(), (QStringList{QStringLiteral("我的场景"), QStringLiteral("睡前故事")}));
  EXPECT_TRUE(body->editModel);
  EXPECT_TRUE(body->addSceneBtn->isHidden());
  ASSERT_EQ(body->editViewArray.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(body->editViewArray[i]->parentWidget(), body->sceneScrollView->contentView());
    // The tags have to close up after a deletion. The custom scene was second and is now at index
    // 0, so its button must carry 0; an old tag would point at the wrong scene.
    EXPECT_EQ(body->editViewArray[i]->findChild<Button*>(QStringLiteral("deleteSceneBtn"))->tag(), i);
  }
  // The statistic travels to the server over HTTP and may arrive after the shelf has changed,
  // hence the wait instead of a direct check.
  ASSERT_TRUE(waitUntil([&] { return statEvents("del_scene").size() == 1; }));
  const QVariantMap del = statEvents("del_scene").first();
  // The reference puts "standard_" before the scene id, while obj_id carries the bare id.
  EXPECT_EQ(del.value("refer").toString(), QStringLiteral("standard_101"));
  EXPECT_EQ(del.value("obj_type").toString(), QStringLiteral("scene"));
  EXPECT_EQ(del.value("obj_id").toString(), QStringLiteral("101"));
  EXPECT_EQ(del.value("tag").toString(), QStringLiteral("age_%1").arg(QivConfigUtil::getBabyAge()));

  // A custom scene goes without a statistic; the last one ends edit mode.
  for (int left = 2; left > 0; --left) {
    // Index 0 is deleted both times: first the custom scene, then 103, which has moved up. There
    // is no settle() between the rounds, so the arrays have to be renewed before
    // dismissWithClickedButtonIndex() returns.
    body->deleteScene(body->editViewArray[0]->findChild<Button*>(QStringLiteral("deleteSceneBtn")));
    body->currentAlert->dismissWithClickedButtonIndex(1, false);
  }
  settle(300);
  EXPECT_TRUE(body->sceneArray.isEmpty());
  EXPECT_TRUE(QivDBUtil::getScenesArray().isEmpty());
  EXPECT_FALSE(body->editModel);
  EXPECT_FALSE(body->editBtn->isSelected());
  EXPECT_FALSE(body->addSceneBtn->isHidden());
  // Three deletions make two events, for 101 and 103, because the custom scene sends none.
  ASSERT_TRUE(waitUntil([&] { return statEvents("del_scene").size() == 2; }));
  EXPECT_EQ(statEvents("del_scene").last().value("refer").toString(), QStringLiteral("standard_103"));
}

TEST_F(MinePaneTest, RebuildingInEditModeKeepsTheEditButtons) {
  BodyViewController* body = pane({standardScene("101", QStringLiteral("起床啦"))});
  body->editBtn->sendActionsForEvent();
  // The scene is added while edit mode is on. The rebuild therefore has to give the new tile its
  // edit container at once and keep the add tile hidden, or the shelf would be half in edit mode.
  body->appendScene(customScene("12cd", QStringLiteral("新场景")));
  body->dressSceneScrollView();  // as after a failed profile refresh
  ASSERT_EQ(body->editViewArray.size(), 2);
  for (const auto& c : body->editViewArray) EXPECT_EQ(c->parentWidget(), body->sceneScrollView->contentView());
  EXPECT_TRUE(body->addSceneBtn->isHidden());
  body->editBtn->sendActionsForEvent();
  EXPECT_FALSE(body->editModel);
  // Leaving edit mode takes the containers out of the content view without destroying them. They
  // stay in editViewArray with no parent, which is what allows the next press to show the same
  // ones.
  for (const auto& c : body->editViewArray) EXPECT_EQ(c->parentWidget(), nullptr);
  EXPECT_FALSE(body->addSceneBtn->isHidden());
  // Once more into edit mode: the same containers show again.
  body->editBtn->sendActionsForEvent();
  for (const auto& c : body->editViewArray) {
    EXPECT_EQ(c->parentWidget(), body->sceneScrollView->contentView());
    EXPECT_TRUE(c->isVisible());
  }
}

TEST_F(MinePaneTest, RenamingACustomSceneWritesItAndRecordsIt) {
  BodyViewController* body = pane({customScene("07ab", QStringLiteral("我的场景"))});
  // Renaming is called with the button directly and works without entering edit mode. Only custom
  // scenes have this button, so the lookup would give null for a standard one.
  body->renameScene(body->editViewArray[0]->findChild<Button*>(QStringLiteral("renameSceneBtn")));
  AlertView* alert = body->currentAlert;
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), QStringLiteral("重命名场景"));
  TextField* field = alert->textFieldAtIndex(0);
  EXPECT_EQ(field->text(), QStringLiteral("我的场景"));
  field->clear();
  EXPECT_FALSE(confirmButton(alert)->isEnabled()) << "an empty name cannot be confirmed";
  // Typed key by key, so the text passes through the field's length check and the confirm button
  // is updated on the way. The name has 7 characters, below the limit of 10.
  QTest::keyClicks(field, QStringLiteral("bedtime"));
  EXPECT_TRUE(confirmButton(alert)->isEnabled());
  alert->dismissWithClickedButtonIndex(1, false);
  EXPECT_EQ(body->sceneArray[0]->sceneName, QStringLiteral("bedtime"));
  EXPECT_EQ(body->sceneNameArray[0]->text(), QStringLiteral("bedtime"));
  // The new name has to reach three places: the scene in memory, the label on the tile and the
  // store. The store is checked by id, which a rename does not change.
  EXPECT_EQ(QivDBUtil::getScene(QStringLiteral("07ab"))->sceneName, QStringLiteral("bedtime"));
  ASSERT_TRUE(waitUntil([&] { return statEvents("add_scene").size() == 1; }));
  // A rename is reported under "add_scene", with the new name as the tag and the scene id as the
  // reference.
  EXPECT_EQ(statEvents("add_scene")[0].value("tag").toString(), QStringLiteral("bedtime"));
  EXPECT_EQ(statEvents("add_scene")[0].value("refer").toString(), QStringLiteral("07ab"));
}

TEST(SceneNameLimit, ResultingLengthDecides) {
  struct Row {
    const char* current;
    int start, length;
    const char* replacement;
    bool accepted;
  };
  // What counts is the length after the edit: current, minus the selection, plus the replacement,
  // at most 10. Replacing 3 of 10 characters with 4 gives 10 - 3 + 4 = 11 and is refused, with 3
  // it stays at 10 and passes. Chinese text is counted in characters and not in UTF-8 bytes: 3 + 7
  // = 10 is accepted, 3 + 9 = 12 is not.
  for (const Row& r : QList<Row>{{"", 0, 0, "0123456789", true},
                                 {"0123456789", 10, 0, "a", false},
                                 {"0123456789", 2, 3, "abc", true},   // a selection replaced
                                 {"0123456789", 2, 3, "abcd", false},
                                 {"早上好", 3, 0, "小朋友们来听故事吧", false},
                                 {"早上好", 3, 0, "小朋友们来听故", true}}) {
    SCOPED_TRACE(r.replacement);
    EXPECT_EQ(BodyViewController::textFieldShouldChangeCharacters(QString::fromUtf8(r.current), r.start, r.length,
                                                                  QString::fromUtf8(r.replacement)),
              r.accepted);
  }
}

TEST_F(MinePaneTest, TheNameFieldRefusesAnEleventhCharacterAndALongPasteWhole) {
  BodyViewController* body = pane();
  body->addCustomScene();
  TextField* field = body->currentAlert->textFieldAtIndex(0);
  // A new scene starts with an empty name, so it cannot be confirmed until something has been
  // entered.
  EXPECT_FALSE(confirmButton(body->currentAlert)->isEnabled());
  QTest::keyClicks(field, QStringLiteral("abcdefghijk"));
  // Typing is checked key by key: the first ten letters are in and only the eleventh is dropped.
  EXPECT_EQ(field->text(), QStringLiteral("abcdefghij"));
  field->clear();
  QTest::keyClicks(field, QStringLiteral("ab"));
  field->insert(QStringLiteral("123456789"));  // would make 11
  // A paste is one single change. It is refused whole and not cut to the 8 characters that would
  // still fit, so the field keeps just what it had. The paste of exactly 8 then brings it to 10
  // and goes in.
  EXPECT_EQ(field->text(), QStringLiteral("ab"));
  field->insert(QStringLiteral("12345678"));
  EXPECT_EQ(field->text(), QStringLiteral("ab12345678"));
  body->currentAlert->dismissWithClickedButtonIndex(0, false);
}

TEST_F(MinePaneTest, CreatingACustomSceneStoresItAndOpensIt) {
  BodyViewController* body = pane({standardScene("101", QStringLiteral("起床啦"))});
  body->addCustomScene();
  // Recorded as soon as the name alert is asked for, before a name is given or confirmed.
  EXPECT_EQ(analyticsLabels("scene_add_custom_scene"), QStringList{QStringLiteral("add")});
  AlertView* alert = body->currentAlert;
  EXPECT_EQ(alert->title(), QStringLiteral("请输入场景名"));
  alert->textFieldAtIndex(0)->insert(QStringLiteral("散步"));
  alert->dismissWithClickedButtonIndex(1, false);
  settle(200);
  ASSERT_EQ(body->sceneArray.size(), 2);
  // New scenes go to the end of the shelf, so the last entry is the one just made.
  const ScenePtr made = body->sceneArray.last();
  EXPECT_TRUE(made->isCustomScene);
  EXPECT_EQ(made->sceneName, QStringLiteral("散步"));
  EXPECT_TRUE(made->sceneId.startsWith(Clock::now().toString("dd")));
  EXPECT_EQ(body->sceneNameArray.last()->text(), QStringLiteral("散步"));
  // The flag has to be down again once the scene is open, or it would carry over to whatever is
  // opened next.
  EXPECT_FALSE(app()->isFromCustomScene);
  EXPECT_TRUE(QivDBUtil::isScene(made));
  // Read back from the store by id, to show that the custom mark is saved along with the scene and
  // not only set on the object in memory.
  EXPECT_TRUE(QivDBUtil::getScene(made->sceneId)->isCustomScene);
  auto* opened = qobject_cast<SceneViewController*>(app()->psstackedVC->topViewController());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->sceneId, made->sceneId);
  ASSERT_TRUE(waitUntil([&] { return statEvents("create_scene").size() == 1; }));
  EXPECT_EQ(statEvents("create_scene")[0].value("refer").toString(), QStringLiteral("散步"));
  EXPECT_EQ(statEvents("create_scene")[0].value("obj_type").toString(), QStringLiteral("scene"));
}

TEST(CustomSceneId, DayOfTheMonthThenRandomHex) {
  // Day 7 is there for the leading zero: the id must start with "07". With a bare "7" the first
  // two characters would no longer be the day.
  for (int day : {7, 25}) {
    Clock::setNow(QDateTime(QDate(2026, 3, day), QTime(9, 0)));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
      const QString id = BodyViewController::getCustomSceneId();
      EXPECT_TRUE(id.startsWith(QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')))) << id.toStdString();
      EXPECT_GE(id.size(), 3);
      // Two digits for the day and at most eight hex digits, as many as a 32-bit number needs. The
      // hex part is not padded, so the lower bound is a single digit after the day.
      EXPECT_LE(id.size(), 10);
      EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d[0-9a-f]+$")).match(id).hasMatch()) << id.toStdString();
      seen.insert(id);
    }
    // The random part may repeat by chance, so the test asks for more than 45 different ids out of
    // 50 and not for all of them.
    EXPECT_GT(seen.size(), 45);
  }
  Clock::reset();
}

TEST_F(MinePaneTest, AddingAStandardScenePushesTheChooser) {
  BodyViewController* body = pane();
  Q_UNUSED(body);
  // The request comes as a notification and nothing is called on the pane itself. The pane only
  // has to be there.
  NotificationCenter::defaultCenter().post(Notifications::addNomalScene);
  settle(200);
  EXPECT_NE(qobject_cast<MoreSceneViewController*>(app()->psstackedVC->topViewController()), nullptr);
  // The standard route shares its usage event with the custom one. Only the label tells them
  // apart: "cancel" here, "add" when a custom scene is asked for.
  EXPECT_EQ(analyticsLabels("scene_add_custom_scene"), QStringList{QStringLiteral("cancel")});
}

TEST_F(MinePaneTest, EditsAreThereAfterARestart) {
  BodyViewController* body = pane({standardScene("101", QStringLiteral("起床啦")),
                                   standardScene("103", QStringLiteral("睡前故事")),
                                   customScene("07ab", QStringLiteral("我的场景"))});
  body->deleteScene(body->editViewArray[0]->findChild<Button*>(QStringLiteral("deleteSceneBtn")));
  body->currentAlert->dismissWithClickedButtonIndex(1, false);
  // After the first scene is gone the custom one has moved from index 2 to index 1. This relies on
  // the arrays being renewed as soon as the alert is dismissed.
  body->renameScene(body->editViewArray[1]->findChild<Button*>(QStringLiteral("renameSceneBtn")));
  body->currentAlert->textFieldAtIndex(0)->clear();
  body->currentAlert->textFieldAtIndex(0)->insert(QStringLiteral("新名字"));
  body->currentAlert->dismissWithClickedButtonIndex(1, false);

  // A second pane over the same store stands in for the restarted app. It shares no scene list
  // with the first, so whatever it shows must have been written to the store.
  BodyViewController restarted;
  restarted.view();
  settle(50);
  QStringList names;
  for (const auto& f : restarted.sceneNameArray) names << f->text();
  EXPECT_EQ(names, (QStringList{QStringLiteral("睡前故事"), QStringLiteral("新名字")}));
  EXPECT_TRUE(restarted.sceneArray[1]->isCustomScene);
}

// --- first-launch scene loading -------------------------------------------------------------------

TEST_F(MinePaneTest, QuickAnswerWaitsTwoSecondsThenFillsAndStoresTheShelf) {
  BodyViewController* body = pane();
  // Exactly four years back, which the request must carry as "4.0" in its age parameter.
  defaults().setString(Clock::now().addYears(-4).toString("yyyy-MM-dd"), QStringLiteral("kid_birthday"));
  body->sendGetAudioScenesApi();
  ASSERT_NE(body->getAudioScenesView, nullptr);
  // The overlay lies on the home screen's view and not on the pane, so it covers more than the
  // mine tab's own content.
  EXPECT_EQ(body->getAudioScenesView->parentWidget(), app()->homeVC->view());
  EXPECT_FALSE(body->getAudioScenesWaitImg->isHidden());
  EXPECT_TRUE(body->getAudioScenesEndBtn->isHidden());
  ASSERT_TRUE(waitUntil([&] { return server.lastCall(QStringLiteral("wenlo.getAudioScenes")).has_value(); }));
  settle(1200);
  // The server has had the request for over a second and its answer is quick, yet the overlay must
  // still be waiting and the shelf empty. The result is held back until the two seconds are over.
  EXPECT_EQ(body->getAudioScenesState, BodyViewController::ScenesState::Waiting);
  EXPECT_TRUE(body->sceneArray.isEmpty());
  ASSERT_TRUE(waitUntil([&] { return body->getAudioScenesState != BodyViewController::ScenesState::Waiting; }, 4000));
  EXPECT_EQ(body->getAudioScenesState, BodyViewController::ScenesState::EndOK);
  // Measured from the start of the request. The bound is 100 ms under two seconds to leave room
  // for timer inaccuracy.
  EXPECT_GE(body->startGettingDataTime.msecsTo(Clock::now()), 1900);
  EXPECT_FALSE(body->getAudioScenesOKImg->isHidden());
  EXPECT_TRUE(body->getAudioScenesWaitImg->isHidden());
  EXPECT_FALSE(body->getAudioScenesEndBtn->isHidden());

  const auto call = server.lastCall(QStringLiteral("wenlo.getAudioScenes"));
  EXPECT_EQ(call->param("age"), QStringLiteral("4.0"));
  EXPECT_EQ(call->param("default"), QString());
  EXPECT_GE(body->sceneArray.size(), 9);
  EXPECT_EQ(body->sceneNameArray.size(), body->sceneArray.size());
  // The loaded scenes are saved as well as shown, so the next start finds them in the store.
  EXPECT_EQ(QivDBUtil::getScenesArray().size(), body->sceneArray.size());

  body->getAudioScenesEndBtn->sendActionsForEvent();
  settle(100);
  EXPECT_EQ(body->getAudioScenesView, nullptr);
}

TEST_F(MinePaneTest, EveryFailureEndsInAStateWithARetry) {
  BodyViewController* body = pane();
  struct Row {
    const char* what;
    std::function<void()> arrange;
    BodyViewController::ScenesState state;
    const char* label;  // "http_request_code", or "" for none
  };
  // The rows share one pane and run in this order, so each has to end with the shelf empty and the
  // overlay gone. Misbehaviour is set with times = 1, so it spoils only the first request and the
  // retry gets a proper answer.
  const QList<Row> rows{
      {"offline",
       [this] {
         // Reachability is switched off and the address is changed to a port where no test server
         // listens, so the request cannot succeed by another way.
         HttpClient::setReachableOverride(false);
         app()->selectedAPIURL = QStringLiteral("http://127.0.0.1:1/api.php");
       },
       BodyViewController::ScenesState::EndNoNetwork, "no_network"},
      {"HTTP 500",
       [this] { server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.httpStatus = 500, .times = 1}); },
       BodyViewController::ScenesState::EndNetError, "500"},
      {"non-zero retcode",
       [this] { server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.retcode = 7, .times = 1}); },
       BodyViewController::ScenesState::EndNetError, ""},
      {"broken body",
       [this] { server.setMisbehaviour(QStringLiteral("wenlo.getAudioScenes"), {.brokenBody = true, .times = 1}); },
       BodyViewController::ScenesState::EndNetError, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears the usage records, so the label checked below can come only from this row's failure.
    Analytics::reset();
    r.arrange();
    body->sendGetAudioScenesApi();
    ASSERT_TRUE(waitUntil([&] { return body->getAudioScenesState != BodyViewController::ScenesState::Waiting; }, 6000));
    EXPECT_EQ(body->getAudioScenesState, r.state);
    EXPECT_FALSE(body->getAudioScenesOK);
    EXPECT_TRUE(body->getAudioScenesOKImg->isHidden());
    EXPECT_FALSE(body->getAudioScenesEndBtn->isHidden());
    EXPECT_TRUE(body->sceneArray.isEmpty());
    // Only some failures leave a code: being offline and an HTTP error status do, while a bad
    // retcode or a broken body leaves no record under this event.
    EXPECT_EQ(analyticsLabels("http_request_code"),
              QString::fromUtf8(r.label).isEmpty() ? QStringList() : QStringList{QString::fromUtf8(r.label)});
    // Undoes the offline row before the button is pressed, or its retry would fail again. For the
    // other rows these two lines change nothing.
    HttpClient::setReachableOverride(true);
    app()->selectedAPIURL = server.apiUrl();

    // The button tries again with a fresh waiting overlay, which then succeeds.
    QPointer<View> old = body->getAudioScenesView;
    body->getAudioScenesEndBtn->sendActionsForEvent();
    // The old overlay may already be deleted, in which case the QPointer reads null. The
    // comparison holds for a new overlay in both cases.
    EXPECT_NE(body->getAudioScenesView, old);
    EXPECT_EQ(body->getAudioScenesState, BodyViewController::ScenesState::Waiting);
    ASSERT_TRUE(waitUntil([&] { return body->getAudioScenesState == BodyViewController::ScenesState::EndOK; }, 6000));
    EXPECT_FALSE(body->sceneArray.isEmpty());
    // The same button has two jobs: after a failure it tries again, after success it closes the
    // overlay.
    body->getAudioScenesEndBtn->sendActionsForEvent();
    settle(50);
    EXPECT_EQ(body->getAudioScenesView, nullptr);
    // Empties the shelf so that the next row's check for no scenes after a failure means
    // something. Only the pane's list is cleared, not the store.
    body->sceneArray.clear();
    body->dressSceneScrollView();
  }
}

TEST_F(MinePaneTest, EveryKindOfFailureMapsToAnEndStateAndItsUsageEvent) {
  BodyViewController* body = pane();
  using S = BodyViewController::ScenesState;
  struct Row {
    NetworkError error;
    S state;
    QString label;  // "http_request_code", empty for none
  };
  // These errors are handed straight to the pane, which covers cases the server cannot easily
  // produce, such as a timeout. An HTTP status is reported as its number and a CFNetwork error as
  // "net_error". URL errors and unknown domains end in the same state but without a label.
  const QList<Row> rows{
      {NetworkError::noNetwork(), S::EndNoNetwork, QStringLiteral("no_network")},
      {NetworkError::timedOut(), S::EndTimeOut, QStringLiteral("request_time_out")},
      {NetworkError::http(404), S::EndNetError, QStringLiteral("404")},
      {NetworkError(NetworkError::kCFNetworkDomain, -1004), S::EndNetError, QStringLiteral("net_error")},
      {NetworkError(NetworkError::kURLDomain, -1003), S::EndNetError, QString()},
      {NetworkError(QStringLiteral("SomethingElse"), 3), S::EndNetError, QString()},
  };
  XmlRpcRequest scenes;
  scenes.setMethod(QStringLiteral("wenlo.getAudioScenes"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.error.domain().toStdString() + " " + std::to_string(r.error.code()));
    Analytics::reset();
    // Puts the state back to Waiting with a fresh overlay; otherwise the end state of the previous
    // row could pass for this one's.
    body->initGetAudioScenesView();
    body->requestDidFailWithError(scenes, r.error);
    EXPECT_EQ(body->getAudioScenesState, r.state);
    EXPECT_FALSE(body->getAudioScenesEndBtn->isHidden()) << "every failure offers a way out";
    EXPECT_EQ(analyticsLabels("http_request_code"), r.label.isEmpty() ? QStringList() : QStringList{r.label});
    // The time of the error is recorded once for each failure, even where no code is.
    EXPECT_EQ(analyticsLabels("http_request_errortime").size(), 1);
  }
  // An answer without a body ends the wait too.
  body->initGetAudioScenesView();
  body->requestDidFinishWithoutAnswer(scenes);
  EXPECT_EQ(body->getAudioScenesState, S::EndNetError);
  // A failed profile refresh leaves the scene overlay as it is.
  body->initGetAudioScenesView();
  XmlRpcRequest member;
  member.setMethod(QStringLiteral("qiv.getMemberBasicInfo"));
  // The request's method decides who is concerned. The same error that ended the scene overlay in
  // the first row must do nothing here, because it belongs to the profile request.
  body->requestDidFailWithError(member, NetworkError::noNetwork());
  EXPECT_EQ(body->getAudioScenesState, S::Waiting);
  EXPECT_TRUE(body->getAudioScenesEndBtn->isHidden());
}

TEST_F(MinePaneTest, ProfileRefreshOnlyWhenSignedInAndFillsTheCard) {
  BodyViewController* body = pane();
  NotificationCenter::defaultCenter().post(Notifications::RefreshBabyInfoFromServer);
  settle(300);
  // Without a token no request may leave at all, so the settle before this gives a wrongly sent
  // one time to arrive.
  EXPECT_FALSE(server.lastCall(QStringLiteral("qiv.getMemberBasicInfo")).has_value());

  defaults().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  NotificationCenter::defaultCenter().post(Notifications::RefreshBabyInfoFromServer);
  // The name comes from the server, not from the defaults: this test stores only a token, so the
  // card can change only through the answer.
  ASSERT_TRUE(waitUntil([&] { return body->nameLable->text() == QStringLiteral("小文"); }));
  EXPECT_EQ(server.lastCall(QStringLiteral("qiv.getMemberBasicInfo"))->param("need"),
            QStringLiteral("baby,new_notification_num,extcredit,uc"));
  EXPECT_EQ(body->loginStatusLabel->text(), QString());
  EXPECT_EQ(defaults().stringForKey(QStringLiteral("kid_age")), body->ageLable->text());
}

// The family is logged out (as an expired log-in ends a session) while its
// child's picture is on its way to the card: the picture that comes
// afterwards is not shown, the card keeps the picture of a logged-out family.
TEST_F(MinePaneTest, AChildsPictureArrivingAfterALogOutIsNotShownOnTheCard) {
  BodyViewController* body = pane();
  // A plain red picture can be recognised by a single pixel at the end.
  QImage red(172, 172, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  server.setValue(QStringLiteral("family.kidAvatar.501"), png);
  const QString address = server.baseUrl() + QStringLiteral("/files/kid-avatars/501.png");
  defaults().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  defaults().setString(address, QStringLiteral("kid_middle_img"));
  // The server keeps this request open until releaseHeld(), which fixes the order: the log-out is
  // sure to fall between the request and its picture.
  server.setMisbehaviour(QStringLiteral("/files/kid-avatars"), {.hold = true, .times = 1});
  NotificationCenter::defaultCenter().post(Notifications::ReloadBabyInfo);
  // One held request proves that the card has asked for the picture. Logging out earlier would
  // test nothing, as no load would be under way.
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
  QivConfigUtil::logout();
  server.releaseHeld();
  // Settled once a later waiter of the same address has heard it (the
  // card's waiter hears it first).
  bool came = false;
  QObject waiter;
  ImageLoader::shared()->load(address, &waiter, [&](const QPixmap&, const QString&) { came = true; });
  ASSERT_TRUE(waitUntil([&] { return came; }, 10000));
  const QImage shown = body->babyHeadIcon->backgroundImageForState(Button::Normal).toImage();
  // Checked first because a missing picture would not be red either and would pass the colour
  // check below.
  ASSERT_FALSE(shown.isNull());
  EXPECT_NE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
}

// --- shortcut panel and account page ----------------------------------------------------------------

TEST_F(MinePaneTest, ShortcutLayoutFollowsTheSwitch) {
  BodyViewController* body = pane();
  auto xs = [&] {
    QList<int> out;
    // Hidden buttons are given as -1, so one list shows both which buttons are visible and where
    // they stand.
    for (Button* b : {body->myDownloadBtn.data(), body->latestPlayBtn.data(), body->myFavBtn.data(),
                      body->myCloudStoryBtn.data(), body->myRechargeBtn.data()})
      out << (b->isHidden() ? -1 : b->frame().x());
    return out;
  };
  // Visible buttons are packed from the left, 123 apart, starting at 210. With the switch off, the
  // hidden download button leaves no gap and the next one takes its place. With it on, the fifth
  // stands at 210 + 4 * 123 = 702 and the panel widens from 610 to 810.
  EXPECT_EQ(xs(), (QList<int>{-1, 210, 333, 456, -1}));
  EXPECT_EQ(body->myButtonPanel->frame().width(), 610);
  QivConfigUtil::setSettingMoreSwitch(true);
  // Setting the switch alone is not enough; the layout is renewed when this notification arrives.
  NotificationCenter::defaultCenter().post(Notifications::HomeRemoteSwitch);
  EXPECT_EQ(xs(), (QList<int>{210, 333, 456, 579, 702}));
  EXPECT_EQ(body->myButtonPanel->frame().width(), 810);
  for (Button* b : {body->myDownloadBtn.data(), body->myRechargeBtn.data()})
    EXPECT_EQ(b->frame().size(), QSize(69, 95));
  EXPECT_EQ(body->editBtn->frame(), QRect(882, 123, 82, 31));
}

TEST_F(MinePaneTest, DownloadBadgeCountsTheQueue) {
  BodyViewController* body = pane();
  EXPECT_TRUE(body->mineDownloadingBadge->isHidden());
  // Only creates the download, which enters it in the app's registry. The badge counts those
  // entries when it is told to refresh.
  auto registerTask = [](int id) {
    auto item = std::make_shared<Song>();
    item->songId = QString::number(id);
    Downloader::initWithDownloadSong(item);
  };
  registerTask(1);
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber);
  EXPECT_FALSE(body->mineDownloadingBadge->isHidden());
  EXPECT_EQ(body->mineDownloadingBadge->text(), QStringLiteral("1"));
  EXPECT_EQ(body->mineDownloadingBadge->frame(), QRect(45, -1, 21, 21));
  EXPECT_EQ(body->mineDownloadingBadgeBG->frame(), QRect(45, -1, 21, 21));
  // Brings the total to 100, the first count above 99, where the badge changes from the number to
  // "99+". The longer text no longer fits the round 21 by 21 badge, so it has to grow in width.
  for (int i = 2; i <= 100; ++i) registerTask(i);
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber);
  EXPECT_EQ(body->mineDownloadingBadge->text(), QStringLiteral("99+"));
  EXPECT_GT(body->mineDownloadingBadge->frame().width(), 21);
  app()->downloadRegistry().clear();
  NotificationCenter::defaultCenter().post(Notifications::ChangeMineButtonBadgeNumber);
  EXPECT_TRUE(body->mineDownloadingBadge->isHidden());
  EXPECT_TRUE(body->mineDownloadingBadgeBG->isHidden());
}

TEST_F(MinePaneTest, ShortcutsOpenTheirListsOrTheLogInWhenSignedOut) {
  BodyViewController* body = pane();
  QivConfigUtil::updateChangeSureParents(false);
  body->latestPlayBtn->sendActionsForEvent();
  settle(200);
  EXPECT_STREQ(app()->psstackedVC->topViewController()->metaObject()->className(), "RecentSongsViewController");
  // Goes back to the pane, so that the next check can tell that the recharge button pushed
  // nothing.
  app()->psstackedVC->popToRootViewControllerAnimated(false);
  body->myRechargeBtn->sendActionsForEvent();  // signed out, gate off
  settle(200);
  // Signed out, the recharge button leaves the stack alone and presents the log-in on top of the
  // pane, wrapped in its own navigation controller.
  EXPECT_EQ(app()->psstackedVC->topViewController(), static_cast<ViewController*>(body));
  ASSERT_NE(body->presentedViewController(), nullptr);
  EXPECT_STREQ(body->presentedViewController()->metaObject()->className(), "NavigationController");
  // The click is recorded even though the recharge page was not reached.
  EXPECT_EQ(analyticsLabels("stoshel_click"), (QStringList{QStringLiteral("recentSong"), QStringLiteral("myRecharge")}));
}

TEST_F(MinePaneTest, AccountPageAddressCarriesTokenCallerAndDeviceAndTheServerShowsTheAccount) {
  pane();
  defaults().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
  const QUrl url(BodyViewController::memberInfoUrl());
  // Without path and query only scheme, host and port are left, which must be those of the test
  // server.
  EXPECT_EQ(url.toString(QUrl::RemovePath | QUrl::RemoveQuery), server.baseUrl());
  EXPECT_EQ(url.path(), QStringLiteral("/mobile.php"));
  const QUrlQuery q(url);
  EXPECT_EQ(q.queryItemValue("etr"), QStringLiteral("touch"));
  EXPECT_EQ(q.queryItemValue("mod"), QStringLiteral("memberInfo"));
  EXPECT_EQ(q.queryItemValue("token"), QStringLiteral("sandbox-demo-token"));
  EXPECT_EQ(q.queryItemValue("caller"), QStringLiteral("2007"));
  // This is the id the fixture stored in SetUp, so the address has to take it from the defaults.
  EXPECT_EQ(q.queryItemValue("device_id"), QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));

  QNetworkAccessManager nam;
  QNetworkReply* reply = nam.get(QNetworkRequest(url));
  // The request is asynchronous. The local loop keeps events running until the reply has finished,
  // and only then is the whole page there to read.
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QString page = QString::fromUtf8(reply->readAll());
  reply->deleteLater();
  EXPECT_TRUE(page.contains(QStringLiteral("小文妈妈"))) << page.toStdString();
  // The id appears on the page only if the server has read it from the address, so this checks the
  // parameter from end to end.
  EXPECT_TRUE(page.contains(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")));
}
