/*
 * Checks how story and chapter records are built from server data, copied, converted and archived.
 * Several tests take one recorded story, change fields on its chapters and send them through
 * copy() or through encoding, Archiver and Audio::initWithCoder. They then compare both the fields
 * that survive and those that return to their defaults. The two lists differ between copying and
 * archiving, so a new field needs a decision for each.
 */
#include <gtest/gtest.h>

#include "RecordFixtures.h"
#include "model/Chapter.h"
#include "model/PurchaseGoods.h"
#include "model/Song.h"
#include "platform/Archiver.h"

namespace {
const QString kDomain = QStringLiteral("http://audio.wenlo.example/");

SongPtr journeyToTheWest() {
  // The third entry is story 12. The tests rely on its chapters: the first has id 344 and position
  // 1, the third has id 346 and position 3, so positions count from 1 while the list counts from
  // 0.
  const QVariantMap result = resultOf("audio_list.json");
  return Song::buildSongObjectForDict(result.value("audio_list").toList().at(2),
                                      result.value("audio_domain").toString());
}
}  // namespace

TEST(Chapter, TextIdJoinsStoryAndChapterIds) {
  EXPECT_EQ(Chapter::chapterSongId("12", 345), "12_345");
  // The ids come once as a number and once as text, and both must be read. sid takes the chapter's
  // id, audioId the story's, and songId joins them, here "12_345".
  const auto c = Song::buildChapterSongObjectForDict(QVariantMap{{"audio_id", 12}, {"chapter_id", "345"}});
  EXPECT_EQ(c->sid, 345);
  EXPECT_EQ(c->audioId, "12");
  EXPECT_EQ(c->songId, "12_345");
  // Built alone, a chapter is not yet placed in a story.
  EXPECT_FALSE(c->isChapter);
  EXPECT_EQ(c->audioIndex, 0);
}

TEST(Chapter, FreeFlagTruthValues) {
  struct Case {
    QVariant value;
    bool free;
  } cases[] = {
      {"1", true}, {1, true}, {"true", true}, {"Yes", true}, {"  +007", true}, {2.5, true},
      {"0", false}, {0, false}, {"", false}, {"no", false}, {"000", false}, {QVariant(), false},
      {QVariant::fromValue(nullptr), false}, {QVariantList{1}, false},
  };
  // Text is judged by how it starts: "  +007" is true because blanks, sign and zeros are passed
  // over until the 7, while "000" has nothing after its zeros. Null and a list are false, even a
  // list that holds 1.
  for (const auto& c : cases) {
    const auto ch = Song::buildChapterSongObjectForDict(QVariantMap{{"is_free", c.value}});
    EXPECT_EQ(ch->isFree, c.free) << c.value.toString().toStdString();
  }
  EXPECT_FALSE(Song::buildChapterSongObjectForDict(QVariantMap{})->isFree);
}

TEST(Chapter, CopyCarriesItsOwnFieldList) {
  const SongPtr story = journeyToTheWest();
  const ChapterPtr c = story->chapterSongs.at(0);
  // These fields get values that differ from their defaults. Otherwise the checks for fields that
  // are not carried would pass even if copy() did carry them.
  c->downState = 1;
  c->downloadProgress = 0.5f;
  c->lyrics = "text";
  c->writer = "w";
  c->fileUrl = "f";
  c->playingCount = "3";
  c->authorId = 8;

  // The cast proves that the copy is a Chapter and not a plain base record.
  const auto copied = std::dynamic_pointer_cast<Chapter>(c->copy());
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->isEqual(*c));
  EXPECT_EQ(copied->sid, 344);
  EXPECT_EQ(copied->audioIndex, 1);
  EXPECT_EQ(copied->audioId, "12");
  EXPECT_EQ(copied->name, c->name);
  EXPECT_EQ(copied->faceUrl, c->faceUrl);
  EXPECT_EQ(copied->url, c->url);
  EXPECT_EQ(copied->htmlUrl, c->htmlUrl);
  EXPECT_EQ(copied->playingCount, "3");
  EXPECT_EQ(copied->authorId, 8);
  EXPECT_EQ(copied->filesize, c->filesize);
  EXPECT_EQ(copied->time, c->time);
  EXPECT_EQ(copied->hasLyrics, c->hasLyrics);
  EXPECT_EQ(copied->md5hash, c->md5hash);
  // Not carried.
  EXPECT_TRUE(copied->basedSong.expired());
  EXPECT_EQ(copied->downState, 0u);
  EXPECT_EQ(copied->downloadProgress, 0.f);
  EXPECT_FALSE(copied->isChapter);
  EXPECT_FALSE(copied->isFree);
  EXPECT_TRUE(copied->downUrl.isNull());
  EXPECT_TRUE(copied->lyrics.isNull());
  EXPECT_TRUE(copied->writer.isNull());
  EXPECT_TRUE(copied->fileUrl.isNull());
}

