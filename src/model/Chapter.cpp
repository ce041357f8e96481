/*
 * Creates chapter records from a story record, from another chapter or from an archive. Conversion
 * and copying list their fields by hand, so a new field has to be added to each list that should
 * carry it. The archive path reuses the shared encoder and decoder of Audio and adds the chapter's
 * own keys to the same map.
 */
#include "model/Chapter.h"

#include "model/ServerValue.h"
#include "model/Song.h"

QString Chapter::chapterSongId(const QString& audioId, qint64 chapterId) {
  return audioId + QLatin1Char('_') + QString::number(chapterId);
}

// Takes over the song's text id as it stands instead of building one with chapterSongId, so a
// chapter with an id equals the record it came from. basedSong stays empty.
std::shared_ptr<Chapter> Chapter::convertToChapterFromSong(const std::shared_ptr<const Song>& song) {
  auto c = std::make_shared<Chapter>();
  if (!song) return c;
  c->songId = song->songId;
  c->sid = song->sid;
  c->audioId = song->audioId;
  c->name = song->name;
  c->author = song->author;
  c->faceUrl = song->faceUrl;
  c->url = song->url;
  // Carried so that a download restored from an old saved queue can resume.
  c->downUrl = song->downUrl;
  c->downState = song->downState;
  c->downloadProgress = song->downloadProgress;
  c->audioIndex = song->audioIndex;
  c->time = song->time;
  c->hasLyrics = song->hasLyrics;
  c->writer = song->writer;
  c->lyrics = song->lyrics;
  c->filesize = song->filesize;
  c->filesizeLabel = song->filesizeLabel;
  c->isOriginal = song->isOriginal;
  c->isDisallowDownload = song->isDisallowDownload;
  c->md5hash = song->md5hash;
  return c;
}

// Leaves out the download state, progress and address as well as writer, lyrics and basedSong, so
// the copy has these at their defaults.
std::shared_ptr<Chapter> Chapter::copyChapter() const {
  auto c = std::make_shared<Chapter>();
  c->sid = sid;
  c->audioIndex = audioIndex;
  c->audioId = audioId;
  c->songId = songId;
  c->name = name;
  c->faceUrl = faceUrl;
  c->url = url;
  c->htmlUrl = htmlUrl;
  c->playingCount = playingCount;
  c->author = author;
  c->authorId = authorId;
  c->filesize = filesize;
  c->filesizeLabel = filesizeLabel;
  c->time = time;
  c->isDisallowDownload = isDisallowDownload;
  c->hasLyrics = hasLyrics;
  c->isOriginal = isOriginal;
  c->isMultichapter = isMultichapter;
  c->md5hash = md5hash;
  return c;
}

std::shared_ptr<Audio> Chapter::copy() const { return copyChapter(); }

QVariantMap Chapter::encodeWithCoder() const {
  QVariantMap m = Audio::encodeWithCoder();
  if (!audioId.isNull()) m.insert(QStringLiteral("audioId"), audioId);
  m.insert(QStringLiteral("audioIndex"), audioIndex);
  if (!time.isNull()) m.insert(QStringLiteral("time"), time);
  if (!downUrl.isNull()) m.insert(QStringLiteral("downUrl"), downUrl);
  return m;
}

// basedSong is not archived, so it is empty after reading until a caller links the story again.
std::shared_ptr<Chapter> Chapter::initWithCoder(const QVariantMap& a) {
  auto c = std::make_shared<Chapter>();
  c->decodeItemFields(a);
  c->audioId = ServerValue::text(a.value(QStringLiteral("audioId")));
  c->audioIndex = ServerValue::integerValue(a.value(QStringLiteral("audioIndex")));
  c->time = ServerValue::text(a.value(QStringLiteral("time")));
  c->downUrl = ServerValue::text(a.value(QStringLiteral("downUrl")));
  return c;
}
