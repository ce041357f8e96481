// The parent profile: nickname checks, saving with and without a picture,
// the multipart upload's fields, cancelling.
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QTest>

#include "AccountFixture.h"
#include "accounts/SandboxAccounts.h"
#include "account/ParentInfoViewController.h"
#include "account/VKRoundCornerButton.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NotificationBar.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "store/QivConfigUtil.h"

namespace {
class ParentInfoTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Signed in as the demo family, its member fields stored.
    token = SandboxAccounts::issueToken(server, "10001");
    QivConfigUtil::setToken(token);
    ApiQivGetMemberBasicInfoHelper::storeMemberFields(*SandboxAccounts::member(server, "10001"));
    pane = new ParentInfoViewController();
    root->presentViewController(pane, false);
    recordNotifications({Notifications::RefreshUserInfoView});
  }
  void TearDown() override {
    ImagePickerController::setPickerOverride({});
    AccountTest::TearDown();
  }
  QStringList barTexts() const {
    QStringList texts;
    for (NotificationBar* bar : pane->view()->findChildren<NotificationBar*>()) texts << bar->text();
    return texts;
  }
  static QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(255, 173, 31));
    return img;
  }
  QString token;
  ParentInfoViewController* pane = nullptr;
};
}  // namespace

TEST_F(ParentInfoTest, NicknameChecksAndANicknameOnlySave) {
  EXPECT_EQ(pane->nickNameLabel->text(), QStringLiteral("小文妈妈"));
  EXPECT_TRUE(pane->nickNameLabel->isReadOnly());
  EXPECT_FALSE(pane->photo->isVisible());
  pane->editButton->sendActionsForEvent();
  EXPECT_TRUE(pane->isEditing());
  EXPECT_TRUE(pane->photo->isVisible());
  EXPECT_TRUE(pane->saveButton->isVisible());
  EXPECT_FALSE(pane->editButton->isVisible());

  struct Case {
    QString nickname, message;
  };
  for (const Case& c : QList<Case>{{"", QStringLiteral("请输入昵称")},
                                   {QStringLiteral("一二三四五六七八九十一"), QStringLiteral("昵称不能大于10个字符")}}) {
    pane->nickNameLabel->setText(c.nickname);
    pane->changeName();
    EXPECT_TRUE(overlayTexts(pane->view()).contains(c.message));
  }
  QTest::qWait(100);
  EXPECT_EQ(callsOf("qiv.setNickname"), 0);

  pane->nickNameLabel->setText(QStringLiteral("一二三四五六七八九十"));  // exactly 10
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return !pane->isEditing(); }, 10000));
  EXPECT_EQ(lastParams("qiv.setNickname").value("new_nickname").toString(), QStringLiteral("一二三四五六七八九十"));
  EXPECT_EQ(lastParams("qiv.setNickname").value("token").toString(), token);
  EXPECT_TRUE(barTexts().contains(QStringLiteral("修改成功")));
  EXPECT_EQ(UserDefaults::standard().stringForKey("nickname"), QStringLiteral("一二三四五六七八九十"));
  EXPECT_EQ(posted, QStringList{"RefreshUserInfoView"});
  EXPECT_EQ(callsOf("qiv.getMemberBasicInfo"), 0) << "no picture, no upload";
  EXPECT_EQ(SandboxAccounts::member(server, "10001")->value("nickname").toString(), QStringLiteral("一二三四五六七八九十"));
}

// A refusal's "message" is the server's text: the bar shows it as it is,
// never as markup (no headings, no local pictures, no links).
TEST_F(ParentInfoTest, ServerMessageShowsAsPlainText) {
  const QString hostile = QStringLiteral("<h1>大标题</h1><img src=\"file:///etc/hosts\"><a href=\"http://x/\">点</a>");
  Misbehaviour refusal;
  refusal.httpStatus = 200;
  refusal.httpBody = QStringLiteral("{\"retcode\":1,\"message\":\"%1\"}").arg(QString(hostile).replace("\"", "\\\"")).toUtf8();
  server.setMisbehaviour("qiv.setNickname", refusal);
  pane->editButton->sendActionsForEvent();
  pane->nickNameLabel->setText(QStringLiteral("小文"));
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return barTexts().contains(hostile); }, 10000)) << barTexts().join("|").toStdString();
  auto* label = pane->view()->findChild<QLabel*>("notificationText");
  ASSERT_NE(label, nullptr);
  // Laid out as the characters themselves: as wide as the whole text with its tags.
  const int plainWidth = QFontMetrics(label->font()).horizontalAdvance(hostile);
  EXPECT_GE(label->sizeHint().width(), plainWidth - 2);
  EXPECT_FALSE(label->openExternalLinks());
}

