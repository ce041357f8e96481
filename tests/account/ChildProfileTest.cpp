// The child profile form and the child info pane's save chain against the
// stand-in server, the picture's multipart upload included.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

#include "CentreFixture.h"
#include "CoreMethods.h"
#include "accounts/SandboxAccounts.h"
#include "account/BabyInforViewController.h"
#include "account/EditBabyInfoView.h"
#include "account/KidAvatarUpload.h"
#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NotificationBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"
#include "TestSettings.h"

namespace {

QImage picture(QColor colour, QSize size = QSize(300, 200)) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(colour);
  return img;
}

bool isRed(const QImage& image) {
  return !image.isNull() && image.pixelColor(image.width() / 2, image.height() / 2) == QColor(Qt::red);
}

class ChildProfileTest : public CentreTest {
 protected:
  void SetUp() override {
    CentreTest::SetUp();
    logIn();
    NotificationCenter::defaultCenter().addObserverOfEveryName(&observer, [this](const Notification& n) {
      if (n.name == "ReloadBabyInfo") ++reloads;
    });
  }
  void TearDown() override {
    NotificationCenter::defaultCenter().removeObserver(&observer);
    CentreTest::TearDown();
  }
  std::unique_ptr<BabyInforViewController> openPane() {
    auto pane = std::make_unique<BabyInforViewController>();
    pane->view()->resize(820, 709);
    EXPECT_TRUE(waitUntil([&] { return callsOf("qiv.getMemberBasicInfo") >= 1; }, 10000));
    QTest::qWait(200);
    return pane;
  }
  static QStringList bars(QWidget* view) {
    QStringList texts;
    for (auto* bar : view->findChildren<NotificationBar*>()) texts << bar->text();
    return texts;
  }
  QObject observer;
  int reloads = 0;
};
}  // namespace

TEST(NicknameRuleTest, TwoToTenUnitsOfIdeographsLettersAndDigits) {
  const QString tooShort = "宝贝昵称长度不能小于2位";
  const QString tooLong = "宝贝昵称长度不能大于10位";
  const QString badChars = "宝贝小名只能由英文字母、数字或汉字组成";
  const std::pair<QString, QString> cases[] = {
      {"宝贝", ""},
      {"小文文文文文文文文文", ""},          // 10 ideographs
      {"小文文文文文文文文文文", tooLong},   // 11
      {"a", tooShort},
      {"", tooShort},
      {"小 文", badChars},
      {"小!文", badChars},
      {"Tom2豆豆", ""},
      {"ab", ""},
      {"12345678901", tooLong},
      {"小文😀", badChars},                    // an emoji is two units and not allowed
      {QString(QChar(0xF900)) + "豆", ""},     // compatibility ideographs
      {"ｔｏｍ", badChars},                    // full-width letters
  };
  for (const auto& [name, problem] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(EditBabyInfoView::nicknameProblem(name), problem);
  }
}

TEST_F(ChildProfileTest, TheFormStartsFromTheStoredValuesOrTheDefaults) {
  {
    EditBabyInfoView form(0);
    EXPECT_EQ(form.babyNameTF->text(), "宝贝");
    EXPECT_EQ(form.babyAgeBtn->currentTitle(), QivConfigUtil::fourYearsAgoDate());
    EXPECT_TRUE(form.boyRadioBtn->isSelected());
    EXPECT_FALSE(form.girlRadioBtn->isSelected());
    EXPECT_EQ(form.geometry(), QRect(0, 0, 820, 624));
    EXPECT_NE(form.cancelButton, nullptr);
  }
  UserDefaults::standard().setString("7", k(QivConfigUtil::kKidGender));
  EditBabyInfoView card(1);
  EXPECT_EQ(card.geometry(), QRect(0, 50, 440, 525));
  EXPECT_EQ(card.cancelButton, nullptr);
  EXPECT_FALSE(card.boyRadioBtn->isSelected());
  EXPECT_FALSE(card.girlRadioBtn->isSelected());
  // The unknown code is handed on unchanged unless the user taps a sex.
  struct Owner : EditBabyInfoViewDelegate {
    std::optional<BabyBaseInfo> got;
    void editOKAction(const BabyBaseInfo& info) override { got = info; }
  } owner;
  card.setDelegate(&owner);
  card.okAction();
  ASSERT_TRUE(owner.got);
  EXPECT_EQ(owner.got->babyGender, "7");
  EXPECT_FALSE(owner.got->babyHeadIcon.isNull());  // the picture it shows
}

