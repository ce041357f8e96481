// The app's API client against the stand-in server: every catalogue and
// playback method answers with the fields that the screens read, and the
// files that the answers point to download whole or in parts.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>

#include "catalogue/CatalogueService.h"
#include "SandboxServer.h"
#include "TestHome.h"
#include "api/ApiBizGetOrderedGoodListHelper.h"
#include "api/ApiQivEventLogHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivGetAudioScenes.h"
#include "api/ApiQivGetAudioTopics.h"
#include "api/ApiQivGetHotKeywordsHelper.h"
#include "api/ApiQivGetObjAttrsHelper.h"
#include "api/ApiQivRegDeviceHelper.h"
#include "api/ApiQivUploadActiveDeviceInfoHelper.h"
#include "api/ApiWenloGetAudioInfoHelper.h"
#include "api/ApiWenloGetAudioListHelper.h"
#include "api/ApiWenloGetAudioTextContentHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/ApiWenloGetTopListHelper.h"
#include "api/ApiWenloPreloadHelper.h"
#include "api/ApiWenloSearchAudioHelper.h"
#include "app/AppDelegate.h"
#include "model/AdItem.h"
#include "model/Chapter.h"
#include "model/PurchaseGoods.h"
#include "model/Scene.h"
#include "model/Song.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "player/LrcParser.h"

namespace {

// Keeps a copy of whichever outcome arrives. While both members are empty the request is still
// running, which is the condition that ask() waits on.
struct OneAnswer : XmlRpcConnectionDelegate {
    std::optional<XmlRpcResponse> response;
    std::optional<NetworkError> error;
    void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& r) override { response = r; }
    void requestDidFailWithError(const XmlRpcRequest&, const NetworkError& e) override { error = e; }
};

// Lower-case hex of 32 characters, the form in which the server states md5hash, so the two compare
// as plain strings.
QString md5Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Gives each test its own running server and an API client pointed at it. A test sends API calls
// through ask(), which returns the decoded result map, and fetches the files named in that map
// with get(). Both wait inside the call, so a test reads as a straight sequence although the
// client works with callbacks.
class ServerClientTest : public HomeTest {
protected:
    void SetUp() override
    {
        // The server has to run before its address is read below; a failed start ends the set-up
        // here and the test body is skipped.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(CatalogueService::instance().error().isEmpty()) << CatalogueService::instance().error().toStdString();
        // The reset comes before the address is set, so the address lands on the shared object
        // that the requests of this test will use.
        AppDelegate::resetShared();
        AppDelegate::shared()->selectedAPIURL = server.apiUrl();
        UserDefaults::standard().setString(QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), QStringLiteral("qiv_device_id"));
        // The answer about reachability is fixed, so the tests do not depend on the network state
        // of the machine.
        HttpClient::setReachableOverride(true);
    }
    void TearDown() override
    {
        // idle connections closed first, so the server stops at once
        HttpClient::managerForCurrentThread()->clearConnectionCache();
        // The override is static and would otherwise stay in force for tests that run later in the
        // same process.
        HttpClient::setReachableOverride(std::nullopt);
        server.stop();
        AppDelegate::resetShared();
    }

    // Sends the request and decodes its answer with a response object of the
    // same class; the test fails when no decodable answer with retcode 0 comes.
    template <class Helper>
    QVariantMap ask(ApiBaseHelper& request, Helper answer, qint64 expectedRetcode = 0)
    {
        // Request and answer are separate objects: the request only sends, and the answer object,
        // passed by value, decodes what this delegate caught.
        OneAnswer delegate;
        EXPECT_TRUE(request.sendRequestWithXMLDelegate(&delegate));
        // Sending only starts the call. The wait ends on a response or an error, whichever comes
        // first, or after 15 seconds, and a failure names the call.
        EXPECT_TRUE(waitUntil([&] { return delegate.response || delegate.error; }, 15000)) << request.msgtype().toStdString();
        // Without a response the optional must not be read. The empty map lets the caller go on,
        // and its own checks then fail on missing values.
        if (!delegate.response) {
            ADD_FAILURE() << request.msgtype().toStdString() << " failed: " << (delegate.error ? delegate.error->domain().toStdString() : "");
            return {};
        }
        // The response has to be set before anything is read from the answer: first the HTTP
        // check, then the return code, then the result.
        answer.setResponse(*delegate.response);
        EXPECT_EQ(answer.checkHttpResponse(), 0);
        // Refusals are tested through the same path: a caller passes the code it expects, such as
        // -2 for an unknown story.
        EXPECT_EQ(answer.retcode(), expectedRetcode) << request.msgtype().toStdString();
        // The function returns only the result map, so the return value is left in a member for
        // the test that needs it. A call that fails earlier leaves the old value there.
        lastRetvalue = answer.retvalue();
        return answer.resultMap();
    }

    // Returns whatever came, including error statuses and broken transfers, and leaves the
    // judgement to the caller. Only the lack of any result within 15 seconds fails here, and then
    // a default result is returned.
    HttpResult get(const QString& url, const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        HttpRequest r;
        r.url = QUrl(url);
        r.headers = headers;
        std::optional<HttpResult> result;
        HttpClient::send(r, [&](const HttpResult& res) { result = res; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 15000)) << url.toStdString();
        return result.value_or(HttpResult());
    }

    // Builds the stories with the app's own model, handing over the answer's audio_domain, which
    // chapter addresses need as their first part. An answer without "audios" gives an empty list.
    QList<std::shared_ptr<Song>> songsOf(const QVariantMap& result)
    {
        QList<std::shared_ptr<Song>> out;
        for (const QVariant& v : result.value(QStringLiteral("audios")).toList())
            out << Song::initWithDictionary(v, result.value(QStringLiteral("audio_domain")).toString());
        return out;
    }

    // addParam takes the value first and the name second, the reverse of the map's key and value.
    ApiWenloGetAudioListHelper listRequest(const QVariantMap& params)
    {
        ApiWenloGetAudioListHelper r(QStringLiteral("request"));
        for (auto it = params.begin(); it != params.end(); ++it)
            r.addParam(it.value(), it.key());
        return r;
    }

    // GoogleTest makes a new fixture object for each test, so likes, logged events and
    // misbehaviours set in one test do not reach another.
    SandboxServer server;
    qint64 lastRetvalue = 0;
};

} // namespace