// A picture from the album: a square 324 x 324 PNG goes up as "uid" then
// "Filedata" ("userParentIcon.png", image/png) to the address the server
// handed out; "0" back is success, the member's picture is the new one.
TEST_F(ParentInfoTest, SavingWithAPictureUploadsItAsAMultipartForm) {
  ImagePickerController::setPickerOverride([](ImagePickerController::Source) { return picture(400, 300); });
  pane->tapOnAvatar();  // edit mode and the picture sheet
  EXPECT_TRUE(pane->isEditing());
  auto* sheet = pane->view()->window()->findChild<ActionSheet*>("avatarSheet");
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), QStringLiteral("拍照"));
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), QStringLiteral("本地相册"));
  sheet->dismissWithClickedButtonIndex(1, false);
  ASSERT_TRUE(waitUntil([&] { return !pane->sharkenImage.isNull(); }, 3000));
  EXPECT_EQ(pane->sharkenImage.size(), QSize(324, 324));
  pane->nickNameLabel->setText(QStringLiteral("文文妈"));
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return !pane->isEditing(); }, 10000));
  EXPECT_EQ(lastParams("qiv.getMemberBasicInfo").value("need").toString(), "upload_avatar_url");
  EXPECT_EQ(pane->parentFaceUpURL.path(), "/upload/avatar");
  const QByteArray stored = SandboxAccounts::avatar(server, "10001");
  QImage back;
  ASSERT_TRUE(back.loadFromData(stored, "PNG"));
  EXPECT_EQ(back.size(), QSize(324, 324));
  EXPECT_TRUE(SandboxAccounts::member(server, "10001")->value("header_middle").toString().contains("/files/avatars/u10001.png"));
  EXPECT_EQ(posted, QStringList{"RefreshUserInfoView"});
  EXPECT_TRUE(barTexts().contains(QStringLiteral("修改成功")));

  // The form itself: "uid" before "Filedata", the file's name and type.
  QByteArray type;
  const QByteArray body = ParentInfoViewController::uploadBody("10001", "PNGDATA", &type);
  ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
  const QByteArray boundary = type.mid(type.indexOf('=') + 1);
  const int uid = body.indexOf("Content-Disposition: form-data; name=\"uid\"\r\n\r\n10001\r\n");
  const int file = body.indexOf(
      "Content-Disposition: form-data; name=\"Filedata\"; filename=\"userParentIcon.png\"\r\n"
      "Content-Type: image/png\r\n\r\nPNGDATA\r\n");
  EXPECT_GE(uid, 0);
  EXPECT_GT(file, uid);
  EXPECT_TRUE(body.endsWith("--" + boundary + "--\r\n"));
}

// A refused upload keeps edit mode and the picture; a cancel forgets it.
TEST_F(ParentInfoTest, RefusedUploadStaysInEditModeAndCancelForgetsThePicture) {
  Misbehaviour how;
  how.httpStatus = 500;
  how.httpBody = "1";
  server.setMisbehaviour("upload.avatar", how);
  pane->enterEditModel();
  pane->didFinishPickingImage(picture(300, 300), false);
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return barTexts().contains(QStringLiteral("头像上传失败")); }, 10000));
  EXPECT_TRUE(pane->isEditing());
  EXPECT_FALSE(pane->sharkenImage.isNull());
  EXPECT_EQ(posted, QStringList{"RefreshUserInfoView"});
  EXPECT_TRUE(SandboxAccounts::avatar(server, "10001").isEmpty());

  pane->cancelEdit();
  EXPECT_FALSE(pane->isEditing());
  EXPECT_TRUE(pane->sharkenImage.isNull());
  server.clearMisbehaviour();
  pane->enterEditModel();
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return !pane->isEditing(); }, 10000));
  EXPECT_EQ(callsOf("qiv.getMemberBasicInfo"), 1) << "only the first save asked for an upload address";
}

// The family is logged out (as an expired log-in ends a session) while the
// parent's picture is on its way: the upload's answer that comes afterwards
// shows nothing of the family that has gone (no "修改成功", no refresh of the
// account pane).
TEST_F(ParentInfoTest, AnUploadAnsweredAfterALogOutShowsNothing) {
  server.setMisbehaviour("upload.avatar", {.hold = true, .times = 1});
  pane->enterEditModel();
  pane->didFinishPickingImage(picture(300, 300), false);
  pane->changeName();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }, 10000));
  QivConfigUtil::logout();
  server.releaseHeld();
  ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 0 && !ProgressHUD::HUDForView(pane->view()); }, 10000));
  EXPECT_EQ(posted, QStringList());
  EXPECT_EQ(barTexts(), QStringList());
}

// Without a camera "拍照" does nothing.
TEST_F(ParentInfoTest, NoCameraNoPicture) {
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::Source::Camera));
  pane->enterEditModel();
  pane->takePhoto();
  QTest::qWait(50);
  EXPECT_TRUE(pane->sharkenImage.isNull());
}
