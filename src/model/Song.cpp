/*
 * Turns the server's story and chapter records into shared Song and Chapter objects, refreshes a
 * story in place, copies it, and converts it to and from an archive map. Building and refreshing
 * both go through readServerFields, whose update flag decides what a refresh keeps or adds. The
 * story's own fields are read before its chapters, because each chapter borrows the story's id and
 * cover. The archive side is a pair: encodeWithCoder and initWithCoder must agree on every key.
 */
#include "model/Song.h"

#include "Utils/PinyinHelper.h"
#include "model/Chapter.h"
#include "model/ServerValue.h"

namespace {
// A missing key gives an invalid QVariant, which ServerValue::isNull tells apart from a present
// JSON null; the handling of "id" below relies on that difference.
QVariant at(const QVariantMap& d, const char* key) { return d.value(QLatin1String(key)); }
QString textAt(const QVariantMap& d, const char* key) { return ServerValue::text(at(d, key)); }

// An address of a chapter: the answer's audio domain immediately followed by
// the entry's value. A missing value stays missing rather than becoming the
// bare domain.
QString domainJoined(const QString& audioDomain, const QVariant& value) {
  const QString v = ServerValue::text(value);
  // No separator is added when joining: "host" and "/a.mp3" give "host/a.mp3". Without a domain
  // the value is returned as it came.
  if (v.isNull() || audioDomain.isEmpty()) return v;
  return audioDomain + v;
}
}  // namespace

std::shared_ptr<Song> Song::buildSongObjectForDict(const QVariant& dict, const QString& audioDomain) {
  auto song = std::make_shared<Song>();
  const QVariantMap d = ServerValue::map(dict);
  // Only an explicit null stops here. A record without "id", or a value that is no object, is
  // still read and ends with sid 0 and an absent songId, so callers get a record in either case.
  if (ServerValue::isNull(at(d, "id"))) {
    song->sid = -1;
    return song;
  }
  // The shared_ptr already owns the record at this point, which lets weak_from_this in the reader
  // find it and link the chapters back.
  song->readServerFields(d, audioDomain, false);
  return song;
}

std::shared_ptr<Song> Song::initWithDictionary(const QVariant& dict, const QString& audioDomain) {
  return buildSongObjectForDict(dict, audioDomain);
}

void Song::updateSongWithDictionary(const QVariant& dict, const QString& audioDomain) {
  // An answer without a story object (damaged, or of another shape) must not
  // blank the record that lists, the player and the store share.
  const QVariantMap d = ServerValue::map(dict);
  if (d.isEmpty()) return;
  readServerFields(d, audioDomain, true);
}

// Texts read by textAt and flags are overwritten even when their key is missing, so a partial
// record blanks them. A new field has to be placed with care: outside the update branches it is
// reset by each refresh that does not carry it.
void Song::readServerFields(const QVariantMap& d, const QString& audioDomain, bool update) {
  const QVariant id = at(d, "id");
  // Unlike a build, a refresh with a null id goes on to read the remaining fields.
  if (ServerValue::isNull(id)) {  // reached only when updating
    sid = -1;
    songId = QString();
  } else if (update && !d.contains(QStringLiteral("id"))) {
    // A refresh without an id keeps the record's identity: its text id is
    // how every list and the store find it.
  } else {
    // Both forms come from the same value: "12a" gives sid 12 and songId "12a".
    sid = ServerValue::integerValue(id);
    songId = ServerValue::text(id);
  }
  // A null keeps the old age, while a missing key stores 0.
  ServerValue::readGuardedInteger(d, QStringLiteral("age"), age);
  ageLabel = textAt(d, "age_label");
  name = textAt(d, "name_label");
  faceUrl = textAt(d, "icon_url");
  url = textAt(d, "play_url");
  // An update keeps the download address the record has; a record that has
  // none (opened by its id alone) takes the answer's.
  if (!update || downUrl.isEmpty()) downUrl = textAt(d, "down_url");
  htmlUrl = textAt(d, "demo_url_html");
  taxonomy = textAt(d, "taxonomys");
  chapterNumber = textAt(d, "chapter_count");
  // Derived from the name, so it must follow the assignment of name above.
  nameIndex = PinyinHelper::getPinyinFirstLetter(name);
  diggup_times = ServerValue::integerValue(at(d, "diggup_times"));
  playingCount = textAt(d, "playing_count");
  author = textAt(d, "author_name");
  ServerValue::readGuardedInteger(d, QStringLiteral("author_id"), authorId);
  // Only a refresh strips the breaks: "a<br />b" stays as it is in a built story and becomes "ab"
  // after an update.
  text = update ? ServerValue::breaksRemoved(at(d, "description")) : textAt(d, "description");
  if (update) editorComment = ServerValue::breaksRemoved(at(d, "editor_comment"));
  ServerValue::readGuardedInteger(d, QStringLiteral("filesize"), filesize);
  filesizeLabel = textAt(d, "filesize_label");
  audioId = textAt(d, "audio_id");
  time = textAt(d, "totaltime_label");
  isDisallowDownload = ServerValue::flag(at(d, "downloadable"));
  hasLyrics = ServerValue::flag(at(d, "has_txt_content"));
  isOriginal = ServerValue::flag(at(d, "is_yuanchuang"));
  if (update) {
    writer = textAt(d, "writer_name");
    tags = textAt(d, "tags");
    // The lists keep their earlier contents when the answer has no list under the key, unlike the
    // texts above.
    ServerValue::list(at(d, "related_audio_list"), relatedAudio);
    ServerValue::list(at(d, "relatedclose_audio_list"), relatedCloseAudio);
  }
  isMultichapter = ServerValue::flag(at(d, "is_multichapter"));
  if (isMultichapter) {
    // Chapters take the story's cover, so faceUrl is already set here.
    auto self = std::static_pointer_cast<Song>(weak_from_this().lock());
    // The list is replaced by newly built records, not merged. Chapter pointers held elsewhere
    // keep the old data, and a "chapters" value that is no list leaves the story with none.
    chapterSongs = getChapterSongListWithDic(at(d, "chapters"), self, audioDomain);
    if (!self) {
      // A record not held by a shared_ptr cannot be linked to weakly; give
      // its chapters the cover at least.
      for (const auto& c : chapterSongs) c->faceUrl = faceUrl;
    }
  }
  // Without a checksum the field holds the word "null", not an absent text, so a test for an empty
  // text does not detect that case.
  md5hash = ServerValue::checksumText(at(d, "md5_file"));
}

