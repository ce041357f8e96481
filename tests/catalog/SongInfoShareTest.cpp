// The share content of the story detail popup and the share panel.
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "SongInfoFixture.h"
#include "TestPictures.h"
#include "Utils/BCDEncoding.h"
#include "platform/UserDefaults.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Toast.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

namespace {

// Catches the addresses the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices calls this by name, so it must stay a slot and the class needs Q_OBJECT and
  // the moc include at the end.
  void open(const QUrl& url) { urls << url; }
};

// Reverses hexStringFromData: the digits become bytes again, and the bytes are read as UTF-8, so
// E9B8AD gives 鸭.
QString unhex(const QString& hex) { return QString::fromUtf8(QByteArray::fromHex(hex.toLatin1())); }

}  // namespace

TEST(BCDEncodingTest, HexOfUtf8BytesAndCompactJson) {
  // A null and an empty string both give no digits at all.
  EXPECT_EQ(BCDEncoding::hexStringFromData(QString()), QString());
  EXPECT_EQ(BCDEncoding::hexStringFromData(""), QString());
  // One byte becomes two upper-case digits: A is 41, the slash 2F, z 7A.
  EXPECT_EQ(BCDEncoding::hexStringFromData("A/z"), "412F7A");
  EXPECT_EQ(BCDEncoding::hexStringFromData(QStringLiteral("鸭")), "E9B8AD");
  // Members keep their order. Quote, backslash and control characters are escaped, while slashes
  // and non-ASCII letters stay as they are.
  EXPECT_EQ(BCDEncoding::compactJsonObject({{"a", "http://x/1.mp3"}, {"b", QStringLiteral("鸭\"\\\n\x01")}}),
            QStringLiteral("{\"a\":\"http://x/1.mp3\",\"b\":\"鸭\\\"\\\\\\n\\u0001\"}"));
}

// The music link carries the absolute play address as hex of a two-member
// JSON object; a book's link carries its first chapter's address.
TEST_F(SongInfoTest, MusicLinkOfABookUsesItsFirstChapter) {
  // The base ends with a slash and the stored path begins with one; the joined address expected
  // below has just one between them.
  UserDefaults::standard().setString("http://files.example/", QivConfigUtil::kServerFile);
  SongPtr b = book(400, 2);
  const QString link = SongInfoViewController::musicLinkForSong(b);
  const QString prefix = b->htmlUrl + "#wechat_music_url=";
  ASSERT_TRUE(link.startsWith(prefix)) << link.toStdString();
  const QString hex = link.mid(prefix.size());
  EXPECT_EQ(hex, hex.toUpper());
  const QString json = unhex(hex);
  // Checked on the raw text, because the JSON parser below would turn an escaped slash back into a
  // plain one and hide the difference.
  EXPECT_FALSE(json.contains("\\/")) << json.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
  EXPECT_EQ(o.size(), 2);
  // The first chapter's id is 400 * 100 + 1, hence 400_40001.mp3 and not the book's own 400_1.mp3.
  EXPECT_EQ(o.value("song_WapLiveURL").toString(), "http://files.example/files/audio/400_40001.mp3");
  EXPECT_EQ(o.value("song_WifiURL").toString(), o.value("song_WapLiveURL").toString());

  SongPtr single = book(401, 0);
  single->isMultichapter = false;
  single->url = "http://127.0.0.1:9/files/audio/401.mp3";
  // An address that is already absolute goes in unchanged, without the file server's base. Neither
  // the page address nor the hex contains an equals sign, so section() returns the whole payload.
  EXPECT_TRUE(unhex(SongInfoViewController::musicLinkForSong(single).section('=', 1)).contains(single->url));
  single->url.clear();
  EXPECT_TRUE(SongInfoViewController::musicLinkForSong(single).isEmpty());
}