TEST_F(ServerClientTest, PreloadCarriesBannersSettingsAndTheVersion)
{
    ApiWenloPreloadHelper r(QStringLiteral("request"));
    r.addParam(QStringLiteral("4"), QStringLiteral("age"));
    r.addParam(QStringLiteral("App Store"), QStringLiteral("market_channel_id"));
    // A comma-separated list of the parts wanted; the checks below look for each of the three in
    // the answer.
    r.addParam(QStringLiteral("ad,product_info,setting"), QStringLiteral("need"));
    const QVariantMap a = ask(r, ApiWenloPreloadHelper(QStringLiteral("response")));
    const QVariantList home = a.value(QStringLiteral("ad")).toMap().value(QStringLiteral("home")).toList();
    // An assertion, because with an empty list the loop below would check nothing and pass.
    ASSERT_GE(home.size(), 3);
    for (const QVariant& v : home) {
        // Read through the app's own model, so a renamed field on the server shows up here as an
        // empty title or a zero id.
        const auto ad = AdItem::initAdItemWithDict(v);
        EXPECT_GT(ad->adId, 0);
        EXPECT_FALSE(ad->title.isEmpty());
        EXPECT_TRUE(QStringList({"catlist", "showsonginfo", "song", "webopen", "atvwebopen", "safariweb"}).contains(ad->objType));
        // Web banners carry whole addresses on the server.
        if (!ad->url.isEmpty())
            EXPECT_TRUE(ad->url.startsWith(server.baseUrl())) << ad->url.toStdString();
        // The picture is really fetched; an address that merely looks right is not enough.
        EXPECT_EQ(get(ad->imageUrl).status, 200);
    }
    const QVariantMap setting = a.value(QStringLiteral("setting")).toMap();
    EXPECT_EQ(setting.value(QStringLiteral("interval_time_msgupdate")).toDouble(), 600000.0);
    EXPECT_EQ(setting.value(QStringLiteral("moreSwitch")).toMap().value(QStringLiteral("isOpen")).toInt(), 0);
    EXPECT_FALSE(a.value(QStringLiteral("product_info")).toMap().value(QStringLiteral("prd_version")).toString().isEmpty());
    // Not named in "need" above, yet it must be there as a list. A missing key would give an
    // invalid value of another type and fail.
    EXPECT_EQ(a.value(QStringLiteral("push_msg")).typeId(), QMetaType::QVariantList);
}

TEST_F(ServerClientTest, CategoriesHaveTilesAndAgeScopes)
{
    ApiWenloGetCatListHelper r(QStringLiteral("request"));
    const QVariantList cats = ask(r, ApiWenloGetCatListHelper(QStringLiteral("response"))).value(QStringLiteral("cats")).toList();
    ASSERT_GE(cats.size(), 8);
    QStringList top;
    for (const QVariant& v : cats) {
        const QVariantMap c = v.toMap();
        for (const char* key : {"cat_code", "cat_name", "cat_parent", "cat_icon_url", "cat_banner_url", "cat_group_age_scope"})
            EXPECT_FALSE(c.value(QLatin1String(key)).toString().isEmpty()) << key;
        // A parent of "0" marks a category of the top level. It is still a non-empty text, so it
        // passes the check above.
        if (c.value(QStringLiteral("cat_parent")).toString() == QLatin1String("0"))
            top << c.value(QStringLiteral("cat_code")).toString();
    }
    EXPECT_GE(top.size(), 8);
    EXPECT_TRUE(top.contains(QStringLiteral("6707")) && top.contains(QStringLiteral("6708")));
    // a big tile's picture is twice as high as a small one's
    const QImage big = QImage::fromData(get(server.baseUrl() + QStringLiteral("/files/covers/bigcat-6708.png")).body);
    const QImage small = QImage::fromData(get(cats.first().toMap().value(QStringLiteral("cat_icon_url")).toString()).body);
    // A null picture has height 0, and the ratio below divides by the small picture's height, so
    // both must have decoded.
    ASSERT_FALSE(big.isNull() || small.isNull());
    // 239 / 114 is about 2.10, so ratios from about 2.05 to 2.15 pass. The tolerance leaves room
    // for rounding to whole pixels, while an exact 2.0 would fail.
    EXPECT_NEAR(double(big.height()) / small.height(), 239.0 / 114.0, 0.05);
}