// Reads only what the entry itself carries. The story link, cover, chapter mark and position are
// set by getChapterSongListWithDic.
std::shared_ptr<Chapter> Song::buildChapterSongObjectForDict(const QVariant& dict, const QString& audioDomain) {
  auto chapter = std::make_shared<Chapter>();
  const QVariantMap d = ServerValue::map(dict);
  chapter->sid = ServerValue::integerValue(at(d, "chapter_id"));
  chapter->audioId = textAt(d, "audio_id");
  // Computed from audioId and sid, so both must be set first, and it must be computed again if
  // either changes.
  chapter->songId = Chapter::chapterSongId(chapter->audioId, chapter->sid);
  chapter->name = textAt(d, "chapter_name_label");
  // Wider than the flag test used for the other switches: 2, "Y" or "true" count as free here,
  // while flag accepts only 1 or "1".
  chapter->isFree = ServerValue::truthValue(at(d, "is_free"));
  chapter->url = domainJoined(audioDomain, at(d, "audio_play_url"));
  chapter->downUrl = domainJoined(audioDomain, at(d, "audio_down_url"));
  chapter->htmlUrl = textAt(d, "audio_demo_url_html");
  chapter->time = textAt(d, "totaltime_label");
  ServerValue::readGuardedInteger(d, QStringLiteral("filesize"), chapter->filesize);
  chapter->filesizeLabel = textAt(d, "filesize_label");
  chapter->hasLyrics = ServerValue::flag(at(d, "has_txt_content"));
  chapter->md5hash = ServerValue::checksumText(at(d, "md5_file"));
  return chapter;
}

QList<std::shared_ptr<Chapter>> Song::getChapterSongListWithDic(const QVariant& chapters,
                                                                const std::shared_ptr<Song>& baseSong,
                                                                const QString& audioDomain) {
  QList<std::shared_ptr<Chapter>> list;
  QVariantList entries;
  if (!ServerValue::list(chapters, entries)) return list;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const QVariantMap entry = ServerValue::map(entries.at(i));
    if (entry.isEmpty()) continue;  // not a chapter object
    auto chapter = buildChapterSongObjectForDict(entry, audioDomain);
    if (baseSong) {
      // An entry without its story id still belongs to this story; without
      // the id its text id would clash with other stories' chapters.
      if (chapter->audioId.isEmpty() && !baseSong->songId.isEmpty()) {
        chapter->audioId = baseSong->songId;
        chapter->songId = Chapter::chapterSongId(chapter->audioId, chapter->sid);
      }
      chapter->basedSong = baseSong;
      chapter->faceUrl = baseSong->faceUrl;
    }
    chapter->isChapter = true;
    // Counts places in the server's list, skipped entries included: if the second of three entries
    // is no object, the chapters get 1 and 3.
    chapter->audioIndex = i + 1;
    list.append(chapter);
  }
  return list;
}