TEST_F(ChildProfileTest, AnAlbumPictureIsSquaredScaledAndKeptWhenTheSexChanges) {
  EditBabyInfoView form(0);
  QImage wide = picture(Qt::red, QSize(400, 200));
  for (int x = 100; x < 300; ++x)
    for (int y = 0; y < 200; ++y) wide.setPixelColor(x, y, Qt::blue);
  form.changeBabyfaceAction();
  ASSERT_TRUE(form.photoMenu);
  // No camera here: the album only.
  EXPECT_EQ(form.photoMenu->numberOfButtons(), 1);
  EXPECT_EQ(form.photoMenu->buttonTitleAtIndex(0), "本地相册");
  ImagePickerController::Source asked = ImagePickerController::Source::Camera;
  ImagePickerController::setPickerOverride([&](ImagePickerController::Source source) {
    asked = source;
    return wide;
  });
  form.photoMenu->dismissWithClickedButtonIndex(0, false);
  ASSERT_TRUE(waitUntil([&] { return !form.sharkenImage.isNull(); }, 3000));
  EXPECT_EQ(asked, ImagePickerController::Source::PhotoLibrary);
  EXPECT_EQ(form.sharkenImage.size(), QSize(172, 172));
  // The centred square of the wide picture is its blue middle.
  EXPECT_EQ(form.sharkenImage.pixelColor(5, 86), QColor(Qt::blue));
  EXPECT_EQ(form.sharkenImage.pixelColor(166, 86), QColor(Qt::blue));
  form.changeSex(form.girlRadioBtn);
  EXPECT_EQ(form.babyFaceImg->image().toImage().convertToFormat(QImage::Format_ARGB32),
            form.sharkenImage.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ChildProfileTest, WithoutAPictureChangingTheSexShowsItsDefaultPicture) {
  EditBabyInfoView form(0);
  form.changeSex(form.girlRadioBtn);
  EXPECT_EQ(form.kid_sex, "2");
  EXPECT_EQ(form.babyFaceImg->image().toImage(), UIImage::named("girlIcon").toImage());
}

TEST_F(ChildProfileTest, SavingWithoutAPictureEndsAfterTheMemberRefresh) {
  auto pane = openPane();
  UserDefaults::standard().setString("0", k(QivConfigUtil::kKidId));
  pane->editAction();
  const int memberCalls = callsOf("qiv.getMemberBasicInfo");
  pane->editOKAction(BabyBaseInfo::initBabyBaseInfoWithName("豆豆", "1", "2021-05-20", QImage()));
  EXPECT_TRUE(pane->saving);
  ASSERT_TRUE(waitUntil([&] { return !pane->saving; }, 10000));
  const SandboxCall set = *server.lastCall("qiv.setKidInfo");
  EXPECT_FALSE(set.params.contains("kid_id"));  // "0" is no child yet
  EXPECT_EQ(set.param("kid_nickname"), "豆豆");
  EXPECT_EQ(set.param("kid_birthday"), "2021-05-20");
  EXPECT_EQ(set.param("kid_gender"), "1");
  EXPECT_EQ(callsOf("qiv.getMemberBasicInfo"), memberCalls + 1);
  EXPECT_EQ(callsOf("qiv.uploadKidAvatar"), 0);
  EXPECT_TRUE(bars(pane->view()).contains("修改成功"));
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidNickname)), "豆豆");
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidBirthday)), "2021-05-20");
  // The view mode is back with the saved values; the form is forgotten.
  EXPECT_FALSE(pane->editBabyInfoView);
  EXPECT_EQ(pane->nameInfo->text(), "豆豆");
  EXPECT_EQ(pane->sexInfo->text(), "男孩");
  EXPECT_GE(reloads, 1);
}

