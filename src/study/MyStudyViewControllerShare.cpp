// Sharing the family's own study room.
#include "api/ApiBaseHelper.h"
#include "api/SecurityUtil.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"
#include "store/WenloConfig.h"
#include "study/MyStudyViewController.h"
#include "app/AppDelegate.h"
#include "app/HomeViewController.h"

namespace {
// These keys pick the branch in fillShareData, so a key added here needs a branch there; without
// one the share gets nothing but the image.
const QStringList kPlatforms{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "sms", "email"};

// The maker's mobile web site: the host of the API server in use.
QString mobileSite() {
  const QUrl api(ApiBaseHelper::chooseServerURL());
  // Scheme, host and port stay and no slash is left at the end, so the path that shareLinkFor
  // appends has to begin with one.
  return api.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}
}  // namespace

QString MyStudyViewController::shareLinkFor(const QString& uid) {
  return mobileSite() + QStringLiteral("/mobile.php?etr=touch&mod=share_bookstore&uid=%1").arg(SecurityUtil::encryptWithString(uid));
}

QString MyStudyViewController::shareDescriptionFor(qint64 count) {
  return QStringLiteral("我在#Pagoro#里记录了%1本书，你也来比比吧！").arg(count);
}

void MyStudyViewController::shareMyStudyRoom() {
  UserDefaults& d = UserDefaults::standard();
  // Emptied first because iconUrl is put in conditionally: a picture address from an earlier share
  // would otherwise survive and be found by didSelectSnsPlatform.
  shareDict.clear();
  const QString icon = d.stringForKey(QString::fromLatin1(QivConfigUtil::kHeaderMiddleUrl));
  if (d.contains(QString::fromLatin1(QivConfigUtil::kHeaderMiddleUrl)) && !icon.isEmpty())
    shareDict.insert(QStringLiteral("iconUrl"), icon);
  const QString kid = d.stringForKey(QString::fromLatin1(QivConfigUtil::kKidNickname));
  // Without a nickname the title becomes "宝贝的书房".
  shareDict.insert(QStringLiteral("title"), QStringLiteral("%1的书房").arg(kid.isEmpty() ? QStringLiteral("宝贝") : kid));
  shareDict.insert(QStringLiteral("linkUrl"), shareLinkFor(QivConfigUtil::getUserId()));
  // The count is fixed at this moment; books loaded while the panel is open don't change the text.
  shareDict.insert(QStringLiteral("description"), shareDescriptionFor(bookNumber));
  // The parent's picture is fetched now, in the background, so that choosing
  // a platform never waits for it.
  sharePicture_ = QPixmap();
  if (!icon.isEmpty()) {
    // The download may end after this controller is gone, so the callback checks a guarded pointer
    // before it writes.
    QPointer<MyStudyViewController> self(this);
    qDebug("执行图片下载函数");
    ImageLoader::shared()->load(WenloConfig::transformSeverUrlString(icon), this,
                                [self](const QPixmap& image, const QString&) {
                                  // A failed download leaves sharePicture_ null, which sends
                                  // didSelectSnsPlatform to its fallbacks.
                                  if (self && !image.isNull()) self->sharePicture_ = image;
                                });
  }
  HomeViewController* home = AppDelegate::shared()->homeVC;
  // The panel lies over the home view if that is loaded, otherwise over this screen's own view.
  QWidget* over = home && home->isViewLoaded() ? home->view() : view();
  // The panel opens with the app icon because the picture may still be on its way; the content for
  // the chosen platform is filled in later, through this object as delegate.
  sharePanel = ShareClient::presentSnsIconSheetView(over, ShareClient::appKey(),
                                                    shareDict.value(QStringLiteral("description")).toString(),
                                                    UIImage::named(QStringLiteral("shareAppIcon")), kPlatforms, this);
}

void MyStudyViewController::fillShareData(const QString& platform, const QVariantMap& dict, const QPixmap& picture,
                                          ShareData& data) {
  const QString title = dict.value(QStringLiteral("title")).toString();
  const QString link = dict.value(QStringLiteral("linkUrl")).toString();
  const QString description = dict.value(QStringLiteral("description")).toString();
  // The app icon stands in for a missing picture; the sms and email branches take the image out
  // again.
  data.image = picture.isNull() ? UIImage::named(QStringLiteral("shareAppIcon")) : picture;
  // These platforms get title and link as separate fields, and data.text stays as the caller
  // passed it.
  if (platform == QLatin1String("qq") || platform == QLatin1String("qzone") || platform == QLatin1String("wxsession")) {
    data.title = title;
    data.url = link;
  } else if (platform == QLatin1String("wxtimeline")) {
    // With 12 books and the title "小明的书房" this gives "我在#Pagoro#里记录了12本书，你也来比比吧！《小明的书房》". Both
    // values go in with one arg call, so a "%1" inside a nickname is not replaced.
    data.title = QStringLiteral("%1《%2》").arg(description, title);
    data.url = link;
  } else if (platform == QLatin1String("tencent")) {
    // data.url is not set here, so the link has to travel at the end of the text.
    data.text = description + link;
    data.title = title;
  } else if (platform == QLatin1String("sina")) {
    data.text = description + link;
  } else if (platform == QLatin1String("sms")) {
    data.image = QPixmap();
    data.text = description + link;
  } else if (platform == QLatin1String("email")) {
    data.image = QPixmap();
    data.text = description + link;
    data.title = title;
  }
}

void MyStudyViewController::didSelectSnsPlatform(const QString& platform, ShareData& data) {
  QPixmap picture = sharePicture_;
  // The download may be unfinished or have failed. The memory cache is then asked under the same
  // transformed address that shareMyStudyRoom loaded; if that gives nothing either, fillShareData
  // takes the app icon.
  if (picture.isNull() && shareDict.contains(QStringLiteral("iconUrl")))
    picture = ImageLoader::shared()->memoryImage(
        WenloConfig::transformSeverUrlString(shareDict.value(QStringLiteral("iconUrl")).toString()));
  fillShareData(platform, shareDict, picture, data);
  // This counts the choice of a platform, not a completed share.
  Analytics::event(QStringLiteral("bookroom_share"), platform);
}

void MyStudyViewController::didCloseSharePanel() { sharePanel = nullptr; }