// What each platform gets: picture (the cached cover, else the app's icon),
// title, text and links; without a play address WeChat gets no music link.
TEST_F(SongInfoTest, ShareDataPerPlatform) {
  // Off Wi-Fi no request replaces the record, so the story built here is the one shared.
  setNetwork(Reachability::Status::ReachableViaWWAN);
  SongPtr story = book(402, 0);
  story->isMultichapter = false;
  story->url.clear();
  story->faceUrl = "http://127.0.0.1:9/covers/402.png";
  auto* popup = present(new SongInfoViewController(story, -4));
  // didSelectSnsPlatform changes the ShareData it is given, so the text is filled in first and
  // each call starts from a fresh object.
  auto dataFor = [&](const QString& platform) {
    ShareData d;
    d.text = SongInfoViewController::shareTextFor(story->name);
    popup->didSelectSnsPlatform(platform, d);
    return d;
  };
  const QImage appIcon = UIImage::named("shareAppIcon").toImage();
  ShareData session = dataFor("wxsession");
  EXPECT_EQ(session.title, "B402");
  EXPECT_FALSE(session.urlResource.isSet());
  // The cover is not in the cache yet. This has to be checked before storeImageData below, after
  // which the cover takes the icon's place.
  EXPECT_EQ(session.image.toImage(), appIcon);
  ShareData timeline = dataFor("wxtimeline");
  EXPECT_FALSE(timeline.urlResource.isSet());
  // Without a play address the timeline falls back to the plain story page, in a resource of its
  // own.
  EXPECT_EQ(timeline.wxTimelineUrlResource.resourceType, 0);
  EXPECT_EQ(timeline.wxTimelineUrlResource.url, story->htmlUrl);
  ShareData qq = dataFor("qq");
  EXPECT_EQ(qq.url, story->htmlUrl);
  EXPECT_EQ(qq.text, QStringLiteral("我正在用#BrevinWenloHD#给孩子听《B402》,你也可以试试!"));
  ShareData sina = dataFor("sina");
  EXPECT_TRUE(sina.title.isEmpty());
  // Sina gets neither title nor separate link here: the page address is appended straight to the
  // text.
  EXPECT_EQ(sina.text, QStringLiteral("我正在用#BrevinWenloHD#给孩子听《B402》,你也可以试试!") + story->htmlUrl);
  ShareData mail = dataFor("email");
  EXPECT_TRUE(mail.image.isNull());
  EXPECT_EQ(mail.title, "B402");
  // Each choice adds one label in call order, so this stands before the next dataFor call, which
  // would add a sixth.
  EXPECT_EQ(analyticsLabels("audio_share"), (QStringList{"wxsession", "wxtimeline", "qq", "sina", "email"}));

  // A cover in the disk cache is the picture; a story without a name is "BrevinHD".
  const QByteArray png = TestPictures::png(Qt::red, QSize(40, 40));
  ASSERT_TRUE(ImageLoader::shared()->storeImageData(story->faceUrl, png));
  // The share is built from the popup's currentSong, so the address and the empty name are set
  // there.
  popup->currentSong->url = "http://127.0.0.1:9/files/audio/402.mp3";
  popup->currentSong->name.clear();
  ShareData withCover = dataFor("wxsession");
  EXPECT_EQ(withCover.image.toImage().pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(withCover.title, "BrevinHD");
  // With a play address the session share carries the music link, and its resource type is 3.
  EXPECT_EQ(withCover.urlResource.resourceType, 3);
  EXPECT_TRUE(withCover.urlResource.url.startsWith(story->htmlUrl + "#wechat_music_url="));
}

// The panel: seven platforms; while it is up a tap outside the box keeps the
// popup; e-mail opens a mail, WeChat (not on this machine) copies the share.
TEST_F(SongInfoTest, SharePanelSendsAndKeepsThePopupWhileUp) {
  // The share button exists only with this switch on, so it is set before the popup opens.
  QivConfigUtil::setSettingMoreSwitch(true);
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("mailto", &catcher, "open");
  auto* popup = openById(QStringLiteral("1001"));
  popup->shareButton->sendActionsForEvent();
  ASSERT_NE(popup->sharePanel, nullptr);
  EXPECT_TRUE(popup->isShareViewPresent);
  EXPECT_EQ(popup->sharePanel->platforms(),
            (QStringList{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"}));
  // The same point dismisses the popup at the end of the test, so here it is the open panel that
  // holds it back.
  popup->touchesBegan(QPoint(20, 20));
  EXPECT_EQ(root->presentedViewController(), popup);

  popup->sharePanel->buttonForPlatform("email")->sendActionsForEvent();
  EXPECT_FALSE(popup->isShareViewPresent);
  ASSERT_EQ(catcher.urls.size(), 1);
  // Subject and body are percent-encoded in the address; decoding the whole of it lets the Chinese
  // text be compared directly.
  const QString mail = QUrl::fromPercentEncoding(catcher.urls.first().toEncoded());
  EXPECT_TRUE(mail.startsWith(QStringLiteral("mailto:?subject=丑小鸭&body="))) << mail.toStdString();
  EXPECT_TRUE(mail.contains(QStringLiteral("给孩子听《丑小鸭》"))) << mail.toStdString();
  EXPECT_TRUE(mail.contains(popup->currentSong->htmlUrl));

  // Choosing a platform closed the panel, so it is opened again and sharePanel is read afresh from
  // the popup.
  popup->shareButton->sendActionsForEvent();
  popup->sharePanel->buttonForPlatform("wxsession")->sendActionsForEvent();
  const QString copied = QGuiApplication::clipboard()->text();
  // The copied share begins with the title on a line of its own, then the share text; the music
  // link is in it because the server's story has a play address.
  EXPECT_TRUE(copied.startsWith(QStringLiteral("丑小鸭\n我正在用"))) << copied.toStdString();
  EXPECT_TRUE(copied.contains("#wechat_music_url="));
  EXPECT_EQ(Toast::currentText(popup->view()), QStringLiteral("这里没有安装微信，分享内容已复制，可以粘贴给朋友"));
  // The handler is registered for the whole process, so it is removed before catcher goes out of
  // scope.
  QDesktopServices::unsetUrlHandler("mailto");

  // Closed: an outside tap dismisses again.
  popup->touchesBegan(QPoint(20, 20));
  // The dismissal need not be finished when touchesBegan returns, hence the wait.
  EXPECT_TRUE(waitUntil([&] { return root->presentedViewController() == nullptr; }, 5000));
}

#include "SongInfoShareTest.moc"
