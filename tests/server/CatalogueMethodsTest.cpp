// The catalogue methods answered directly: paging, the age filter, search,
// the hot keywords, the status call, likes and bought stories.
#include "SandboxFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include "model/Chapter.h"
#include "model/Song.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so methods starts anew every time, while d is the
// one data set all tests share. methods is initialised from d, so d has to be declared before it.
class CatalogueMethodsTest : public ::testing::Test {
protected:
    SandboxData& d = SandboxData::shared();
    CatalogueMethods methods{d.catalogue, d.sounds};

    // Without a caller argument the call comes from no member, which is what the refusal of the
    // bought-story list relies on. The answer is the JSON object itself, with no HTTP in between.
    QJsonObject call(const QString& method, const QJsonObject& p, const CatalogueCaller& caller = CatalogueCaller())
    {
        return methods.call(method, p, kBase, caller);
    }
    // Keeps the order of the answer, which the newest-first check needs. An answer without an
    // audios field gives an empty list, so tests that need stories check for that themselves.
    QStringList ids(const QJsonObject& answer)
    {
        QStringList out;
        for (const QJsonValue& v : answer.value(QStringLiteral("audios")).toArray())
            out << v.toObject().value(QStringLiteral("id")).toString();
        return out;
    }
};

} // namespace

TEST_F(CatalogueMethodsTest, ListsComeInPagesThatEndShort)
{
    QStringList all;
    // A page with fewer than 20 stories ends the loop: 65 stories would come as 20, 20, 20 and 5.
    // If the total is a multiple of 20, the end is an empty page. The bound of nine pages stops a
    // server that never sends a short page, and limits this test to catalogues of at most 180
    // stories.
    for (int page = 1; page < 10; ++page) {
        const QJsonObject a = call(QStringLiteral("wenlo.getAudioList"),
                                   {{"listtype", "update"}, {"catfilter", "all"}, {"age", "all"}, {"page", QString::number(page)}, {"pagesize", "20"}});
        ASSERT_EQ(a.value(QStringLiteral("retcode")).toInt(), 0);
        const QStringList got = ids(a);
        all += got;
        if (got.size() < 20)
            break;
    }
    EXPECT_EQ(all.size(), d.catalogue.stories().size());
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());  // no story twice
    // the latest list is newest first
    const CatalogueStory* first = d.catalogue.story(all.first().toLongLong());
    // Only the first story is compared with the rest, so this shows that the newest leads and says
    // nothing of the order after it.
    for (const CatalogueStory& s : d.catalogue.stories())
        EXPECT_GE(first->added, s.added);
}

TEST_F(CatalogueMethodsTest, AgeFilterKeepsStoriesForTheChild)
{
    struct Case { const char* key; const char* value; double years; };
    // A fractional age, one before birth and a whole one, each given as the text sent and as the
    // number that suitsAge takes.
    for (const Case& c : {Case{"age", "3.5", 3.5}, Case{"age", "-0.3", -0.3}, Case{"age", "8.0", 8.0}}) {
        const QJsonObject a = call(QStringLiteral("wenlo.getAudioList"),
                                   {{"listtype", "update"}, {"catfilter", "all"}, {c.key, c.value}, {"page", "1"}, {"pagesize", "100"}});
        const QStringList got = ids(a);
        ASSERT_FALSE(got.isEmpty()) << c.value;
        // The expected count comes from suitsAge over the whole catalogue, adding 1 for each true.
        // With the check of each returned id below, this catches both a suitable story left out
        // and an unsuitable one let in. The page size of 100 must hold all the matches, or the
        // counts would differ.
        int expected = 0;
        for (const CatalogueStory& s : d.catalogue.stories())
            expected += s.suitsAge(c.years);
        EXPECT_EQ(got.size(), expected) << c.value;
        for (const QString& id : got)
            EXPECT_TRUE(d.catalogue.story(id.toLongLong())->suitsAge(c.years)) << c.value << " " << id.toStdString();
    }
    // the store front's age range of a sub-category list, "all" = -1_99
    const QJsonObject unborn = call(QStringLiteral("wenlo.getAudioList"),
                                    {{"listtype", "update"}, {"catfilter", "6703"}, {"cate_age", "-1_0"}, {"pagesize", "100"}});
    // The range is written as lowest_highest, so -1_0 must leave out any story that starts after
    // age 0.
    for (const QString& id : ids(unborn))
        EXPECT_LE(d.catalogue.story(id.toLongLong())->ageFrom, 0);
    const QJsonObject any = call(QStringLiteral("wenlo.getAudioList"),
                                 {{"listtype", "update"}, {"catfilter", "6703"}, {"cate_age", "-1_99"}, {"pagesize", "100"}});
    // The wide range has to return more stories than the narrow one; if both gave the same list,
    // the filter would not have been shown to leave anything out.
    EXPECT_GT(ids(any).size(), ids(unborn).size());
}