TEST_F(ChildProfileTest, SavingWithAPictureUploadsItAndKeepsItOnlyAfterTheServerSaidZero) {
  UserDefaults::standard().setString("501", k(QivConfigUtil::kKidId));
  auto pane = openPane();
  pane->editAction();
  pane->editBabyInfoView->chooseImg(picture(QColor(40, 160, 90), QSize(200, 200)), true);
  pane->editBabyInfoView->babyNameTF->setText("小文");
  pane->editBabyInfoView->changeSex(pane->editBabyInfoView->girlRadioBtn);
  pane->editBabyInfoView->okAction();
  ASSERT_TRUE(pane->saving);
  EXPECT_FALSE(bars(pane->view()).contains("修改成功"));  // not before the upload
  ASSERT_TRUE(waitUntil([&] { return !pane->saving; }, 15000));
  EXPECT_EQ(server.lastCall("qiv.setKidInfo")->param("kid_id"), "501");
  EXPECT_EQ(server.lastCall("qiv.uploadKidAvatar")->param("kid_id"), "501");
  // The server took the exact form (it answers "0" only for kid, uid and a
  // PNG "Filedata" named userBabyIcon.png with the User-Agent).
  const QImage uploaded = QImage::fromData(server.value("family.kidAvatar.501").toByteArray(), "PNG");
  ASSERT_FALSE(uploaded.isNull());
  EXPECT_EQ(uploaded.size(), QSize(172, 172));
  EXPECT_EQ(uploaded.pixelColor(86, 86), QColor(40, 160, 90));
  const QImage saved(QivFileUtil::documentDirectory() + "/userBabyIcon.png");
  EXPECT_EQ(saved.size(), QSize(172, 172));
  EXPECT_EQ(AppDelegate::shared()->childPicture().pixelColor(86, 86), QColor(40, 160, 90));
  EXPECT_TRUE(bars(pane->view()).contains("修改成功"));
  EXPECT_TRUE(pane->editViewInfo->babyHeadIcon.isNull());  // the picture was cleared
  EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidGender)), "2");
  EXPECT_EQ(pane->sexInfo->text(), "女孩");
  // The member information now points at the new picture.
  ASSERT_TRUE(waitUntil([] {
    return UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidMiddleImg)).contains("/files/kid-avatars/501.png");
  }, 10000));
}

TEST_F(ChildProfileTest, AnUploadBodyOtherThanZeroIsAFailure) {
  UserDefaults::standard().setString("501", k(QivConfigUtil::kKidId));
  for (const QByteArray& body : {QByteArray("0 "), QByteArray("0\n"), QByteArray("1"), QByteArray("")}) {
    SCOPED_TRACE(body.toStdString());
    Misbehaviour how;
    how.httpStatus = 200;
    how.httpBody = body;
    how.times = 1;
    server.setMisbehaviour("upload.kidAvatar", how);
    auto pane = openPane();
    pane->editAction();
    pane->editBabyInfoView->chooseImg(picture(Qt::yellow), true);
    pane->editBabyInfoView->okAction();
    ASSERT_TRUE(waitUntil([&] { return !pane->saving; }, 15000));
    EXPECT_TRUE(bars(pane->view()).contains("头像上传失败"));
    EXPECT_FALSE(QFile::exists(QivFileUtil::documentDirectory() + "/userBabyIcon.png"));
    EXPECT_TRUE(pane->editBabyInfoView);  // the form stays open
    EXPECT_FALSE(pane->editViewInfo->babyHeadIcon.isNull());
  }
}

TEST_F(ChildProfileTest, UnreadableOrRefusedAnswersEndTheSave) {
  auto pane = openPane();
  pane->editAction();
  Misbehaviour broken;
  broken.brokenBody = true;
  broken.times = 1;
  server.setMisbehaviour("qiv.setKidInfo", broken);
  pane->editOKAction(BabyBaseInfo::initBabyBaseInfoWithName("豆豆", "1", "2021-05-20", QImage()));
  ASSERT_TRUE(waitUntil([&] { return !pane->saving; }, 10000));
  EXPECT_TRUE(bars(pane->view()).contains("与服务器通讯失败")) << bars(pane->view()).join(",").toStdString();
  EXPECT_TRUE(pane->editBabyInfoView);
  // A refusal shows the server's message and keeps the form.
  pane->editOKAction(BabyBaseInfo::initBabyBaseInfoWithName("豆豆", "3", "2021-05-20", QImage()));
  ASSERT_TRUE(waitUntil([&] { return !pane->saving; }, 10000));
  EXPECT_TRUE(bars(pane->view()).contains("请选择宝贝性别"));
  EXPECT_TRUE(pane->editBabyInfoView);
  EXPECT_NE(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidNickname)), "豆豆");
}

TEST(KidAvatarUploadTest, TheFormHoldsKidUidAndThePngInThisOrder) {
  const QByteArray png("\x89PNG-bytes", 10);
  const MultipartForm form = KidAvatarUpload::form("501", "10001", png);
  const QByteArray b = form.boundary();
  const QByteArray expected =
      "--" + b + "\r\nContent-Disposition: form-data; name=\"kid\"\r\n\r\n501\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\n10001\r\n"
      "--" + b + "\r\nContent-Disposition: form-data; name=\"Filedata\"; filename=\"userBabyIcon.png\"\r\n"
      "Content-Type: image/png\r\n\r\n" + png + "\r\n--" + b + "--\r\n";
  EXPECT_EQ(form.body(), expected);
  EXPECT_EQ(KidAvatarUpload::contentType(form), "multipart/form-data; charset=utf-8; boundary=" + b);
}