// Fields not assigned here, such as downUrl, editorComment and addtime, stay as a new record has
// them. The chapters are shared, so a change to one shows in both stories, and their basedSong is
// not moved to the copy.
std::shared_ptr<Song> Song::copySong() const {
  auto c = std::make_shared<Song>();
  c->sid = sid;
  c->songId = songId;
  c->name = name;
  c->faceUrl = faceUrl;
  c->url = url;
  c->htmlUrl = htmlUrl;
  c->taxonomy = taxonomy;
  c->chapterNumber = chapterNumber;
  c->nameIndex = nameIndex;
  c->diggup_times = diggup_times;
  c->playingCount = playingCount;
  c->author = author;
  c->authorId = authorId;
  c->text = text;
  c->chapterSongs = chapterSongs;  // a new list of the same chapter records
  c->age = age;
  c->ageLabel = ageLabel;
  c->filesize = filesize;
  c->filesizeLabel = filesizeLabel;
  c->audioId = audioId;
  c->time = time;
  c->isDisallowDownload = isDisallowDownload;
  c->hasLyrics = hasLyrics;
  c->isOriginal = isOriginal;
  c->isMultichapter = isMultichapter;
  c->md5hash = md5hash;
  return c;
}

std::shared_ptr<Audio> Song::copy() const { return copySong(); }

QVariantMap Song::encodeWithCoder() const {
  QVariantMap m = Audio::encodeWithCoder();
  // Leaves an absent text out of the map but keeps an empty one, so the difference survives a
  // round trip: a missing key reads back as absent.
  auto putText = [&m](const char* key, const QString& value) {
    if (!value.isNull()) m.insert(QLatin1String(key), value);
  };
  putText("audioId", audioId);
  putText("htmlUrl", htmlUrl);
  putText("downUrl", downUrl);
  m.insert(QStringLiteral("audioIndex"), audioIndex);
  QVariantList chapters;
  for (const auto& c : chapterSongs) {
    if (c) chapters.append(c->encodeWithCoder());
  }
  m.insert(QStringLiteral("chapterSongs"), chapters);
  putText("chapterNumber", chapterNumber);
  putText("nameIndex", nameIndex);
  m.insert(QStringLiteral("diggupTimes"), diggup_times);
  putText("taxonomy", taxonomy);
  putText("text", text);
  m.insert(QStringLiteral("age"), age);
  putText("ageLabel", ageLabel);
  m.insert(QStringLiteral("addtime"), addtime);
  putText("editorComment", editorComment);
  putText("time", time);
  m.insert(QStringLiteral("isFree"), isFree);
  return m;
}

std::shared_ptr<Song> Song::initWithCoder(const QVariantMap& a) { return initWithCoder(a, 0); }

// The nesting count bounds the recursion through story records: the outer story is level 0, story
// records inside it are read down to level 4, and one found within level 4 is dropped.
std::shared_ptr<Song> Song::initWithCoder(const QVariantMap& a, int nesting) {
  auto s = std::make_shared<Song>();
  s->decodeItemFields(a);
  // A key the archive lacks gives an absent text or 0, so archives with fewer keys still load.
  auto text = [&a](const char* key) { return ServerValue::text(a.value(QLatin1String(key))); };
  auto integer = [&a](const char* key) { return ServerValue::integerValue(a.value(QLatin1String(key))); };
  s->audioId = text("audioId");
  s->htmlUrl = text("htmlUrl");
  s->downUrl = text("downUrl");
  s->audioIndex = integer("audioIndex");
  QVariantList chapters;
  if (ServerValue::list(a.value(QStringLiteral("chapterSongs")), chapters)) {
    for (const QVariant& v : chapters) {
      const QVariantMap m = ServerValue::map(v);
      // The kind stored with each record selects its decoder; a record of another kind is skipped
      // and the rest are still read.
      const QString k = m.value(kKindKey).toString();
      if (k == QLatin1String("Chapter")) {
        s->chapterSongs.append(Chapter::initWithCoder(m));
      } else if (k == QLatin1String("Song") && nesting < kMaxChapterNesting) {
        // Earlier versions kept chapters as story records.
        s->chapterSongs.append(Chapter::convertToChapterFromSong(Song::initWithCoder(m, nesting + 1)));
      }
    }
  }
  s->chapterNumber = text("chapterNumber");
  s->nameIndex = text("nameIndex");
  s->diggup_times = integer("diggupTimes");
  s->taxonomy = text("taxonomy");
  s->text = text("text");
  s->age = integer("age");
  s->ageLabel = text("ageLabel");
  s->addtime = integer("addtime");
  s->editorComment = text("editorComment");
  s->time = text("time");
  s->isFree = ServerValue::truthValue(a.value(QStringLiteral("isFree")));
  return s;
}

QString Song::description() const {
  // arg fills the lowest-numbered place left, so the calls must follow the numbering: sid takes
  // %1, the five texts %2 to %6, the chapter mark %7.
  return QStringLiteral("sid = %1\nsongid = %2\nname = %3\nurl = %4\naudioid = %5\nnameindex = %6\nischarpter = %7")
      .arg(sid)
      .arg(songId, name, url, audioId, nameIndex)
      .arg(isChapter ? 1 : 0);
}