TEST_F(ServerClientTest, StoryListsPageAndBuildStoriesWithChapters)
{
    // The latest stories in pages of 20: a short page ends the list.
    QStringList seen;
    // Five pages are the upper limit, so a server that never sends a short page cannot keep the
    // loop going. If the total is a multiple of 20, the next page is empty and ends the list as
    // well.
    for (int page = 1; page <= 5; ++page) {
        auto r = listRequest({{"listtype", "update"}, {"age", "all"}, {"catfilter", "all"}, {"price", "0.0"},
                              {"page", QString::number(page)}, {"pagesize", "20"}});
        const auto songs = songsOf(ask(r, ApiWenloGetAudioListHelper(QStringLiteral("response"))));
        for (const auto& s : songs) {
            // A story whose id is missing or null has the sid -1.
            EXPECT_NE(s->sid, -1);
            seen << s->songId;
        }
        if (songs.size() < 20)
            break;
    }
    // The server runs in this process, so its catalogue can be read directly. A story repeated on
    // two pages makes the total too high, one lost between pages makes it too low.
    EXPECT_EQ(seen.size(), CatalogueService::instance().catalogue().stories().size());

    // A story of chapters: chapter addresses are the domain followed by the entry's value.
    auto r = listRequest({{"listtype", "audiolist-bytopic"}, {"topic_id", "204"}, {"age", "all"}, {"catfilter", "all"},
                          {"price", "0.0"}, {"page", "1"}, {"pagesize", "20"}});
    const auto songs = songsOf(ask(r, ApiWenloGetAudioListHelper(QStringLiteral("response"))));
    // Keeps the last story of chapters found in the topic. It stays null if there is none, which
    // the assertion after the loop catches before it is used.
    std::shared_ptr<Song> multi;
    for (const auto& s : songs)
        if (s->isMultichapter)
            multi = s;
    ASSERT_TRUE(multi);
    // The count is announced as a text of its own beside the chapters, and the two must agree.
    EXPECT_EQ(multi->chapterSongs.size(), multi->chapterNumber.toInt());
    const auto& chapter = multi->chapterSongs.at(1);
    // The second chapter: the position in the list starts at 0, audioIndex at 1.
    EXPECT_EQ(chapter->audioIndex, 2);
    // Story id and chapter id joined by an underscore, which is also the file name: sid 5002 in
    // story 1001 gives 1001_5002 and the file 1001_5002.mp3.
    EXPECT_EQ(chapter->songId, QStringLiteral("%1_%2").arg(multi->songId).arg(chapter->sid));
    EXPECT_EQ(chapter->url, server.baseUrl() + QStringLiteral("/files/audio/") + chapter->songId + QStringLiteral(".mp3"));
    const HttpResult file = get(chapter->downUrl);
    EXPECT_EQ(file.status, 200);
    // Hash and size come from the list answer, the bytes from the download, so this ties the
    // catalogue's figures to the real file.
    EXPECT_EQ(md5Of(file.body), chapter->md5hash);
    EXPECT_EQ(file.body.size(), chapter->filesize);
    EXPECT_FALSE(chapter->time.isEmpty());
}

TEST_F(ServerClientTest, EveryListTypeTheScreensSendAnswers)
{
    // Only the parameters that set one list apart; price and paging are the same for all and are
    // added in the loop. The age comes in two forms, as a number in "age" or as a range such as
    // 3_4 in "cate_age".
    const QList<QVariantMap> lists = {
        {{"listtype", "sameage-play"}, {"age", "3.6"}, {"catfilter", "all"}},
        {{"listtype", "tophot"}, {"age", "5.1"}, {"catfilter", "all"}},
        {{"listtype", "update"}, {"cate_age", "3_4"}, {"catfilter", "6703"}},
        {{"listtype", "update"}, {"age", "0.5"}, {"catfilter", "10717"}},
        {{"listtype", "byscene"}, {"age", "3.0"}, {"scene_id", "103"}},
        {{"listtype", "byauthor"}, {"author_id", "5"}},
    };
    for (const QVariantMap& params : lists) {
        QVariantMap p = params;
        p.insert(QStringLiteral("price"), QStringLiteral("0.0"));
        p.insert(QStringLiteral("page"), QStringLiteral("1"));
        p.insert(QStringLiteral("pagesize"), QStringLiteral("20"));
        auto r = listRequest(p);
        const QVariantMap a = ask(r, ApiWenloGetAudioListHelper(QStringLiteral("response")));
        // An unknown type or filter could still answer with retcode 0 and no stories, so an empty
        // list counts as a failure too.
        EXPECT_FALSE(songsOf(a).isEmpty()) << params.value("listtype").toString().toStdString() << " " << params.value("catfilter").toString().toStdString();
        // The scene's list is also checked for its background picture, which must be there to
        // download.
        if (params.value("listtype") == QLatin1String("byscene"))
            EXPECT_EQ(get(a.value(QStringLiteral("background_url")).toString()).status, 200);
    }
    // The add-stories lists are routed back by the suffix of the call's name.
    for (int type : {-1, -2}) {
        // initWithListType chooses the name of the call from the type, so the request cannot be
        // made with listRequest() as above.
        auto r = ApiWenloGetAudioListHelper::initWithListType(type);
        // Type -1 goes with stories played at the same age, -2 with those most selected for the
        // scene. Both get the same scene and age.
        r.addParam(type == -1 ? QStringLiteral("sameage-play") : QStringLiteral("byscene-most-select"), QStringLiteral("listtype"));
        r.addParam(QStringLiteral("103"), QStringLiteral("scene"));
        r.addParam(QStringLiteral("3.0"), QStringLiteral("age"));
        r.addParam(QStringLiteral("1"), QStringLiteral("page"));
        r.addParam(QStringLiteral("20"), QStringLiteral("pagesize"));
        EXPECT_FALSE(songsOf(ask(r, ApiWenloGetAudioListHelper(QStringLiteral("response")))).isEmpty()) << type;
        // The server must have received the full name that the request was sent under; the app
        // relies on it to tell the two lists apart.
        EXPECT_EQ(server.lastCall()->xmlMethod, r.msgtype());
    }
}