TEST_F(ChildProfileTest, OfflineThePaneShowsTheStoredValuesAndSendsNothing) {
  Reachability::setStatusOverride(Reachability::Status::NotReachable);
  UserDefaults::standard().setString("2", k(QivConfigUtil::kKidGender));
  UserDefaults::standard().setString("妞妞", k(QivConfigUtil::kKidNickname));
  BabyInforViewController pane;
  pane.view();
  QTest::qWait(300);
  EXPECT_EQ(callsOf("qiv.getMemberBasicInfo"), 0);
  EXPECT_EQ(pane.nameInfo->text(), "妞妞");
  EXPECT_EQ(pane.sexInfo->text(), "女孩");
  EXPECT_EQ(pane.babyFaceImg->image().toImage(), UIImage::named("girlIcon").toImage());
}

TEST_F(ChildProfileTest, CancellingForgetsTheEditsAndEditingAgainStartsFromTheStoredValues) {
  UserDefaults::standard().setString("小文", k(QivConfigUtil::kKidNickname));
  auto pane = openPane();
  UserDefaults::standard().setString("小文", k(QivConfigUtil::kKidNickname));
  pane->refreshBabyInfoView();
  pane->editAction();
  pane->editBabyInfoView->babyNameTF->setText("改过的名字");
  pane->editBabyInfoView->cancelButton->sendActionsForEvent();
  EXPECT_FALSE(pane->editBabyInfoView);
  EXPECT_TRUE(pane->babyInfoShowPanel->isVisibleTo(pane->view()));
  pane->editAction();
  EXPECT_EQ(pane->editBabyInfoView->babyNameTF->text(), "小文");
}

// The family is logged out (as an expired log-in ends a session) while
// something of its child is still on the way: the picture at the child's
// picture address, the answer of a save, or the answer of the picture's
// upload. What arrives afterwards was asked for under the family that has
// gone: the picture file is not written back, the app's child picture stays
// the default one, nothing of the child is stored, and the next family's form
// offers none of it (so its 保存 cannot send it as their child).
TEST_F(ChildProfileTest, WhatArrivesAfterALogOutIsNotKeptForTheNextFamily) {
  // The demo child's red picture on the server, at an address of its own.
  const QString address = server.baseUrl() + "/files/kid-avatars/501.png";
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture(Qt::red, QSize(172, 172)).save(&buffer, "PNG");
  server.setValue("family.kidAvatar.501", png);
  QVariantMap baby = SandboxAccounts::member(server, "10001")->value("baby").toMap();
  baby.insert("small_img", address);
  baby.insert("middle_img", address);
  SandboxAccounts::updateMember(server, "10001", {{"baby", baby}});

  struct Case {
    const char* late;
    const char* held;  // what the server holds back until after the log-out
    bool saves;        // the parent saves a red picture as "豆豆"
  };
  for (const Case& c : {Case{"the child's picture", "/files/kid-avatars", false},
                        Case{"the save's answer", "qiv.setKidInfo", true},
                        Case{"the upload's answer", "upload.kidAvatar", true}}) {
    SCOPED_TRACE(c.late);
    logIn();
    server.setMisbehaviour(c.held, {.hold = true, .times = 1});
    auto pane = openPane();
    if (c.saves) {
      pane->editAction();
      pane->editBabyInfoView->chooseImg(picture(Qt::red, QSize(200, 200)), true);
      pane->editBabyInfoView->babyNameTF->setText("豆豆");
      pane->editBabyInfoView->okAction();
    }
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 15000));
    QivConfigUtil::logout();
    server.releaseHeld();
    // Settled: the save has ended and the picture address has answered (a
    // later waiter of one address hears it after the pane's).
    bool pictureCame = false;
    QObject waiter;
    ImageLoader::shared()->load(address, &waiter, [&](const QPixmap&, const QString&) { pictureCame = true; });
    ASSERT_TRUE(waitUntil([&] { return pictureCame && !pane->saving; }, 15000));

    EXPECT_FALSE(QFile::exists(QivFileUtil::documentDirectory() + "/userBabyIcon.png"));
    EXPECT_FALSE(isRed(AppDelegate::shared()->childPicture()));
    EXPECT_FALSE(UserDefaults::standard().contains(k(QivConfigUtil::kKidNickname)));
    EXPECT_EQ(UserDefaults::standard().stringForKey(k(QivConfigUtil::kKidId)), "0");
    EditBabyInfoView next(0);
    EXPECT_EQ(next.babyNameTF->text(), "宝贝");
    EXPECT_FALSE(isRed(next.babyFaceImg->image().toImage()));
    server.clearMisbehaviour();
  }
}
