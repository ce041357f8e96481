/*
 * Moves the item fields that the record kinds share between records and archives. encodeWithCoder
 * writes a map tagged with the kind; initWithCoder reads that tag and hands the map to the
 * matching class, and Chapter and PurchaseGoods come back to decodeItemFields for the shared part.
 * The key names of encoder and decoder must stay the same, since a key the reader does not find
 * gives an empty or zero field without any error.
 */
#include "model/Audio.h"

#include <QHash>

#include "model/Chapter.h"
#include "model/PurchaseGoods.h"
#include "model/ServerValue.h"
#include "model/Song.h"

const QString Audio::kKindKey = QStringLiteral("$class");

bool Audio::isEqual(const Audio& other) const {
  // The null test comes first because Qt compares two null strings as equal, which would make
  // records without an id match. Such a record does not even equal itself.
  if (songId.isNull() || other.songId.isNull()) return false;
  return songId == other.songId;
}

// Built from the id alone, as isEqual is, so equal records share a hash. Changing songId while a
// record is a key in a hash container would make it impossible to find.
size_t Audio::hash() const { return qHash(songId); }

// PurchaseGoods::copy relies on this list, so a field not named here, such as writer, lyrics or
// downUrl, has its default in the copy.
void Audio::copyItemFieldsTo(Audio& to) const {
  to.sid = sid;
  to.songId = songId;
  to.name = name;
  to.faceUrl = faceUrl;
  to.url = url;
  to.htmlUrl = htmlUrl;
  to.playingCount = playingCount;
  to.author = author;
  to.authorId = authorId;
  to.downloadProgress = downloadProgress;
  to.downState = downState;
  to.isChapter = isChapter;
  to.filesize = filesize;
  to.filesizeLabel = filesizeLabel;
  to.time = time;
  to.isDisallowDownload = isDisallowDownload;
  to.hasLyrics = hasLyrics;
  to.isOriginal = isOriginal;
  to.isMultichapter = isMultichapter;
  to.md5hash = md5hash;
}

namespace {
void putText(QVariantMap& m, const char* key, const QString& value) {
  // An absent text is not written, so that it reads back absent.
  if (!value.isNull()) m.insert(QLatin1String(key), value);
}
}  // namespace

QVariantMap Audio::encodeWithCoder() const {
  QVariantMap m;
  // kind() is virtual, so a subclass that extends this map gets its own tag.
  m.insert(kKindKey, kind());
  putText(m, "songId", songId);
  m.insert(QStringLiteral("sid"), sid);
  putText(m, "name", name);
  putText(m, "author", author);
  putText(m, "faceUrl", faceUrl);
  putText(m, "url", url);
  m.insert(QStringLiteral("downState"), downState);
  m.insert(QStringLiteral("downloadProgress"), downloadProgress);
  m.insert(QStringLiteral("hasLyrics"), hasLyrics);
  putText(m, "writer", writer);
  m.insert(QStringLiteral("filesize"), filesize);
  putText(m, "filesizeLabel", filesizeLabel);
  m.insert(QStringLiteral("isOriginal"), isOriginal);
  m.insert(QStringLiteral("isDisallowDownload"), isDisallowDownload);
  putText(m, "md5hash", md5hash);
  m.insert(QStringLiteral("isChapter"), isChapter);
  m.insert(QStringLiteral("isMultichapter"), isMultichapter);
  return m;
}

void Audio::decodeItemFields(const QVariantMap& a) {
  songId = ServerValue::text(a.value(QStringLiteral("songId")));
  sid = ServerValue::integerValue(a.value(QStringLiteral("sid")));
  name = ServerValue::text(a.value(QStringLiteral("name")));
  author = ServerValue::text(a.value(QStringLiteral("author")));
  faceUrl = ServerValue::text(a.value(QStringLiteral("faceUrl")));
  url = ServerValue::text(a.value(QStringLiteral("url")));
  const qint64 state = ServerValue::integerValue(a.value(QStringLiteral("downState")));
  // downState is unsigned; without this check an archived -1 would become a huge value with all
  // bits set.
  downState = state < 0 ? 0 : quint64(state);
  downloadProgress = static_cast<float>(ServerValue::floatValue(a.value(QStringLiteral("downloadProgress"))));
  hasLyrics = ServerValue::truthValue(a.value(QStringLiteral("hasLyrics")));
  writer = ServerValue::text(a.value(QStringLiteral("writer")));
  filesize = ServerValue::integerValue(a.value(QStringLiteral("filesize")));
  filesizeLabel = ServerValue::text(a.value(QStringLiteral("filesizeLabel")));
  isOriginal = ServerValue::truthValue(a.value(QStringLiteral("isOriginal")));
  isDisallowDownload = ServerValue::truthValue(a.value(QStringLiteral("isDisallowDownload")));
  md5hash = ServerValue::text(a.value(QStringLiteral("md5hash")));
  isChapter = ServerValue::truthValue(a.value(QStringLiteral("isChapter")));
  isMultichapter = ServerValue::truthValue(a.value(QStringLiteral("isMultichapter")));
}

std::shared_ptr<Audio> Audio::initWithCoder(const QVariant& archive) {
  // A value that is not a map gives an empty one, so the kind is empty too and the result is
  // nullptr.
  const QVariantMap m = ServerValue::map(archive);
  const QString k = m.value(kKindKey).toString();
  if (k == QLatin1String("Song")) return Song::initWithCoder(m);
  if (k == QLatin1String("Chapter")) return Chapter::initWithCoder(m);
  if (k == QLatin1String("PurchaseGoods")) return PurchaseGoods::initWithCoder(m);
  return nullptr;
}

QVariantList Audio::encodeList(const QList<std::shared_ptr<Audio>>& records) {
  QVariantList list;
  list.reserve(records.size());
  for (const auto& r : records) {
    // Null entries are skipped, so positions in the archive can differ from those in the list.
    if (r) list.append(r->encodeWithCoder());
  }
  return list;
}

QList<std::shared_ptr<Audio>> Audio::decodeList(const QVariant& archive) {
  QList<std::shared_ptr<Audio>> out;
  if (archive.typeId() != QMetaType::QVariantList) return out;
  const QVariantList list = archive.toList();
  for (const QVariant& v : list) {
    if (auto r = initWithCoder(v)) out.append(r);
  }
  return out;
}