TEST_F(CatalogueMethodsTest, EveryListTypeOfTheAppHasStories)
{
    // Each list type reads its own selector: topic_id, author_id, and for scenes either scene_id
    // or, in the most-select list, scene. The rows send no page or pagesize, so they also rely on
    // the defaults.
    const QList<QJsonObject> requests = {
        {{"listtype", "update"}, {"catfilter", "67011"}, {"age", "all"}},
        {{"listtype", "update"}, {"catfilter", "12029"}, {"age", "all"}},  // built-in banner's category
        {{"listtype", "sameage-play"}, {"catfilter", "all"}, {"age", "4.2"}},
        {{"listtype", "audiolist-bytopic"}, {"topic_id", "204"}, {"age", "all"}},
        {{"listtype", "tophot"}, {"catfilter", "all"}, {"age", "5.0"}},
        {{"listtype", "toporiginal"}, {"catfilter", "all"}, {"age", "all"}},
        {{"listtype", "byscene"}, {"scene_id", "103"}, {"age", "3.0"}},
        {{"listtype", "byscene-most-select"}, {"scene", "103"}, {"age", "3.0"}},
        {{"listtype", "byauthor"}, {"author_id", "1"}},
    };
    for (const QJsonObject& r : requests) {
        const QJsonObject a = call(QStringLiteral("wenlo.getAudioList"), r);
        EXPECT_EQ(a.value(QStringLiteral("retcode")).toInt(), 0) << r.value("listtype").toString().toStdString();
        EXPECT_FALSE(ids(a).isEmpty()) << r.value("listtype").toString().toStdString();
        // Song needs this prefix to turn the file names in the records into full addresses, so
        // every list must send it.
        EXPECT_EQ(a.value(QStringLiteral("audio_domain")).toString(), kBase + QStringLiteral("/files/audio/"));
    }
    // the routing name of the add-stories list answers the same list
    EXPECT_EQ(ids(call(QStringLiteral("wenlo.getAudioList.sameage-play"), {{"listtype", "sameage-play"}, {"age", "4.2"}})),
              ids(call(QStringLiteral("wenlo.getAudioList"), {{"listtype", "sameage-play"}, {"age", "4.2"}})));
    EXPECT_TRUE(call(QStringLiteral("wenlo.getAudioList"), {{"listtype", "byscene"}, {"scene_id", "103"}})
                    .value(QStringLiteral("background_url")).toString().endsWith(QStringLiteral("scenebg-103.png")));
    // An unknown list type is an error and not an empty list, so a misspelt type cannot pass for
    // one without stories.
    EXPECT_NE(call(QStringLiteral("wenlo.getAudioList"), {{"listtype", "nonsense"}}).value(QStringLiteral("retcode")).toInt(), 0);
}

TEST_F(CatalogueMethodsTest, SearchFindsByNameFirstAndSuggestsKeywords)
{
    const QJsonObject a = call(QStringLiteral("wenlo.searchAudio"),
                               {{"keyword", QStringLiteral("小兔")}, {"age", "all"}, {"orderby", "50"}, {"page", "1"}, {"pagesize", "10"}});
    const QJsonArray audios = a.value(QStringLiteral("audios")).toArray();
    ASSERT_FALSE(audios.isEmpty());
    // Only the first hit must have the keyword in its name; later ones may match through something
    // else, such as a tag.
    EXPECT_TRUE(audios.first().toObject().value(QStringLiteral("name_label")).toString().contains(QStringLiteral("小兔")));
    // The loop checks nothing when there are no suggestions, so the flag makes an empty array
    // fail.
    bool suggested = false;
    for (const QJsonValue& s : a.value(QStringLiteral("suggestions")).toArray()) {
        EXPECT_TRUE(s.toString().contains(QStringLiteral("小兔")));
        suggested = true;
    }
    EXPECT_TRUE(suggested);
    // a tag finds stories whose name does not hold it
    EXPECT_GE(call(QStringLiteral("wenlo.searchAudio"), {{"keyword", QStringLiteral("成语")}, {"pagesize", "10"}})
                  .value(QStringLiteral("audios")).toArray().size(), 5);
    EXPECT_TRUE(call(QStringLiteral("wenlo.searchAudio"), {{"keyword", QStringLiteral("宇宙飞船大战")}}).value(QStringLiteral("audios")).toArray().isEmpty());
    // An empty keyword finds nothing, although every name contains the empty string; a plain
    // substring search would return the whole catalogue here.
    EXPECT_TRUE(call(QStringLiteral("wenlo.searchAudio"), {{"keyword", ""}}).value(QStringLiteral("audios")).toArray().isEmpty());
}