TEST_F(ServerClientTest, StoryInformationUpdatesTheStoryWithItsDetails)
{
    ApiWenloGetAudioInfoHelper r(QStringLiteral("request"));
    r.addParam(QStringLiteral("1001"), QStringLiteral("audio_id"));
    const QVariantMap a = ask(r, ApiWenloGetAudioInfoHelper(QStringLiteral("response")));
    // Starts from an empty story and updates it, so every value checked below can only come from
    // this answer or from the defaults.
    auto song = std::make_shared<Song>();
    song->updateSongWithDictionary(a.value(QStringLiteral("audio")), a.value(QStringLiteral("audio_domain")).toString());
    EXPECT_EQ(song->sid, 1001);
    EXPECT_EQ(song->name, QStringLiteral("丑小鸭"));
    EXPECT_FALSE(song->writer.isEmpty());
    EXPECT_FALSE(song->author.isEmpty());
    EXPECT_FALSE(song->tags.isEmpty());
    EXPECT_FALSE(song->ageLabel.isEmpty());
    EXPECT_FALSE(song->taxonomy.isEmpty());
    EXPECT_TRUE(song->hasLyrics);
    EXPECT_TRUE(song->isMultichapter);
    EXPECT_EQ(song->chapterSongs.size(), 3);
    // Both lists must have entries, or the loop over their sum would leave one of them unchecked.
    ASSERT_FALSE(song->relatedCloseAudio.isEmpty());
    ASSERT_FALSE(song->relatedAudio.isEmpty());
    for (const QVariant& v : song->relatedCloseAudio + song->relatedAudio) {
        const QVariantMap m = v.toMap();
        EXPECT_FALSE(m.value(QStringLiteral("audio_id")).toString().isEmpty());
        EXPECT_FALSE(m.value(QStringLiteral("audio_name")).toString().isEmpty());
        EXPECT_TRUE(m.value(QStringLiteral("audio_icon")).toString().startsWith(QStringLiteral("http://")));
        // The flag travels as the text "0" or "1". A missing field reads as an empty text and
        // fails here.
        EXPECT_TRUE(QStringList({"0", "1"}).contains(m.value(QStringLiteral("is_yuanchuang")).toString()));
    }
    EXPECT_EQ(get(song->faceUrl).status, 200);
    // a story the server does not know
    ApiWenloGetAudioInfoHelper unknown(QStringLiteral("request"));
    unknown.addParam(QStringLiteral("999999"), QStringLiteral("audio_id"));
    // The refusal is checked twice: by the code -2, and by the absence of the "audio" key, so that
    // no empty story can be taken for a real one.
    EXPECT_FALSE(ask(unknown, ApiWenloGetAudioInfoHelper(QStringLiteral("response")), -2).contains(QStringLiteral("audio")));
}

TEST_F(ServerClientTest, SearchPagesByTenWithSuggestions)
{
    ApiWenloSearchAudioHelper r(QStringLiteral("request"));
    r.addParam(QStringLiteral("成语"), QStringLiteral("keyword"));
    r.addParam(QStringLiteral("all"), QStringLiteral("age"));
    r.addParam(QStringLiteral("50"), QStringLiteral("orderby"));
    r.addParam(QStringLiteral("1"), QStringLiteral("page"));
    r.addParam(QStringLiteral("10"), QStringLiteral("pagesize"));
    const QVariantMap a = ask(r, ApiWenloSearchAudioHelper(QStringLiteral("response")));
    const auto songs = songsOf(a);
    ASSERT_FALSE(songs.isEmpty());
    // The page size is an upper limit, so fewer hits than 10 are fine; the assertion above only
    // rules out none.
    EXPECT_LE(songs.size(), 10);
    EXPECT_FALSE(a.value(QStringLiteral("suggestions")).toList().isEmpty());
    // Sent with the keyword alone. A search without hits is a success: ask() still expects retcode
    // 0, and the list is simply empty.
    ApiWenloSearchAudioHelper none(QStringLiteral("request"));
    none.addParam(QStringLiteral("没有这个故事"), QStringLiteral("keyword"));
    EXPECT_TRUE(ask(none, ApiWenloSearchAudioHelper(QStringLiteral("response"))).value(QStringLiteral("audios")).toList().isEmpty());
}

