// Lyrics and story texts: the saved copies, the text shown over the panel,
// and the answers of the engine's calls (the story by id, the story text).
#include "player/SongViewController.h"

#include <QDir>
#include <QFile>

#include "api/ApiBaseHelper.h"
#include "api/ApiWenloGetAudioInfoHelper.h"
#include "api/ApiWenloGetAudioTextContentHelper.h"
#include "app/AppDelegate.h"
#include "model/Song.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UIImage.h"
#include "player/SongPlayPanelView.h"
#include "store/QivConfigUtil.h"
#include "store/QivFileUtil.h"

// --- story texts ------------------------------------------------------------------------------

QString SongViewController::getDocumentDirectory() { return QivFileUtil::documentDirectory(); }

// Keeps a text under fileId, the same id prepareLyrics later looks up as songId. An empty text is
// never written, so an earlier copy stays as it was. A failed write is only logged, and the text
// already handed to the view is not affected.
void SongViewController::saveLyrics(const QString& text, const QString& fileId) {
  const QString folder = QivFileUtil::lyricsDirectory();
  Paths::makePrivateFolder(folder);
  if (text.isEmpty()) return;
  QString why;
  if (!AtomicFile::write(QivFileUtil::lyricPathWithName(fileId), text.toUtf8(), &why))
    qCWarning(lcPlayer) << "Can not save Lyrics." << why;
}

// Gives an empty string for a missing, an unreadable and an empty file alike; prepareLyrics takes
// each of them as "no saved copy" and goes on to the network. Only a file that exists but can not
// be opened is worth a warning, since a missing one is the normal case.
QString SongViewController::readObjectsFromFileNamed(const QString& name) {
  QFile f(QivFileUtil::lyricPathWithName(name));
  if (!f.open(QIODevice::ReadOnly)) {
    if (f.exists()) qCWarning(lcPlayer) << "Can not load Lyrics." << f.errorString();
    return {};
  }
  return QString::fromUtf8(f.readAll());
}

// Looks for the text in the cheapest place first: on the item, then in the saved copy, then by a
// request whose answer comes later in requestDidReceiveResponse. An item with neither a text nor
// hasLyrics set emits nothing here.
void SongViewController::prepareLyrics(bool withFirstShowHint) {
  if (!currentSong) return;
  UserDefaults& defaults = UserDefaults::standard();
  if (withFirstShowHint && currentSong->hasLyrics && !defaults.boolForKey("songHasLyric_read")) {
    QWidget* root = rootView();
    if (root && root != view() && !lyricFirstShow) {
      ImageView* hint = new ImageView(QRectF(0, 0, 1024, 768), root);
      hint->setImage(UIImage::named("lyricFirstShow"));
      hint->setObjectName("lyricFirstShow");
      hint->setContentMode(ImageView::ContentMode::Tile);
      hint->setUserInteractionEnabled(true);
      auto* tap = new TapGestureRecognizer(
          [this](TapGestureRecognizer* r) { showLyric(r->locationInView()); }, hint);
      tap->attachTo(hint);
      // Escape takes the hint away as a tap beside its corner does.
      EscapeKey::setAction(hint, [this] { showLyric(QPointF(-1, -1)); });
      hint->show();
      hint->raise();
      lyricFirstShow = hint;
    }
    defaults.setBool(true, "songHasLyric_read");
    defaults.synchronize();
  }
  if (songPlayPanelView && songPlayPanelView->lyric) songPlayPanelView->lyric->setHidden(!currentSong->hasLyrics);
  // Tests the text itself and not hasLyrics, so a text put on the item by an earlier read or
  // answer is used again without touching the disk or the network.
  if (!currentSong->lyrics.isEmpty()) {
    emit lyricsTextReady(currentSong, currentSong->lyrics);
  } else if (currentSong->hasLyrics) {
    const QString cached = readObjectsFromFileNamed(currentSong->songId);
    if (!cached.isEmpty()) {
      currentSong->lyrics = cached;
      emit lyricsTextReady(currentSong, cached);
    } else if (QivConfigUtil::HasReachable()) {
      loadAudioTextContent();
    } else {
      // Offline: the text cannot come now, and the lines of the item shown
      // before must not stand in for it.
      emit lyricsFailed();
    }
  }
}

// Positions count from the hint's top left corner. On the 1024 by 768 hint a tap at (100, 700) is
// in the corner, one at (180, 700) is not, and the (-1, -1) sent for Escape fails the first test,
// so it only closes the hint.
void SongViewController::showLyric(const QPointF& position) {
  if (!lyricFirstShow) return;
  // Any tap takes the hint away (it covers the whole screen); the one on the
  // corner it points at also slides the now-playing view out.
  const bool corner = position.x() >= 0 && position.x() < 180 && position.y() > 598;
  lyricFirstShow->hide();
  // The call comes from the hint's own tap or key handler, so the widget must outlive this method;
  // deleting it at once would destroy it under the running handler. Clearing the pointer makes a
  // second tap return at the guard above.
  lyricFirstShow->deleteLater();
  lyricFirstShow = nullptr;
  if (corner && AppDelegate::shared()->isShowPlayView) toShowPlayView();
}