TEST_F(CatalogueMethodsTest, HotKeywordKeysLoseThreeCharactersToTheAge)
{
    const QJsonObject a = call(QStringLiteral("qiv.getHotKeywords"), {{"keyword_type", "audio-search"}});
    const QJsonObject byAge = a.value(QStringLiteral("keywords_age")).toObject();
    QSet<QString> ages;
    for (auto it = byAge.begin(); it != byAge.end(); ++it) {
        // Cutting the last three characters must leave the bare age: a five-character key that
        // starts with 10 gives 10, and a four-character one that starts with 4 gives 4.
        ages << it.key().chopped(3);
        EXPECT_FALSE(it.value().toArray().first().toObject().value(QStringLiteral("qiv_keyword")).toString().isEmpty());
    }
    for (const char* age : {"-1", "0", "4", "10"})
        EXPECT_TRUE(ages.contains(QLatin1String(age))) << age;
    EXPECT_GT(a.value(QStringLiteral("keywords")).toArray().size(), 6);  // the change button pages through them
}

TEST_F(CatalogueMethodsTest, StatusCallLogsOutUnknownTokensAndCountsUnread)
{
    // This caller has no member id and has the flag set that marks its token as unknown. The
    // answer then carries token 0.
    const QJsonObject expired = call(QStringLiteral("qiv.checkNewCount"), {{"need", "checkvip_announcement_notification_feedback"}},
                                     CatalogueCaller{QString(), true});
    // The default of -1 keeps a missing token field from being read as the 0 that is expected.
    EXPECT_EQ(expired.value(QStringLiteral("token")).toInt(-1), 0);
    const QJsonObject fresh = call(QStringLiteral("qiv.checkNewCount"), {{"need", "checkvip_announcement_notification_feedback"}});
    // For a caller without that flag the field has to be absent altogether, not just different
    // from 0.
    EXPECT_FALSE(fresh.contains(QStringLiteral("token")));
    EXPECT_EQ(fresh.value(QStringLiteral("result")).toObject().value(QStringLiteral("announcement_count")).toInt(), 2);
    // A time after a comma belongs to the item before it, here the announcements. Both
    // announcements are older than that time and drop out of the count, while the notification,
    // which has no time, still counts as 1.
    const QJsonObject read = call(QStringLiteral("qiv.checkNewCount"),
                                  {{"need", "checkvip_announcement,2026-12-01 10:00:00_notification_feedback"}});
    EXPECT_EQ(read.value(QStringLiteral("result")).toObject().value(QStringLiteral("announcement_count")).toInt(-1), 0);
    EXPECT_EQ(read.value(QStringLiteral("result")).toObject().value(QStringLiteral("notification_count")).toInt(), 1);
}

TEST_F(CatalogueMethodsTest, ALikeCountsOncePerMember)
{
    // The first call has no member, so the like is held against the device. The same device again
    // adds 0, but a member on that device counts as someone new and adds 1.
    const QJsonObject p{{"obj_type", "audio"}, {"obj_id", "1010"}, {"diggvalue", "1"}, {"device_id", "D1"}};
    EXPECT_EQ(call(QStringLiteral("qiv.diggObj"), p).value(QStringLiteral("retvalue")).toInt(), 1);
    EXPECT_EQ(call(QStringLiteral("qiv.diggObj"), p).value(QStringLiteral("retvalue")).toInt(), 0);
    EXPECT_EQ(call(QStringLiteral("qiv.diggObj"), p, CatalogueCaller{QStringLiteral("10001"), false}).value(QStringLiteral("retvalue")).toInt(), 1);
    const QJsonObject info = call(QStringLiteral("wenlo.getAudioInfo"), {{"audio_id", "1010"}});
    // The three calls added 1, 0 and 1, hence the 2. The story's own diggs stays at the number
    // from the data files, and the likes are added to it when the record is built.
    EXPECT_EQ(info.value(QStringLiteral("audio")).toObject().value(QStringLiteral("diggup_times")).toInteger(),
              d.catalogue.story(1010)->diggs + 2);
}