TEST_F(ServerClientTest, TextContentOfAChapterAndOfASong)
{
    ApiWenloGetAudioTextContentHelper chapter(QStringLiteral("request"));
    chapter.addParam(QStringLiteral("1001"), QStringLiteral("audio_id"));
    // The chapter id picks one chapter's text of story 1001; the phrase looked for below must
    // stand in that text.
    chapter.addParam(QStringLiteral("5002"), QStringLiteral("chapter_id"));
    const QString story = ask(chapter, ApiWenloGetAudioTextContentHelper(QStringLiteral("response"))).value(QStringLiteral("audio_content")).toString();
    EXPECT_TRUE(story.contains(QStringLiteral("冬天很冷")));
    // A told story has no time marks, so the parser must report it as untimed, while the song
    // below must come out as timed.
    EXPECT_FALSE(LrcParser::parse(story).timed);

    ApiWenloGetAudioTextContentHelper song(QStringLiteral("request"));
    song.addParam(QStringLiteral("1016"), QStringLiteral("audio_id"));  // a song
    const QVariantMap a = ask(song, ApiWenloGetAudioTextContentHelper(QStringLiteral("response")));
    const LrcParser::Result lyrics = LrcParser::parse(a.value(QStringLiteral("audio_content")).toString());
    EXPECT_TRUE(lyrics.timed);
    // One line would not show that the text was split, so at least two are asked for.
    EXPECT_GE(lyrics.lines.size(), 2);
    // the same text as a file
    EXPECT_EQ(QString::fromUtf8(get(a.value(QStringLiteral("lyrics_url")).toString()).body), a.value(QStringLiteral("audio_content")).toString());

    ApiWenloGetAudioTextContentHelper without(QStringLiteral("request"));
    without.addParam(QStringLiteral("1044"), QStringLiteral("audio_id"));  // a song without a text
    const QVariantMap b = ask(without, ApiWenloGetAudioTextContentHelper(QStringLiteral("response")));
    // Both checks are needed: value() on a missing key is null too, so only contains() shows that
    // the server sent the field with a null in it.
    EXPECT_TRUE(b.contains(QStringLiteral("audio_content")));
    EXPECT_TRUE(b.value(QStringLiteral("audio_content")).isNull());
}

TEST_F(ServerClientTest, ScenesTopListsTopicsAndAuthorsHavePictures)
{
    ApiQivGetAudioScenes scenes(QStringLiteral("request"));
    scenes.addParam(QString(), QStringLiteral("default"));
    scenes.addParam(QStringLiteral("all"), QStringLiteral("age"));
    const QVariantList list = ask(scenes, ApiQivGetAudioScenes(QStringLiteral("response"))).value(QStringLiteral("scene_list")).toList();
    // The assertion guards first() below, which must not be called on an empty list.
    ASSERT_GE(list.size(), 6);
    const auto scene = Scene::initWithDictionary(list.first());
    EXPECT_FALSE(scene->sceneId.isEmpty());
    EXPECT_FALSE(scene->sceneName.isEmpty());
    EXPECT_FALSE(scene->ageFrom.isEmpty());
    // Icon and head image are two addresses of the scene, and each has to lead to a file.
    EXPECT_EQ(get(scene->sceneIcon).status, 200);
    EXPECT_EQ(get(scene->headImageUrl).status, 200);

    ApiWenloGetTopListHelper tops(QStringLiteral("request"));
    const QVariantList topList = ask(tops, ApiWenloGetTopListHelper(QStringLiteral("response"))).value(QStringLiteral("toplist_list")).toList();
    ASSERT_GE(topList.size(), 3);
    // Each top list is checked, pictures included; for scenes, topics and authors the first entry
    // stands for the rest.
    for (const QVariant& v : topList) {
        EXPECT_FALSE(v.toMap().value(QStringLiteral("toplist_id")).toString().isEmpty());
        EXPECT_FALSE(v.toMap().value(QStringLiteral("toplist_name")).toString().isEmpty());
        EXPECT_EQ(get(v.toMap().value(QStringLiteral("toplist_icon")).toString()).status, 200);
    }

    ApiQivGetAudioTopics topics(QStringLiteral("request"));
    topics.addParam(QStringLiteral("20"), QStringLiteral("pagesize"));
    topics.addParam(QStringLiteral("audio"), QStringLiteral("type"));
    const QVariantList topicList = ask(topics, ApiQivGetAudioTopics(QStringLiteral("response"))).value(QStringLiteral("topics")).toList();
    ASSERT_GE(topicList.size(), 5);
    EXPECT_FALSE(topicList.first().toMap().value(QStringLiteral("topic_name")).toString().isEmpty());
    EXPECT_EQ(get(topicList.first().toMap().value(QStringLiteral("icon_url")).toString()).status, 200);

    // The general helper has no call of its own, so the request names its method. The answer
    // object only decodes and is made without one.
    ApiQivGeneralHelper authors(QStringLiteral("request"), QStringLiteral("qiv.getAuthors"));
    const QVariantList authorList = ask(authors, ApiQivGeneralHelper(QStringLiteral("response"))).value(QStringLiteral("authors")).toList();
    ASSERT_GE(authorList.size(), 10);
    EXPECT_FALSE(authorList.first().toMap().value(QStringLiteral("author_name")).toString().isEmpty());
    // An author without stories would lead to an empty list, so the first one must have a count
    // above 0.
    EXPECT_GT(authorList.first().toMap().value(QStringLiteral("audio_count")).toInt(), 0);
}