// The round trip writes a file, so it runs in the temporary home of HomeTest.
class ChapterArchive : public HomeTest {};

TEST_F(ChapterArchive, RoundTripKeepsTheDownloadAddress) {
  const SongPtr story = journeyToTheWest();
  const ChapterPtr c = story->chapterSongs.at(2);
  c->author = "a";
  c->writer = "w";
  c->downloadProgress = 0.4f;
  c->downState = 3;
  // Lyrics, playing count and author id are filled in so that their return to defaults below
  // proves they are left out of the archive.
  c->lyrics = "not archived";
  c->playingCount = "not archived";
  c->authorId = 1;

  const QString path = home.path() + "/downloaders.tmp";
  ASSERT_TRUE(Archiver::archiveRootObject(c->encodeWithCoder(), path));
  const auto root = Archiver::unarchiveObjectWithFile(path);
  ASSERT_TRUE(root.has_value());
  // The kind stored in the archive decides which class is created, so a chapter must come back as
  // a Chapter.
  const auto r = std::dynamic_pointer_cast<Chapter>(Audio::initWithCoder(*root));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->songId, "12_346");
  EXPECT_EQ(r->sid, 346);
  EXPECT_EQ(r->audioId, "12");
  EXPECT_EQ(r->audioIndex, 3);
  EXPECT_EQ(r->time, c->time);
  EXPECT_EQ(r->name, c->name);
  EXPECT_EQ(r->author, "a");
  EXPECT_EQ(r->writer, "w");
  EXPECT_EQ(r->faceUrl, "http://img.wenlo.example/cover/12.jpg");
  EXPECT_EQ(r->url, kDomain + "play/12_346.mp3");
  // The archive keeps this flag and the download address, whereas copy() drops both.
  EXPECT_TRUE(r->isChapter);
  EXPECT_FLOAT_EQ(r->downloadProgress, 0.4f);
  EXPECT_EQ(r->downState, 3u);
  // A restored chapter download must be able to resume from its address.
  EXPECT_EQ(r->downUrl, kDomain + "down/12_346.mp3");
  // No story link, and the fields outside the archive at their defaults.
  EXPECT_TRUE(r->basedSong.expired());
  EXPECT_TRUE(r->htmlUrl.isNull());
  EXPECT_FALSE(r->isFree);
  EXPECT_TRUE(r->lyrics.isNull());
  EXPECT_TRUE(r->playingCount.isNull());
  EXPECT_EQ(r->authorId, 0);
}

TEST(Chapter, ConvertsAStoryRecordOfEarlierVersions) {
  // A null story gives an empty chapter, not a null pointer, so the result can be dereferenced
  // without a check.
  EXPECT_TRUE(Chapter::convertToChapterFromSong(nullptr)->songId.isNull());

  auto old = std::make_shared<Song>();
  old->songId = "12_345";
  old->sid = 345;
  old->audioId = "12";
  old->name = "n";
  old->url = "u";
  old->downUrl = "http://audio.wenlo.example/down/12_345.mp3";
  old->htmlUrl = "h";
  old->audioIndex = 2;
  old->downloadProgress = 0.3f;
  old->downState = 1;
  old->lyrics = "l";
  old->isChapter = true;
  old->isMultichapter = true;
  old->playingCount = "5";
  // The two flags, the page address and the playing count were set above, yet the chapter has them
  // at their defaults. Code that converts a record must set isChapter itself if it needs it.
  const ChapterPtr c = Chapter::convertToChapterFromSong(old);
  EXPECT_EQ(c->songId, "12_345");
  EXPECT_EQ(c->sid, 345);
  EXPECT_EQ(c->audioId, "12");
  EXPECT_EQ(c->audioIndex, 2);
  EXPECT_FLOAT_EQ(c->downloadProgress, 0.3f);
  EXPECT_EQ(c->downState, 1u);
  EXPECT_EQ(c->lyrics, "l");
  EXPECT_EQ(c->downUrl, old->downUrl);  // so that its download can resume
  EXPECT_TRUE(c->htmlUrl.isNull());
  EXPECT_FALSE(c->isChapter);
  EXPECT_FALSE(c->isMultichapter);
  EXPECT_TRUE(c->playingCount.isNull());
}

