/*
 * Builds Song records from JSON fixtures and inline JSON, then checks field by field what
 * building, updating, copying and archiving do to them. The first tests cover building, including
 * ids, checksums, flags and chapters; the next ones update an existing record in place, where an
 * absent key, a null value and an unusable answer each have their own effect. Damaged records must
 * yield defaults rather than stop the run. The last tests cover copy, the archive round trip, deep
 * nesting, equality by songId and the log text. Each test makes its own records, so none depends
 * on another having run.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "RecordFixtures.h"
#include "model/Chapter.h"
#include "model/ServerValue.h"
#include "model/Song.h"
#include "platform/Archiver.h"

namespace {
// Ends in a slash because chapter addresses in the list are relative: "play/12_345.mp3" is
// appended directly to it.
const QString kSongDomain = QStringLiteral("http://audio.wenlo.example/");

// Takes one entry of audio_list together with the audio_domain beside it. The tests rely on the
// order of the entries: 0 is the complete story 37, 1 has a null id, 2 is the multi-chapter story
// 12 and 3 has no id. An index past the end gives an invalid QVariant instead of stopping, because
// QList::value falls back to a default.
SongPtr storyAt(int index, const QString& file = QStringLiteral("audio_list.json")) {
  const QVariantMap result = resultOf(file);
  return Song::buildSongObjectForDict(result.value("audio_list").toList().value(index),
                                      result.value("audio_domain").toString());
}
}  // namespace

TEST(Song, BuildsFromServerStoryRecord) {
  const SongPtr s = storyAt(0);
  EXPECT_EQ(s->sid, 37);
  EXPECT_EQ(s->songId, "37");
  EXPECT_EQ(s->audioId, "37");
  EXPECT_EQ(s->name, QString::fromUtf8("小熊过生日"));
  EXPECT_EQ(s->nameIndex, "X");
  EXPECT_EQ(s->age, 3);
  EXPECT_EQ(s->ageLabel, QString::fromUtf8("3-6岁"));
  EXPECT_EQ(s->faceUrl, "http://img.wenlo.example/cover/37.jpg");
  // A story's own addresses are taken as they are; the domain is for chapters.
  EXPECT_EQ(s->url, "http://audio.wenlo.example/play/37.mp3");
  EXPECT_EQ(s->downUrl, "http://audio.wenlo.example/down/37.mp3");
  EXPECT_EQ(s->htmlUrl, "http://m.wenlo.example/audio/37.html");
  EXPECT_EQ(s->taxonomy, QString::fromUtf8("睡前故事,童话"));
  EXPECT_EQ(s->diggup_times, 128);
  EXPECT_EQ(s->playingCount, "56");
  EXPECT_EQ(s->author, QString::fromUtf8("王小丫"));
  EXPECT_EQ(s->authorId, 9);
  EXPECT_EQ(s->filesize, 2097152);
  // 2097152 is 2 × 1024 × 1024, so the label counts in binary megabytes and shows one decimal.
  EXPECT_EQ(s->filesizeLabel, "2.0M");
  EXPECT_EQ(s->time, "05:12");
  // Building keeps the description as received.
  EXPECT_EQ(s->text, QString::fromUtf8("小熊今天<br />过生日"));
  EXPECT_TRUE(s->isDisallowDownload);  // text flag "1"
  EXPECT_TRUE(s->hasLyrics);           // number flag 1
  EXPECT_TRUE(s->isOriginal);
  EXPECT_FALSE(s->isMultichapter);
  EXPECT_TRUE(s->chapterSongs.isEmpty());
  EXPECT_EQ(s->md5hash, "d41d8cd98f00b204e9800998ecf8427e");
  // Fields the server record never sets.
  EXPECT_EQ(s->downState, 0u);
  EXPECT_FALSE(s->isChapter);
  EXPECT_TRUE(s->writer.isNull());
  EXPECT_TRUE(s->editorComment.isNull());
  EXPECT_TRUE(s->tags.isNull());
  EXPECT_EQ(s->addtime, 0);
}

// An explicit null id is not the same as an absent one: building leaves the other fields unset, so
// md5hash is a null QString here and not the text "null" that a record without a checksum
// otherwise gets.
TEST(Song, NullIdGivesMinusOneAndNothingElse) {
  const SongPtr s = storyAt(1);
  EXPECT_EQ(s->sid, -1);
  EXPECT_TRUE(s->songId.isNull());
  EXPECT_TRUE(s->name.isNull());
  EXPECT_TRUE(s->url.isNull());
  EXPECT_TRUE(s->md5hash.isNull());
}

TEST(Song, MissingIdIsBuiltLikeAnyOther) {
  const SongPtr s = storyAt(3);
  // 0 stands for an absent id and -1 for a null one, so code that tests sid has to tell the two
  // apart.
  EXPECT_EQ(s->sid, 0);
  EXPECT_TRUE(s->songId.isNull());
  EXPECT_EQ(s->nameIndex, "A");
  EXPECT_EQ(s->url, "http://audio.wenlo.example/play/x.mp3");
  EXPECT_FALSE(s->isDisallowDownload);
  EXPECT_FALSE(s->hasLyrics);
  // This is the four-letter text, not a null QString; an isNull() check on it would fail.
  EXPECT_EQ(s->md5hash, "null");
}

TEST(Song, NumericIdAndTextFlagsZero) {
  const SongPtr s = storyAt(2);
  EXPECT_EQ(s->sid, 12);
  EXPECT_EQ(s->songId, "12");
  EXPECT_FALSE(s->isDisallowDownload);
  EXPECT_FALSE(s->hasLyrics);
  EXPECT_FALSE(s->isOriginal);
  EXPECT_EQ(s->md5hash, "null");  // "" counts as no checksum
}

// An empty, null or absent md5_file, and the word "null" in capitals or small letters, all come
// out as the one text "null", so later code has a single value to compare with. A real checksum
// keeps its letter case, as the last row shows.
TEST(Song, ChecksumText) {
  struct Case {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"({"id":"1","md5_file":""})", "null"},
      {R"({"id":"1","md5_file":"NULL"})", "null"},
      {R"({"id":"1","md5_file":"null"})", "null"},
      {R"({"id":"1","md5_file":null})", "null"},
      {R"({"id":"1"})", "null"},
      {R"({"id":"1","md5_file":"0CC175B9C0F118A28F5E5B9C1D2A3E4F"})", "0CC175B9C0F118A28F5E5B9C1D2A3E4F"},
  };
  for (const auto& c : cases) {
    // fromJson does not throw on malformed text; it returns a null document whose object is empty.
    // A typo in a row would therefore test an empty record, and a row expecting "null" could still
    // pass.
    const auto s = Song::buildSongObjectForDict(QJsonDocument::fromJson(c.json).object());
    EXPECT_EQ(s->md5hash, QString::fromLatin1(c.expected)) << c.json;
  }
}

// A flag is on only for the number 1 or the exact text "1". Nothing is trimmed or parsed, so " 1"
// and "01" are off, and 2 is off although it is not zero. Note that "downloadable" at 1 turns
// isDisallowDownload on.
TEST(Song, FlagsAcceptTextAndNumberOne) {
  struct Case {
    const char* json;
    bool disallow, lyrics;
  } cases[] = {
      {R"({"downloadable":"1","has_txt_content":1})", true, true},
      {R"({"downloadable":"0","has_txt_content":0})", false, false},
      {R"({})", false, false},
      {R"({"downloadable":1,"has_txt_content":"1"})", true, true},
      {R"({"downloadable":"yes","has_txt_content":2})", false, false},
      {R"({"downloadable":" 1","has_txt_content":"01"})", false, false},
  };
  for (const auto& c : cases) {
    const auto s = Song::buildSongObjectForDict(QJsonDocument::fromJson(c.json).object());
    EXPECT_EQ(s->isDisallowDownload, c.disallow) << c.json;
    EXPECT_EQ(s->hasLyrics, c.lyrics) << c.json;
  }
}

TEST(Song, MultiChapterStoryBuildsItsChaptersWithDomainPrefixes) {
  const SongPtr s = storyAt(2);
  ASSERT_TRUE(s->isMultichapter);
  // Stops the test on a wrong count, because at() below must not be called with an index outside
  // the list.
  ASSERT_EQ(s->chapterSongs.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const ChapterPtr c = s->chapterSongs.at(i);
    // audioIndex counts from 1 while the list counts from 0, so the chapter at position 1 has
    // audioIndex 2.
    EXPECT_EQ(c->audioIndex, i + 1);
    EXPECT_TRUE(c->isChapter);
    EXPECT_EQ(c->faceUrl, "http://img.wenlo.example/cover/12.jpg");
    // The link back to the story is weak: the story already owns its chapters through
    // chapterSongs, and a strong pointer here would form a cycle that never gets freed. It
    // resolves only while s is alive.
    EXPECT_EQ(c->basedSong.lock(), s);
    EXPECT_EQ(c->audioId, "12");
  }
  const ChapterPtr second = s->chapterSongs.at(1);
  EXPECT_EQ(second->sid, 345);
  // A chapter's text id joins the story's id and its own number with an underscore: story 12 and
  // chapter 345 give "12_345". audioId stays the story's "12".
  EXPECT_EQ(second->songId, "12_345");
  EXPECT_EQ(second->url, kSongDomain + "play/12_345.mp3");
  EXPECT_EQ(second->downUrl, kSongDomain + "down/12_345.mp3");
  EXPECT_EQ(second->filesize, 0);  // null filesize leaves it untouched
  EXPECT_EQ(second->md5hash, "0cc175b9c0f118a28f5e5b9c1d2a3e4f");

  const ChapterPtr first = s->chapterSongs.at(0);
  EXPECT_EQ(first->songId, "12_344");
  EXPECT_EQ(first->name, QString::fromUtf8("第一回 石猴出世"));
  // The page address never takes the domain.
  EXPECT_EQ(first->htmlUrl, "http://m.wenlo.example/audio/12_344.html");
  EXPECT_EQ(first->time, "10:01");
  EXPECT_EQ(first->filesize, 1048576);
  EXPECT_EQ(first->filesizeLabel, "1.0M");
  EXPECT_TRUE(first->hasLyrics);
  EXPECT_EQ(first->md5hash, "null");

  // "is_free" as the text 1, the number 1 and the text true.
  for (const auto& c : s->chapterSongs) EXPECT_TRUE(c->isFree) << c->songId.toStdString();
}

// With no domain argument nothing is put in front, so the relative addresses come through exactly
// as listed.
TEST(Song, ChaptersWithoutDomainKeepTheirAddresses) {
  const QVariantMap entry = listOf("audio_list.json", "audio_list").at(2).toMap();
  const SongPtr s = Song::buildSongObjectForDict(entry);
  ASSERT_EQ(s->chapterSongs.size(), 3);
  EXPECT_EQ(s->chapterSongs.at(0)->url, "play/12_344.mp3");
  EXPECT_EQ(s->chapterSongs.at(0)->downUrl, "down/12_344.mp3");
}

TEST(Song, ChaptersValueThatIsNotAListGivesNoChapters) {
  // The raw literal keeps its inner quotes, so the first case is the JSON text "none" and not a
  // bare word, which would make the whole document invalid.
  for (const char* chapters : {R"("none")", "[]", "null", "{}"}) {
    const QByteArray json = QByteArray(R"({"id":"5","is_multichapter":"1","chapters":)") + chapters + "}";
    const auto s = Song::buildSongObjectForDict(QJsonDocument::fromJson(json).object());
    // The flag comes from is_multichapter alone. A true flag therefore does not promise a chapter,
    // and callers have to check the list before indexing it.
    EXPECT_TRUE(s->isMultichapter) << json.constData();
    EXPECT_TRUE(s->chapterSongs.isEmpty()) << json.constData();
  }
}

TEST(Song, UpdateInPlaceFromStoryInfoAnswer) {
  SongPtr s = storyAt(0);
  const QVariantMap answer = resultOf("audio_info.json");
  // These three values are not part of the server's answer. They are set before the update so that
  // a reset by it would show.
  s->lyrics = "loaded text";
  s->downloadProgress = 0.5f;
  s->addtime = 1467000000;
  s->updateSongWithDictionary(answer.value("audio"), answer.value("audio_domain").toString());

  EXPECT_EQ(s->sid, 37);
  EXPECT_EQ(s->name, "Bear's birthday");
  EXPECT_EQ(s->nameIndex, "B");
  EXPECT_EQ(s->url, "http://audio.wenlo.example/play/37b.mp3");
  // "down_url" is not read: the download address stays.
  EXPECT_EQ(s->downUrl, "http://audio.wenlo.example/down/37.mp3");
  // A null age and author id keep the previous values.
  EXPECT_EQ(s->age, 3);
  EXPECT_EQ(s->authorId, 9);
  EXPECT_EQ(s->ageLabel, QString::fromUtf8("4-6岁"));
  // Updating removes the breaks.
  EXPECT_EQ(s->text, QString::fromUtf8("小熊今天过生日"));
  EXPECT_EQ(s->editorComment, QString::fromUtf8("推荐给三岁的宝宝"));
  EXPECT_EQ(s->writer, QString::fromUtf8("李四"));
  EXPECT_EQ(s->tags, QString::fromUtf8("生日,动物"));
  ASSERT_EQ(s->relatedAudio.size(), 1);
  EXPECT_EQ(s->relatedAudio.at(0).toMap().value("id").toString(), "38");
  EXPECT_TRUE(s->relatedCloseAudio.isEmpty());
  EXPECT_FALSE(s->isDisallowDownload);
  // The checksum read when the story was built does not outlive this answer, unlike the age and
  // author id above.
  EXPECT_EQ(s->md5hash, "null");
  // What the server record does not carry stays as it was.
  EXPECT_EQ(s->lyrics, "loaded text");
  EXPECT_FLOAT_EQ(s->downloadProgress, 0.5f);
  EXPECT_EQ(s->addtime, 1467000000);
}

TEST(Song, UpdateKeepsOrRebuildsChapters) {
  const QVariantMap entry = listOf("audio_list.json", "audio_list").at(2).toMap();
  SongPtr s = Song::buildSongObjectForDict(entry, kSongDomain);
  // Copies the list of pointers, not the chapters. The comparison after the first update is thus
  // by identity: chapters rebuilt with equal contents would fail it.
  const auto before = s->chapterSongs;

  QVariantMap notMulti = entry;
  notMulti["is_multichapter"] = "0";
  s->updateSongWithDictionary(notMulti, kSongDomain);
  EXPECT_FALSE(s->isMultichapter);
  EXPECT_EQ(s->chapterSongs, before);  // kept as it was

  QVariantMap fewer = entry;
  fewer["chapters"] = QVariantList{entry.value("chapters").toList().at(2)};
  // The other domain proves the chapters are built anew: a kept chapter would still carry the
  // address with kSongDomain in front. Only the third entry is passed, so 12_346 is the one
  // expected.
  s->updateSongWithDictionary(fewer, "http://cdn2.wenlo.example/");
  ASSERT_EQ(s->chapterSongs.size(), 1);
  EXPECT_EQ(s->chapterSongs.at(0)->songId, "12_346");
  EXPECT_EQ(s->chapterSongs.at(0)->url, "http://cdn2.wenlo.example/play/12_346.mp3");
  EXPECT_EQ(s->chapterSongs.at(0)->basedSong.lock(), s);
}

// On an update, a null id clears the identity but the other keys are still read, whereas building
// from a null id leaves them unset. An update with no "id" key at all keeps the identity.
TEST(Song, UpdateWithNullIdDropsTheTextId) {
  SongPtr s = storyAt(0);
  s->updateSongWithDictionary(QJsonDocument::fromJson(R"({"id":null,"name_label":"新名字"})").object());
  EXPECT_EQ(s->sid, -1);
  EXPECT_TRUE(s->songId.isNull());
  EXPECT_EQ(s->name, QString::fromUtf8("新名字"));
}

TEST(Song, BrokenRecordsGiveDefaultsNeverACrash) {
  const QVariantMap result = resultOf("audio_broken.json");
  const QVariantList list = result.value("audio_list").toList();
  const QString domain = ServerValue::text(result.value("audio_domain"));
  ASSERT_EQ(list.size(), 4);

  const SongPtr a = Song::buildSongObjectForDict(list.at(0), domain);
  EXPECT_EQ(a->sid, 0);                // an id that is a list is no id
  EXPECT_TRUE(a->songId.isNull());
  EXPECT_EQ(a->name, "7");             // a number where a text is expected
  EXPECT_EQ(a->nameIndex, "7");
  EXPECT_EQ(a->age, 0);
  EXPECT_TRUE(a->ageLabel.isNull());
  EXPECT_EQ(a->url, "12.5");
  EXPECT_TRUE(a->downUrl.isNull());
  EXPECT_TRUE(a->text.isNull());
  EXPECT_EQ(a->filesize, 0);
  EXPECT_EQ(a->authorId, 9);           // "9x" read from its start
  EXPECT_EQ(a->diggup_times, -3);      // truncated toward zero
  EXPECT_TRUE(a->isDisallowDownload);  // number 1 for a text flag
  EXPECT_TRUE(a->hasLyrics);           // text "1" for a number flag
  EXPECT_TRUE(a->isMultichapter);
  EXPECT_TRUE(a->chapterSongs.isEmpty());
  EXPECT_EQ(a->md5hash, "5");

  const SongPtr b = Song::buildSongObjectForDict(list.at(1), domain);
  ASSERT_EQ(b->chapterSongs.size(), 2);  // the text entry is not a chapter
  const ChapterPtr c1 = b->chapterSongs.at(0);
  // The first chapter kept has index 2 because the text entry before it was skipped without
  // renumbering. audioIndex can therefore differ from the position in chapterSongs plus one.
  EXPECT_EQ(c1->audioIndex, 2);          // positions follow the server's list
  EXPECT_EQ(c1->sid, 0);
  EXPECT_EQ(c1->audioId, "40");          // taken from its story
  // The chapter has no usable id, so its number falls back to 0 and the joined id becomes "40_0".
  EXPECT_EQ(c1->songId, "40_0");
  // isFree is read more loosely than the other flags: "yes" and "true" count as well as 1. The
  // same word leaves hasLyrics off on the next line.
  EXPECT_TRUE(c1->isFree);               // "yes"
  EXPECT_FALSE(c1->hasLyrics);           // "yes" is not the flag 1
  EXPECT_TRUE(c1->url.isNull());         // no address rather than the bare domain
  EXPECT_EQ(c1->filesize, 0);
  const ChapterPtr c2 = b->chapterSongs.at(1);
  EXPECT_EQ(c2->songId, "40_401");
  EXPECT_FALSE(c2->isFree);
  EXPECT_EQ(c2->url, "17401");

  for (int i : {2, 3}) {
    const SongPtr d = Song::buildSongObjectForDict(list.at(i), domain);
    EXPECT_EQ(d->sid, 0);
    EXPECT_TRUE(d->songId.isNull());
    // "#" is the index letter of a record without a name, so it still has a group to be listed
    // under.
    EXPECT_EQ(d->nameIndex, "#");
    EXPECT_EQ(d->md5hash, "null");
  }

  // A truncated answer reads as nothing; building from it gives defaults.
  const QVariant truncated = recordFixture("audio_truncated.json");
  EXPECT_FALSE(truncated.isValid());
  // toMap() on the invalid value gives an empty map and value() then an invalid QVariant, so the
  // builder is handed no record at all.
  const SongPtr e = Song::buildSongObjectForDict(truncated.toMap().value("result"));
  EXPECT_EQ(e->sid, 0);
  EXPECT_TRUE(e->chapterSongs.isEmpty());
}

TEST(Song, UpdateNeverBlanksTheSharedRecord) {
  const SongPtr s = storyAt(0);
  // A damaged answer changes nothing.
  for (const QVariant& bad : {recordFixture("audio_truncated.json"), QVariant("text"), QVariant(QVariantMap{})}) {
    // The three inputs are an invalid value, a text and an empty map. They all hit the same record
    // in turn, so a change made by one would also show in the later rounds. The checksum is the
    // telling field: building without md5_file yields "null", yet here the real one must remain.
    s->updateSongWithDictionary(bad);
    EXPECT_EQ(s->songId, "37");
    EXPECT_EQ(s->name, QString::fromUtf8("小熊过生日"));
    EXPECT_EQ(s->md5hash, "d41d8cd98f00b204e9800998ecf8427e");
  }
  // A refresh without "id" keeps the identity and reads the other keys.
  s->updateSongWithDictionary(QVariantMap{{"name_label", "Bear"}});
  EXPECT_EQ(s->sid, 37);
  EXPECT_EQ(s->songId, "37");
  EXPECT_EQ(s->name, "Bear");
  // The index letter follows the new name even though the update carried only name_label.
  EXPECT_EQ(s->nameIndex, "B");
}

TEST(Song, CopyCarriesItsOwnFieldList) {
  const QVariantMap entry = listOf("audio_list.json", "audio_list").at(2).toMap();
  SongPtr s = Song::buildSongObjectForDict(entry, kSongDomain);
  s->updateSongWithDictionary(resultOf("audio_info.json").value("audio"));
  s->updateSongWithDictionary(entry, kSongDomain);  // back to a multi-chapter story, with writer and tags
  // The values from here on differ from those of a new Song. Otherwise the "not carried" checks
  // below would pass even if copy() did carry the field.
  s->downState = 1;
  s->downloadProgress = 0.25f;
  s->isChapter = true;
  s->downUrl = "http://audio.wenlo.example/down/12.mp3";
  s->lyrics = "text";
  s->addtime = 5;
  s->audioIndex = 2;
  s->isFree = true;
  s->fileUrl = "f";
  s->editorComment = "c";
  s->age = 4;
  s->authorId = 77;

  const AudioPtr copied = s->copy();
  // copy() returns the base pointer type, so the cast proves that the object behind it really is a
  // Song. The ASSERT after it guards the dereferences that follow.
  const auto c = std::dynamic_pointer_cast<Song>(copied);
  ASSERT_TRUE(c);
  EXPECT_NE(c, s);
  EXPECT_TRUE(c->isEqual(*s));
  EXPECT_EQ(c->sid, 12);
  EXPECT_EQ(c->name, s->name);
  EXPECT_EQ(c->faceUrl, s->faceUrl);
  EXPECT_EQ(c->url, s->url);
  EXPECT_EQ(c->nameIndex, s->nameIndex);
  EXPECT_EQ(c->chapterNumber, "3");
  EXPECT_EQ(c->age, 4);
  EXPECT_EQ(c->authorId, 77);
  EXPECT_TRUE(c->isMultichapter);
  EXPECT_EQ(c->md5hash, s->md5hash);
  // A new list holding the same chapter records.
  EXPECT_EQ(c->chapterSongs, s->chapterSongs);
  // Shortening the copy's list must not reach the original: QList shares its data until one side
  // is changed, and then that side gets its own.
  c->chapterSongs.removeLast();
  EXPECT_EQ(s->chapterSongs.size(), 3);
  // Not carried.
  EXPECT_EQ(c->downState, 0u);
  EXPECT_EQ(c->downloadProgress, 0.f);
  EXPECT_FALSE(c->isChapter);
  EXPECT_TRUE(c->downUrl.isNull());
  EXPECT_TRUE(c->lyrics.isNull());
  EXPECT_TRUE(c->writer.isNull());
  EXPECT_TRUE(c->editorComment.isNull());
  EXPECT_TRUE(c->tags.isNull());
  EXPECT_TRUE(c->fileUrl.isNull());
  EXPECT_TRUE(c->relatedAudio.isEmpty());
  EXPECT_EQ(c->addtime, 0);
  EXPECT_EQ(c->audioIndex, 0);
  EXPECT_FALSE(c->isFree);
  // Texts are values: changing the copy leaves the original.
  c->name = "changed";
  EXPECT_NE(s->name, "changed");
}

// googletest does not allow TEST and TEST_F under one suite name, and Song is already used with
// TEST. The empty class gives the archive tests a name of their own on top of HomeTest.
class SongArchive : public HomeTest {};

// The archive's field list is not the one copy() uses. downUrl, downState, writer, addtime and
// isFree come back from a file but are dropped by a copy, while authorId is copied and not
// archived. Whoever adds a field to Song has to decide on both.
TEST_F(SongArchive, RoundTripThroughAFile) {
  const QVariantMap entry = listOf("audio_list.json", "audio_list").at(2).toMap();
  SongPtr s = Song::buildSongObjectForDict(entry, kSongDomain);
  s->updateSongWithDictionary(resultOf("audio_info.json").value("audio"));
  s->updateSongWithDictionary(entry, kSongDomain);
  s->author = QString::fromUtf8("吴承恩");
  s->writer = "w";
  s->downUrl = "http://audio.wenlo.example/down/12.mp3";
  s->downState = 2;
  s->downloadProgress = 0.75f;
  s->audioIndex = 4;
  s->addtime = 1467000000;
  s->editorComment = "comment";
  s->isFree = true;
  s->age = 5;
  // Set on purpose, like playingCount, authorId and fileUrl below, so that their absence after
  // reading back means something.
  s->lyrics = "not archived";
  s->playingCount = "9";
  s->authorId = 3;
  s->fileUrl = "not archived";

  const QString path = home.path() + "/song.tmp";
  // The story goes through encodeList as a list of one and must come back through decodeList; the
  // file itself holds only the encoded values.
  ASSERT_TRUE(Archiver::archiveRootObject(Audio::encodeList({s}), path));
  const auto root = Archiver::unarchiveObjectWithFile(path);
  ASSERT_TRUE(root.has_value());
  const auto back = Audio::decodeList(*root);
  ASSERT_EQ(back.size(), 1);
  const auto r = std::dynamic_pointer_cast<Song>(back.at(0));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->songId, "12");
  EXPECT_EQ(r->sid, 12);
  EXPECT_EQ(r->audioId, "12");
  EXPECT_EQ(r->name, s->name);
  EXPECT_EQ(r->author, QString::fromUtf8("吴承恩"));
  EXPECT_EQ(r->faceUrl, s->faceUrl);
  EXPECT_EQ(r->url, s->url);
  EXPECT_EQ(r->htmlUrl, s->htmlUrl);
  EXPECT_EQ(r->downUrl, s->downUrl);
  EXPECT_EQ(r->downState, 2u);
  EXPECT_FLOAT_EQ(r->downloadProgress, 0.75f);
  EXPECT_EQ(r->audioIndex, 4);
  EXPECT_TRUE(r->isMultichapter);
  EXPECT_EQ(r->hasLyrics, s->hasLyrics);
  EXPECT_EQ(r->chapterNumber, "3");
  EXPECT_EQ(r->nameIndex, s->nameIndex);
  EXPECT_EQ(r->diggup_times, s->diggup_times);
  EXPECT_EQ(r->writer, "w");
  EXPECT_EQ(r->text, s->text);
  EXPECT_EQ(r->age, 5);
  EXPECT_EQ(r->ageLabel, s->ageLabel);
  EXPECT_EQ(r->md5hash, "null");
  EXPECT_EQ(r->addtime, 1467000000);
  EXPECT_EQ(r->editorComment, "comment");
  EXPECT_TRUE(r->isFree);
  // Not archived.
  EXPECT_TRUE(r->lyrics.isNull());
  EXPECT_TRUE(r->fileUrl.isNull());
  EXPECT_TRUE(r->playingCount.isNull());
  EXPECT_EQ(r->authorId, 0);
  EXPECT_TRUE(r->tags.isNull());
  EXPECT_TRUE(r->relatedAudio.isEmpty());
  // Chapters come back as chapter records, without the link to the story.
  ASSERT_EQ(r->chapterSongs.size(), 3);
  EXPECT_EQ(r->chapterSongs.at(1)->songId, "12_345");
  EXPECT_EQ(r->chapterSongs.at(1)->audioIndex, 2);
  // The weak link is not restored, so code that needs the story of a chapter read from a file has
  // to get it from elsewhere.
  EXPECT_TRUE(r->chapterSongs.at(1)->basedSong.expired());
}

TEST(Song, ChaptersKeptAsStoryRecordsNestOnlyAFewLevels) {
  // An old archive keeps a chapter as a story record; a damaged one can nest
  // them without end. 50,000 levels overflowed the stack.
  QVariantMap record{{"$class", "Song"}, {"songId", "deepest"}};
  // Builds from the inside out: each round wraps the previous record as the only chapter of a new
  // one, so the last round, 49999, ends up outermost and 49998 directly below it.
  for (int i = 0; i < 50000; ++i)
    record = QVariantMap{{"$class", "Song"}, {"songId", QString::number(i)}, {"chapterSongs", QVariantList{record}}};
  const SongPtr top = Song::initWithCoder(record);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->songId, "49999");
  ASSERT_EQ(top->chapterSongs.size(), 1);
  EXPECT_EQ(top->chapterSongs.at(0)->songId, "49998");
  // The level the old archives really have still reads.
  const QVariantMap old{{"$class", "Song"}, {"songId", "7"},
                        {"chapterSongs", QVariantList{QVariantMap{{"$class", "Song"}, {"songId", "7_1"}}}}};
  ASSERT_EQ(Song::initWithCoder(old)->chapterSongs.size(), 1);
  EXPECT_EQ(Song::initWithCoder(old)->chapterSongs.at(0)->songId, "7_1");
}

// Only songId decides: a and b are equal although their names differ, and equal records must give
// the same hash or hashed containers would miss them.
TEST(Song, EqualityAndHashByTextId) {
  auto a = std::make_shared<Song>();
  auto b = std::make_shared<Song>();
  a->songId = "37";
  b->songId = "37";
  b->name = "other";
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  b->songId = "38";
  EXPECT_FALSE(a->isEqual(*b));
  // A record without a text id equals no record, not even itself.
  auto none = std::make_shared<Song>();
  EXPECT_FALSE(none->isEqual(*none));
  // A chapter never equals a story (their text ids differ in form).
  auto ch = std::make_shared<Chapter>();
  ch->songId = Chapter::chapterSongId("37", 1);
  EXPECT_FALSE(a->isEqual(*ch));
  // List searches use the rule.
  QList<SongPtr> list{b, a};
  auto probe = std::make_shared<Song>();
  probe->songId = "37";
  // The probe is a separate object with the id of a, so a search by pointer would find nothing. b
  // was changed to "38" above, which leaves a at position 1 as the match.
  EXPECT_EQ(Audio::indexOf(list, probe), 1);
  EXPECT_FALSE(Audio::contains(list, none));
}

// The labels are matched letter by letter, "ischarpter" included, and a bool prints as 0 or 1.
// contains() leaves the order of the fields and the text between them free to change.
TEST(Song, DescriptionForLogs) {
  const SongPtr s = storyAt(0);
  const QString d = s->description();
  EXPECT_TRUE(d.contains("sid = 37"));
  EXPECT_TRUE(d.contains("songid = 37"));
  EXPECT_TRUE(d.contains("nameindex = X"));
  EXPECT_TRUE(d.contains("ischarpter = 0"));
}