TEST_F(ServerClientTest, HotKeywordsAndTheLaunchAdvertisement)
{
    ApiQivGetHotKeywordsHelper hot(QStringLiteral("request"));
    hot.addParam(QStringLiteral("audio-search"), QStringLiteral("keyword_type"));
    const QVariantMap a = ask(hot, ApiQivGetHotKeywordsHelper(QStringLiteral("response")));
    const QVariantMap byAge = a.value(QStringLiteral("keywords_age")).toMap();
    ASSERT_FALSE(byAge.isEmpty());
    // The keys are ages with three more characters behind them. These are cut off and the rest
    // must read as a whole number, so a key of just three characters fails.
    for (auto it = byAge.begin(); it != byAge.end(); ++it) {
        bool isAge = false;
        it.key().chopped(3).toInt(&isAge);
        EXPECT_TRUE(isAge) << it.key().toStdString();
        EXPECT_FALSE(it.value().toList().first().toMap().value(QStringLiteral("qiv_keyword")).toString().isEmpty());
    }
    // Beside the lists by age there must also be a general one.
    EXPECT_FALSE(a.value(QStringLiteral("keywords")).toList().isEmpty());

    ApiQivGeneralHelper ads(QStringLiteral("request"), QStringLiteral("qiv.getAds"));
    ads.addParam(QStringLiteral("preload"), QStringLiteral("position"));
    const QVariantList list = ask(ads, ApiQivGeneralHelper(QStringLiteral("response"))).value(QStringLiteral("ads")).toList();
    ASSERT_FALSE(list.isEmpty());
    // The same model as for the banners of the preload answer, here filled from the list of
    // another call.
    const auto ad = AdItem::initAdItemWithDict(list.first());
    const QImage picture = QImage::fromData(get(ad->imageUrl).body);
    // The exact size also proves that the picture was decoded, since a null picture has the size 0
    // x 0.
    EXPECT_EQ(picture.size(), QSize(1024, 768));
    EXPECT_EQ(ad->objType, QStringLiteral("webopen"));
    EXPECT_EQ(get(ad->url).status, 200);
}

TEST_F(ServerClientTest, StatusCallCountsUnreadAndLogsOutAnUnknownToken)
{
    ApiQivGeneralHelper fresh(QStringLiteral("request"), QStringLiteral("qiv.checkNewCount"));
    fresh.addParam(QStringLiteral("checkvip_announcement_notification_feedback"), QStringLiteral("need"));
    // Called with no token stored by this test, in contrast to the second call below.
    fresh.addDevicePara();
    const QVariantMap a = ask(fresh, ApiQivGeneralHelper(QStringLiteral("response")));
    // The key itself must be missing when nobody is signed in, because its presence is what the
    // second half of the test looks at.
    EXPECT_FALSE(a.contains(QStringLiteral("token")));
    EXPECT_EQ(a.value(QStringLiteral("result")).toMap().value(QStringLiteral("announcement_count")).toInt(), 2);

    // Stored before the second request is built, so that the request can pick it up.
    UserDefaults::standard().setString(QStringLiteral("expired-token"), QStringLiteral("app_token"));
    ApiQivGeneralHelper expired(QStringLiteral("request"), QStringLiteral("qiv.checkNewCount"));
    expired.addParam(QStringLiteral("checkvip_announcement_notification_feedback"), QStringLiteral("need"));
    expired.addDevicePara();
    // An unknown token is not a failed call: ask() still expects retcode 0, and the sign-out is
    // read from the "token" field of the result.
    EXPECT_EQ(ask(expired, ApiQivGeneralHelper(QStringLiteral("response"))).value(QStringLiteral("token")).toInt(), 0);
}

TEST_F(ServerClientTest, DeviceCallsLikesAndClickStatistics)
{
    ApiQivRegDeviceHelper reg(QStringLiteral("request"));
    reg.addParam(QStringLiteral("abc123"), QStringLiteral("device_token"));
    ask(reg, ApiQivRegDeviceHelper(QStringLiteral("response")));
    EXPECT_EQ(lastRetvalue, 1);  // copied from "retValue"

    ApiQivUploadActiveDeviceInfoHelper active(QStringLiteral("request"));
    active.addParam(QStringLiteral("2007"), QStringLiteral("caller"));
    // The result map is not used; ask() itself checks that the call was answered with retcode 0.
    ask(active, ApiQivUploadActiveDeviceInfoHelper(QStringLiteral("response")));

    // The same like is sent twice. The first one counts and gives 1, the second finds it already
    // there and gives 0, so the order of the two values matters.
    for (int expected : {1, 0}) {
        ApiQivGeneralHelper like(QStringLiteral("request"), QStringLiteral("qiv.diggObj"));
        like.addParam(QStringLiteral("audio"), QStringLiteral("obj_type"));
        like.addParam(QStringLiteral("1020"), QStringLiteral("obj_id"));
        like.addParam(QStringLiteral("1"), QStringLiteral("diggvalue"));
        EXPECT_EQ(ask(like, ApiQivGeneralHelper(QStringLiteral("response"))).value(QStringLiteral("retvalue")).toInt(), expected);
    }

    ApiQivGetObjAttrsHelper attrs(QStringLiteral("request"));
    attrs.addParam(QStringLiteral("audio"), QStringLiteral("obj_type"));
    attrs.addParam(QStringLiteral("1020"), QStringLiteral("obj_id"));
    // Asks about the story liked just above, but checks only that the attributes are there, not
    // their values.
    EXPECT_TRUE(ask(attrs, ApiQivGetObjAttrsHelper(QStringLiteral("response"))).contains(QStringLiteral("attrs")));

    // Compared with the count before the call, so events logged by the earlier calls would not
    // matter.
    const int before = server.events().size();
    ApiQivEventLogHelper event(QStringLiteral("request"));
    event.addParam(QStringLiteral("click_play"), QStringLiteral("event"));
    event.addParam(QStringLiteral("search"), QStringLiteral("tag"));
    event.addParam(QStringLiteral("1020"), QStringLiteral("obj_id"));
    ask(event, ApiQivEventLogHelper(QStringLiteral("response")));
    EXPECT_EQ(server.events().size(), before + 1);
}