TEST_F(CatalogueMethodsTest, BoughtStoriesNeedAMember)
{
    const QJsonObject p{{"good_type", "audio"}, {"pay_status", "1"}, {"page", "1"}, {"pagesize", "10"}};
    // The default caller is not a member and gets an error code, so the app can tell this from a
    // member who has bought nothing.
    EXPECT_NE(call(QStringLiteral("biz.getOrderedGoodList"), p).value(QStringLiteral("retcode")).toInt(), 0);
    const CatalogueCaller member{QStringLiteral("10001"), false};
    const QJsonObject a = call(QStringLiteral("biz.getOrderedGoodList"), p, member);
    const QJsonArray list = a.value(QStringLiteral("order_list")).toArray();
    // The demo account's 23 orders come in pages of 10, 10 and 3.
    ASSERT_EQ(d.catalogue.orders(QStringLiteral("10001")).size(), 23);
    ASSERT_EQ(list.size(), 10);
    const QJsonObject first = list.first().toObject();
    EXPECT_EQ(first.value(QStringLiteral("buyer_id")).toString(), QStringLiteral("10001"));
    EXPECT_FALSE(first.value(QStringLiteral("last_pay_time")).toString().isEmpty());
    EXPECT_FALSE(first.value(QStringLiteral("name_label")).toString().isEmpty());
    EXPECT_EQ(first.value(QStringLiteral("id")).toString(), first.value(QStringLiteral("obj_id")).toString());
    // One order of page 1 lost its story: its id is null.
    int nullIds = 0;
    // The order without a story stays in the list and takes its place on the page; dropping it
    // would leave 9 entries.
    for (const QJsonValue& v : list) nullIds += v.toObject().value(QStringLiteral("id")).isNull() ? 1 : 0;
    EXPECT_EQ(nullIds, 1);
    // Page 2 is full, page 3 holds the remaining 3, and page 4 lies past the end and is empty
    // instead of an error.
    for (const auto& [page, size] : {std::pair{"2", 10}, std::pair{"3", 3}, std::pair{"4", 0}}) {
        QJsonObject pn = p;
        pn.insert(QStringLiteral("page"), QLatin1String(page));
        EXPECT_EQ(call(QStringLiteral("biz.getOrderedGoodList"), pn, member).value(QStringLiteral("order_list")).toArray().size(),
                  size) << "page " << page;
    }
}

TEST_F(CatalogueMethodsTest, PagesFarBeyondTheEndAreEmpty)
{
    // A page number whose first index does not fit 64 bits must not wrap round
    // to a negative index.
    struct Case { const char* method; const char* key; QJsonObject extra; };
    // Passed to every method here because the bought-story list refuses a caller who is not a
    // member.
    const CatalogueCaller member{QStringLiteral("10001"), false};
    for (const Case& c : {Case{"wenlo.getAudioList", "audios", {{"listtype", "update"}, {"catfilter", "all"}}},
                          Case{"wenlo.searchAudio", "audios", {{"keyword", QString::fromUtf8("\xe7\x86\x8a")}}},
                          Case{"wenlo.getAudioTopics", "topics", {}},
                          Case{"qiv.getAuthors", "authors", {}},
                          Case{"biz.getOrderedGoodList", "order_list", {}}}) {
        // At 100 a page the first index is (page - 1) * 100. Plain 64-bit arithmetic would wrap to
        // -200 for the first number and to -100 for the second, which is 2^62. The third gives
        // 9223372036854775700, and its page still ends within range, 7 below the largest value, so
        // it tests the edge from the inside.
        for (const char* pageNo : {"9223372036854775807", "4611686018427387904", "92233720368547758"}) {
            QJsonObject p = c.extra;
            p.insert(QStringLiteral("page"), QLatin1String(pageNo));
            p.insert(QStringLiteral("pagesize"), QStringLiteral("100"));
            const QJsonObject a = call(QLatin1String(c.method), p, member);
            EXPECT_EQ(a.value(QStringLiteral("retcode")).toInt(), 0) << c.method << " " << pageNo;
            EXPECT_TRUE(a.value(QLatin1String(c.key)).toArray().isEmpty()) << c.method << " " << pageNo;
        }
    }
}