void SongViewController::loadAudioTextContent() {
  if (!currentSong) return;
  emit lyricsLoading();
  ApiWenloGetAudioTextContentHelper request(ApiBaseHelper::kRequestType);
  // A chapter is named by two ids, its story's and its own, a story by one. The answer's handler
  // rebuilds the item's id from just these parameters, so both places must change together.
  if (auto chapter = std::dynamic_pointer_cast<Chapter>(currentSong)) {
    request.addParam(chapter->audioId, QStringLiteral("audio_id"));
    request.addParam(QString::number(chapter->sid), QStringLiteral("chapter_id"));
  } else {
    request.addParam(QString::number(currentSong->sid), QStringLiteral("audio_id"));
  }
  request.sendRequestWithXMLDelegate(this);
}

namespace {
// The parameters a request was sent with, read back from the call itself.
QVariantMap requestParameters(const XmlRpcRequest& request) {
  // The first parameter is Base64 over a JSON text, and undoing both gives the map back. A call
  // without parameters gives an empty map.
  if (request.parameters().isEmpty()) return {};
  const QByteArray json = QByteArray::fromBase64(request.parameters().first().toString().toLatin1());
  return ApiBaseHelper::parseJsonText(QString::fromUtf8(json)).toMap();
}
QString paramText(const QVariant& v) {
  // A JSON number may be held as a double; going through qint64 writes 15.0 as "15", in plain
  // digits that can be compared with an id.
  if (v.typeId() == QMetaType::Double) return QString::number(qint64(v.toDouble()));
  return v.toString();
}
}  // namespace

// Answers of both calls arrive here and are told apart by the method name.
void SongViewController::requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) {
  if (response.isFault()) return;
  if (request.method() == ApiWenloGetAudioInfoHelper::methodName()) {
    ApiWenloGetAudioInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0) return;
    const QVariantMap result = answer.resultMap();
    const QVariant audio = result.value(QStringLiteral("audio"));
    // An "audio" value that is not an object turns into an empty map and is dropped here too,
    // before the queue is touched.
    if (!audio.isValid() || audio.isNull() || audio.toMap().isEmpty()) return;
    SongPtr story = Song::buildSongObjectForDict(audio, result.value(QStringLiteral("audio_domain")).toString());
    if (!story) return;
    // A multi-chapter story comes with its chapters, so that the queue goes
    // on from chapter to chapter and next and previous have somewhere to go.
    QList<AudioPtr> list{story};
    for (const ChapterPtr& chapter : story->chapterSongs) list << chapter;
    loadSceneAllSongs(list, story, -4);
    emit nowPlayingItemChanged(currentSong);
    if (!AppDelegate::shared()->isShowPlayView) toShowPlayView();
    return;
  }
  if (request.method() == ApiWenloGetAudioTextContentHelper::methodName()) {
    ApiWenloGetAudioTextContentHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    if (answer.checkHttpResponse() != 0) return;
    const QVariant content = answer.resultMap().value(QStringLiteral("audio_content"));
    if (!content.isValid() || content.isNull()) {
      Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("empty"));
      return;
    }
    const QString text = content.toString();
    // Another item may have become current while the call was under way, so the id is taken from
    // the request and not from currentSong. Story 12 gives "12", its chapter 345 gives "12_345".
    const QVariantMap params = requestParameters(request);
    QString itemId = paramText(params.value(QStringLiteral("audio_id")));
    if (params.contains(QStringLiteral("chapter_id")))
      itemId = QStringLiteral("%1_%2").arg(itemId, paramText(params.value(QStringLiteral("chapter_id"))));
    if (currentSong && itemId == currentSong->songId) {
      if (currentSong->lyrics.isEmpty()) currentSong->lyrics = text;
      emit lyricsTextReady(currentSong, text);
    }
    // Saved even when the item is no longer current, so that prepareLyrics finds the text on disk
    // when the item comes back.
    saveLyrics(text, itemId);
    Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("success"));
  }
}

void SongViewController::requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) {
  // isInDownloadedFolders is false for a null item, so the indicator also stops when nothing is
  // current.
  if (!isInDownloadedFolders(currentSong) && activty) activty->stopAnimating();
  if (request.method() == ApiWenloGetAudioTextContentHelper::methodName()) {
    if (currentSong && currentSong->lyrics.isEmpty()) emit lyricsFailed();
    Analytics::event(QStringLiteral("load_lyric"), QStringLiteral("failed"));
  }
  ApiBaseHelper::reportRequestFailure(error);
}