TEST_F(ServerClientTest, BoughtStoriesOfTheSignedInMember)
{
    // Makes a new request each time, so the second one is built after the token has been stored.
    auto request = [] {
        ApiBizGetOrderedGoodListHelper r(QStringLiteral("request"));
        r.addParam(QStringLiteral("audio"), QStringLiteral("good_type"));
        r.addParam(QStringLiteral("1"), QStringLiteral("pay_status"));
        r.addParam(QStringLiteral("1"), QStringLiteral("page"));
        r.addParam(QStringLiteral("10"), QStringLiteral("pagesize"));
        return r;
    };
    auto signedOut = request();
    // The refusal has its own code, which is passed to ask() as the expected one; otherwise ask()
    // would fail the test.
    ask(signedOut, ApiBizGetOrderedGoodListHelper(QStringLiteral("response")), SandboxServer::kNotLoggedIn);

    UserDefaults::standard().setString(QStringLiteral("sandbox-demo-token"), QStringLiteral("app_token"));
    auto signedIn = request();
    const QVariantList orders = ask(signedIn, ApiBizGetOrderedGoodListHelper(QStringLiteral("response"))).value(QStringLiteral("order_list")).toList();
    ASSERT_GE(orders.size(), 3);
    // Counts the orders without a story id. The order itself must still come, and its song object
    // must exist, so the list can show it.
    int nullIds = 0;
    for (const QVariant& v : orders) {
        const auto goods = PurchaseGoods::initWithDictionary(v);
        ASSERT_TRUE(goods->song);
        // The order whose story left the shop comes with a null id.
        if (goods->song->sid == -1) {
            ++nullIds;
            // The remaining checks are passed over, since they ask for an id above 0 and a name.
            continue;
        }
        EXPECT_GT(goods->song->sid, 0);
        EXPECT_FALSE(goods->song->name.isEmpty());
        EXPECT_EQ(goods->buyerId, QStringLiteral("10001"));
        EXPECT_FALSE(goods->lastPayTime.isEmpty());
        EXPECT_GT(goods->orderPrice, 0.0f);
    }
    // Exactly one: with none the null id would not have been tested at all, and more would mean
    // that known stories lose their ids.
    EXPECT_EQ(nullIds, 1);
}

TEST_F(ServerClientTest, AudioDownloadedInTwoPartsEqualsTheWholeFile)
{
    ApiWenloGetAudioInfoHelper r(QStringLiteral("request"));
    r.addParam(QStringLiteral("1002"), QStringLiteral("audio_id"));
    // Built without the audio domain, so downUrl has to be a whole address as the server sends it.
    const auto song = Song::initWithDictionary(ask(r, ApiWenloGetAudioInfoHelper(QStringLiteral("response"))).value(QStringLiteral("audio")));
    ASSERT_EQ(song->md5hash.size(), 32);

    // The whole file comes first, as the measure for the joined parts below.
    const HttpResult whole = get(song->downUrl);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(md5Of(whole.body), song->md5hash);
    EXPECT_EQ(whole.body.size(), song->filesize);

    // Both ends of a range are included. With 30000 bytes the cut is 10000: the head asks for
    // 0-9999, the tail for 10000 to the end, and no byte comes twice or is left out.
    const qint64 cut = song->filesize / 3;
    const HttpResult head = get(song->downUrl, {{"Range", "bytes=0-" + QByteArray::number(cut - 1)}});
    const HttpResult tail = get(song->downUrl, {{"Range", "bytes=" + QByteArray::number(cut) + "-"}});
    // 206 shows that the range was honoured; a server that ignores it answers 200 with the whole
    // file.
    EXPECT_EQ(head.status, 206);
    EXPECT_EQ(tail.status, 206);
    // The open end is filled in by the server. With the 30000 bytes from above this reads "bytes
    // 10000-29999/30000", the last position being one less than the size.
    EXPECT_EQ(tail.header("Content-Range"), "bytes " + QByteArray::number(cut) + "-" + QByteArray::number(song->filesize - 1) + "/" +
                                                QByteArray::number(song->filesize));
    // Equal bytes show that a download can be taken up again at the cut; the hash then checks the
    // joined file just as the app's own data describes it.
    EXPECT_EQ(head.body + tail.body, whole.body);
    EXPECT_EQ(md5Of(head.body + tail.body), song->md5hash);
}

