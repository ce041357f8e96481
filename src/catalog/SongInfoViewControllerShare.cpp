// What a share of the story detail popup carries.
#include "Utils/BCDEncoding.h"
#include "catalog/SongInfoViewController.h"
#include "download/QivSongUtil.h"
#include "platform/services/Analytics.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/UIImage.h"
#include "store/WenloConfig.h"

namespace {
// didSelectSnsPlatform() compares against these same spellings, so a code added here without a
// branch there is given only the picture.
const QStringList kPlatforms{"qq", "qzone", "wxtimeline", "wxsession", "tencent", "sina", "email"};
}  // namespace

QString SongInfoViewController::shareTextFor(const QString& name) {
  return QStringLiteral("我正在用#BrevinWenloHD#给孩子听《%1》,你也可以试试!").arg(name);
}

// The page address follows the text with no space between; an empty page leaves just the text.
QString SongInfoViewController::shareTextWithPageFor(const QString& name, const QString& page) {
  return shareTextFor(name) + page;
}

// Puts the playable address into the fragment of the story's page address, as JSON written in hex.
// An empty result means there is nothing to play. A book of several chapters is represented by its
// first chapter, and gives no link when that chapter is absent or null.
QString SongInfoViewController::musicLinkForSong(const SongPtr& song) {
  if (!song) return {};
  QString play = song->url;
  if (QivSongUtil::isSongMultichapter(song))
    play = song->chapterSongs.isEmpty() || !song->chapterSongs.first() ? QString() : song->chapterSongs.first()->url;
  if (play.isEmpty()) return {};
  const QString absolute = WenloConfig::transformSeverUrlString(play);
  const QString json = BCDEncoding::compactJsonObject({{QStringLiteral("song_WapLiveURL"), absolute},
                                                       {QStringLiteral("song_WifiURL"), absolute}});
  // Both values go into one arg() call, which fills the markers in a single pass: a percent
  // sequence inside htmlUrl, such as %20, is then not taken for a marker.
  return QStringLiteral("%1#wechat_music_url=%2").arg(song->htmlUrl, BCDEncoding::hexStringFromData(json));
}

void SongInfoViewController::shareSong() {
  if (!isViewLoaded()) return;
  sharePanel = ShareClient::presentSnsIconSheetView(view(), ShareClient::appKey(), shareTextFor(currentSong->name),
                                                    UIImage::named(QStringLiteral("shareAppIcon")), kPlatforms, this);
  isShareViewPresent = sharePanel != nullptr;
}

// Fills data in place for the chosen platform; a field that the branch does not set keeps what the
// caller put there.
void SongInfoViewController::didSelectSnsPlatform(const QString& platform, ShareData& data) {
  QPixmap picture;
  const QString cached = ImageLoader::shared()->cachedFilePath(currentSong->faceUrl);
  if (!cached.isEmpty()) picture.load(cached);
  // Catches both a picture that is not cached and a cached file that fails to load.
  if (picture.isNull()) picture = UIImage::named(QStringLiteral("shareAppIcon"));
  const QString title = currentSong->name.isEmpty() ? QStringLiteral("BrevinHD") : currentSong->name;
  const QString page = currentSong->htmlUrl;
  ShareUrlResource music;
  const QString link = musicLinkForSong(currentSong);
  if (!link.isEmpty()) music = ShareUrlResource{3, link};

  data.image = picture;
  if (platform == QLatin1String("qzone") || platform == QLatin1String("qq")) {
    data.title = title;
    data.url = page;
  } else if (platform == QLatin1String("wxtimeline")) {
    data.title = title;
    data.urlResource = music;
    data.wxTimelineUrlResource = ShareUrlResource{0, page};
  } else if (platform == QLatin1String("wxsession")) {
    data.title = title;
    data.urlResource = music;
  } else if (platform == QLatin1String("tencent")) {
    data.text = shareTextWithPageFor(currentSong->name, page);
    data.title = title;
  } else if (platform == QLatin1String("sina")) {
    data.text = shareTextWithPageFor(currentSong->name, page);
  } else if (platform == QLatin1String("email")) {
    // Takes back the picture set above for the other platforms: mail carries a title and text
    // only.
    data.image = QPixmap();
    data.text = shareTextWithPageFor(currentSong->name, page);
    data.title = title;
  }
  Analytics::event(QStringLiteral("audio_share"), platform);
}

void SongInfoViewController::didCloseSharePanel() {
  isShareViewPresent = false;
  sharePanel = nullptr;
}