TEST_F(CatalogueMethodsTest, ScenesFollowTheAge)
{
    const int all = call(QStringLiteral("wenlo.getAudioScenes"), {{"default", ""}, {"age", "all"}}).value(QStringLiteral("scene_list")).toArray().size();
    // Age "all" must not leave out any scene, so this count serves as the full total for the
    // comparison below.
    EXPECT_EQ(all, d.catalogue.scenes().size());
    const QJsonArray unborn = call(QStringLiteral("wenlo.getAudioScenes"), {{"age", "-0.5"}}).value(QStringLiteral("scene_list")).toArray();
    ASSERT_FALSE(unborn.isEmpty());
    EXPECT_LT(unborn.size(), all);
    // age_from is sent as a string and read as a whole number. Against -0.5 only -1 or lower
    // passes; a scene that starts at 0 fails, and so does text that is no number, which toInt
    // turns into 0.
    for (const QJsonValue& v : unborn)
        EXPECT_LE(v.toObject().value(QStringLiteral("age_from")).toString().toInt(), -0.5);
}

TEST_F(CatalogueMethodsTest, EveryStoryRecordBuildsAPlayableStory)
{
    // The addresses, checksums and sizes below come from the sound files, so without them every
    // story would fail; this stops early and gives the reason.
    ASSERT_TRUE(d.soundsReady) << d.soundError.toStdString();
    const QString domain = kBase + QStringLiteral("/files/audio/");
    int refused = 0, withText = 0;
    for (const CatalogueStory& s : d.catalogue.stories()) {
        const QJsonObject record = methods.storyRecord(s, kBase, true);
        const auto song = Song::buildSongObjectForDict(record.toVariantMap(), domain);
        // The same record is applied a second time to the finished song. The chapter count checked
        // below must still match, so an update has to replace the chapters and not append them
        // again.
        song->updateSongWithDictionary(record.toVariantMap(), domain);
        EXPECT_EQ(song->sid, s.id);
        EXPECT_EQ(song->name, s.name);
        EXPECT_EQ(song->isMultichapter, s.isMultichapter());
        EXPECT_EQ(song->chapterSongs.size(), s.chapters.size());
        EXPECT_TRUE(song->url.startsWith(domain)) << s.id;
        EXPECT_EQ(song->downUrl, song->url);
        // An MD5 sum written in hex has 32 digits.
        EXPECT_EQ(song->md5hash.size(), 32) << s.id;
        EXPECT_GT(song->filesize, 0);
        EXPECT_FALSE(song->time.isEmpty());
        EXPECT_FALSE(song->faceUrl.isEmpty());
        EXPECT_EQ(song->isOriginal, s.original);
        refused += song->isDisallowDownload;
        withText += song->hasLyrics;
        // the file behind the address has that checksum
        const QString soundId = song->url.mid(domain.size()).chopped(4);
        ASSERT_NE(d.sounds.file(soundId), nullptr) << soundId.toStdString();
        EXPECT_EQ(d.sounds.file(soundId)->md5, song->md5hash);
        // A chapter's songId is itself the key of its sound file, so nothing has to be cut out of
        // the address. Address, checksum and size must all belong to that one file, or a download
        // would fail its check.
        for (const auto& c : song->chapterSongs) {
            ASSERT_NE(d.sounds.file(c->songId), nullptr) << c->songId.toStdString();
            EXPECT_EQ(c->url, domain + c->songId + QStringLiteral(".mp3"));
            EXPECT_EQ(c->md5hash, d.sounds.file(c->songId)->md5);
            EXPECT_EQ(c->filesize, d.sounds.file(c->songId)->size);
        }
    }
    // An exact number, so marking another story as not for download in the sample data means
    // changing it here too.
    EXPECT_EQ(refused, 2);
    EXPECT_GT(withText, 50);
    // At least one story has to be without a text, so that this case is covered as well.
    EXPECT_LT(withText, d.catalogue.stories().size());
}