TEST_F(ServerClientTest, FileMisbehaviourIsSetThroughTheServer)
{
    const QString url = server.baseUrl() + QStringLiteral("/files/audio/1003.mp3");
    Misbehaviour missing;
    missing.httpStatus = 404;
    // Used up by the first matching request, which is why the second get() below already succeeds.
    missing.times = 1;
    // Set for the folder, so it applies to the file 1003.mp3 in it without naming it.
    server.setMisbehaviour(QStringLiteral("/files/audio"), missing);
    const HttpResult first = get(url);
    EXPECT_EQ(first.status, 404);
    // An error status is reported twice, as the status and as an error of the HTTP kind. The
    // assertion guards the access to the optional on the next line.
    ASSERT_TRUE(first.error);
    EXPECT_TRUE(first.error->isHttp());
    EXPECT_EQ(get(url).status, 200);  // only once

    Misbehaviour cut;
    cut.dropAfterBytes = 2000;
    // The rule goes by the path alone, so the server's base address is cut off the front and
    // /files/audio/1003.mp3 is left.
    server.setMisbehaviour(url.mid(server.baseUrl().size()), cut);
    const HttpResult dropped = get(url);
    EXPECT_TRUE(dropped.error.has_value());
    // The limit is an upper bound: the connection may break before the client has read all that
    // was sent.
    EXPECT_LE(dropped.body.size(), 2000);
    // Taken away before the next rule is set, so that the two cannot act together.
    server.clearMisbehaviour();

    // closed at byte 3000 of the file, whatever range is asked for: what
    // ends before it comes whole, the rest is cut there
    Misbehaviour early;
    early.closeAtByte = 3000;
    server.setMisbehaviour(url.mid(server.baseUrl().size()), early);
    EXPECT_TRUE(get(url).error.has_value());
    // This range begins exactly at the closing point, so nothing of it can arrive. The next one,
    // 2000-3999, crosses the point and is cut in the middle.
    EXPECT_TRUE(get(url, {{"Range", "bytes=3000-"}}).error.has_value());
    EXPECT_TRUE(get(url, {{"Range", "bytes=2000-3999"}}).error.has_value());
    // The last byte asked for is 2999, just before the closing point, so all of it arrives: 2999 -
    // 1000 + 1 = 2000 bytes.
    const HttpResult before = get(url, {{"Range", "bytes=1000-2999"}});
    EXPECT_FALSE(before.error.has_value());
    EXPECT_EQ(before.body.size(), 2000);
    server.clearMisbehaviour();

    // every file slowed: 10 kB at 20 kB/s
    Misbehaviour slow;
    slow.bytesPerSecond = 20000;
    slow.times = 1;
    // Here the rule is set for the word "files" and not for a path.
    server.setMisbehaviour(QStringLiteral("files"), slow);
    QElapsedTimer t;
    t.start();
    const HttpResult part = get(url, {{"Range", "bytes=0-9999"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body.size(), 10000);
    // 10000 bytes at 20000 a second take about 500 ms. The limit is lower, because the pace need
    // not be exact, but far above what an unslowed local transfer takes.
    EXPECT_GE(t.elapsed(), 400);

    // stalled after 1000 bytes: the client's inactivity limit ends it as a time-out
    Misbehaviour stall;
    stall.stallAfterBytes = 1000;
    stall.times = 1;
    server.setMisbehaviour(QStringLiteral("/files/audio"), stall);
    // Sent by hand, because get() offers no way to set a time limit.
    HttpRequest r;
    r.url = QUrl(url);
    // Much shorter than the 10 seconds waited below, so it is the client that gives up and not the
    // test.
    r.timeoutMs = 500;
    std::optional<HttpResult> stalled;
    HttpClient::send(r, [&](const HttpResult& res) { stalled = res; });
    ASSERT_TRUE(waitUntil([&] { return stalled.has_value(); }, 10000));
    ASSERT_TRUE(stalled->error.has_value());
    // A stalled transfer must be told apart from the dropped ones above, which are errors as well.
    EXPECT_TRUE(stalled->error->isTimedOut());
}

TEST_F(ServerClientTest, ServerProgramStartsQuicklyOnceTheAudioExists)
{
    // the audio is in the cache: this process's server made or found it
    const QString program = QStringLiteral(WENLO_BUILD_DIR "/tools/sandbox-server/sandbox-server");
    // The program is a separate build target, so a missing file is reported here and not as a
    // failed start.
    ASSERT_TRUE(QFile::exists(program));
    QProcess p;
    QElapsedTimer t;
    t.start();
    // Port 0 lets the system pick a free one, so the program cannot clash with a server already
    // running. The real port is read from its output below.
    p.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    // Ends when the program reports that it listens, when it exits, or after 10 seconds. The
    // output is gathered over the rounds, since the word may arrive in pieces.
    while (!out.contains("listening") && t.elapsed() < 10000 && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    // Taken right after the loop, so that the checks and the download below do not add to the
    // measured start.
    const qint64 elapsed = t.elapsed();
    ASSERT_TRUE(out.contains("listening")) << out.toStdString() << p.readAllStandardError().toStdString();
    // The loop waits longer than this limit allows, so a slow start fails as slow and not as a
    // program that never listened.
    EXPECT_LT(elapsed, 2000);
    // Captures the part of the printed address before /api.php, that is scheme, host and port, to
    // which the file path is then added.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(http://\\S+)/api.php")).match(QString::fromUtf8(out));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(get(m.captured(1) + QStringLiteral("/files/covers/story-1001.png")).status, 200);
    // Idle connections are closed first, as in TearDown(), so the program has none left open when
    // it is asked to stop.
    HttpClient::managerForCurrentThread()->clearConnectionCache();
    p.terminate();
    p.waitForFinished(5000);
}