TEST(AudioArchive, OldOrForeignArchivesReadWithDefaults) {
  // An earlier version's story lacks most keys.
  const auto s = std::dynamic_pointer_cast<Song>(
      Audio::initWithCoder(QVariantMap{{"$class", "Song"}, {"songId", "9"}, {"name", "旧"}}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->songId, "9");
  EXPECT_EQ(s->sid, 0);
  EXPECT_TRUE(s->author.isNull());
  EXPECT_FALSE(s->isMultichapter);
  EXPECT_TRUE(s->chapterSongs.isEmpty());

  // Wrong value kinds read as defaults; a chapter kept as a story record in
  // the chapter list comes back as a chapter.
  const auto w = std::dynamic_pointer_cast<Song>(Audio::initWithCoder(QVariantMap{
      {"$class", "Song"},
      {"songId", QVariantList{1}},
      {"sid", "12"},
      {"downloadProgress", "half"},
      {"isMultichapter", "yes"},
      {"chapterSongs", QVariantList{QVariantMap{{"$class", "Song"}, {"songId", "12_1"}, {"audioIndex", 1}},
                                    QVariantMap{{"$class", "Other"}}, 7}},
  }));
  ASSERT_TRUE(w);
  // A list is no usable id, so it reads as null, while the text "12" does convert to the number
  // 12. "half" is no number and gives 0, and "yes" counts as true.
  EXPECT_TRUE(w->songId.isNull());
  EXPECT_EQ(w->sid, 12);
  EXPECT_EQ(w->downloadProgress, 0.f);
  EXPECT_TRUE(w->isMultichapter);
  // Three entries went in. The one of an unknown kind and the bare 7 are skipped, so one chapter
  // remains and the list holds no null entries.
  ASSERT_EQ(w->chapterSongs.size(), 1);
  EXPECT_EQ(w->chapterSongs.at(0)->songId, "12_1");
  EXPECT_EQ(w->chapterSongs.at(0)->audioIndex, 1);

  // Without a "$class" no type can be chosen, so the result is null. Callers must check for that.
  EXPECT_EQ(Audio::initWithCoder(QVariantMap{{"name", "no kind"}}), nullptr);
  EXPECT_EQ(Audio::initWithCoder(QVariant("text")), nullptr);
  // A value that is not a list decodes to an empty list, and a truncated archive to no value at
  // all, so damaged data does not stop the caller.
  EXPECT_TRUE(Audio::decodeList(QVariant(5)).isEmpty());
  EXPECT_FALSE(Archiver::unarchive(readFixture("records/audio_truncated.json")).has_value());
}

TEST(AudioArchive, MixedListKeepsEachKind) {
  const SongPtr story = journeyToTheWest();
  auto goods = PurchaseGoods::buildPurchaseGoodsObjectForDict(listOf("order_list.json", "order_list").at(0));
  // An order record built from server data has no id of its own and equals no record. It gets one
  // here so that isEqual can hold after the round trip.
  goods->songId = "order-1";
  goods->name = "bought";
  const QList<AudioPtr> list{story, story->chapterSongs.at(0), goods};
  // The list goes through real archive bytes, not just through QVariant. value() throws if they
  // cannot be read back, which fails the test.
  const auto back = Audio::decodeList(Archiver::unarchive(Archiver::archivedData(Audio::encodeList(list))).value());
  ASSERT_EQ(back.size(), 3);
  EXPECT_EQ(back.at(0)->kind(), "Song");
  EXPECT_EQ(back.at(1)->kind(), "Chapter");
  EXPECT_EQ(back.at(2)->kind(), "PurchaseGoods");
  // Compared by position, so the order of the list has to survive too.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(back.at(i)->isEqual(*list.at(i)));
  EXPECT_EQ(back.at(2)->name, "bought");
}
