// The sample catalogue's data files: enough content in the shapes the store
// front, the lists and the bought-story list need.
#include "SandboxFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// One Han character anywhere is enough, so a name that mixes Chinese with digits or Latin letters
// passes; an empty string fails.
bool isChinese(const QString& s)
{
    // Static, so the pattern is built once and not again for each story.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return s.contains(han);
}

} // namespace

TEST(CatalogueData, HoldsAboutSixtyChineseStoriesInEightCategoriesAQuarterWithChapters)
{
    const Catalogue& c = SandboxData::shared().catalogue;
    ASSERT_GE(c.stories().size(), 60);
    int multi = 0;
    QSet<QString> topCats;
    for (const QJsonValue& v : c.categories())
        if (v.toObject().value(QStringLiteral("cat_parent")).toString() == QLatin1String("0"))
            topCats << v.toObject().value(QStringLiteral("cat_code")).toString();
    EXPECT_GE(topCats.size(), 8);
    EXPECT_TRUE(topCats.contains(QStringLiteral("6707")) && topCats.contains(QStringLiteral("6708")));
    // The set lives outside the story loop, so a chapter id has to be unique in the whole
    // catalogue and not just within its own story.
    QSet<qint64> chapterIds;
    for (const CatalogueStory& s : c.stories()) {
        EXPECT_TRUE(isChinese(s.name)) << s.id;
        EXPECT_TRUE(isChinese(s.description)) << s.id;
        EXPECT_FALSE(s.text.isEmpty()) << s.id;
        EXPECT_LE(s.ageFrom, s.ageTo) << s.id;
        EXPECT_FALSE(c.authorName(s.authorId).isEmpty()) << s.id;
        // A story may carry the code of a sub-category instead of a top one. categoryCodes(top)
        // lists the children too, so a story filed under 67011 would be found through 6701. One
        // matching code is enough.
        bool inTop = false;
        for (const QString& code : s.cats)
            for (const QString& top : topCats)
                inTop = inTop || c.categoryCodes(top).contains(code);
        EXPECT_TRUE(inTop) << s.id;
        if (s.isMultichapter()) {
            ++multi;
            EXPECT_GE(s.chapters.size(), 2) << s.id;
            for (const CatalogueChapter& ch : s.chapters) {
                EXPECT_FALSE(chapterIds.contains(ch.id)) << ch.id;
                chapterIds << ch.id;
            }
        }
    }
    // Multiplying keeps the bounds in whole numbers: with 60 stories, between 12 and 20 must have
    // chapters.
    EXPECT_GE(multi * 5, c.stories().size());  // at least a fifth, about a quarter
    EXPECT_LE(multi * 3, c.stories().size());
}

TEST(CatalogueData, ListsNameOnlyStoriesThatExist)
{
    const Catalogue& c = SandboxData::shared().catalogue;
    // The key is the field that holds the story ids in each list entry, so scenes, which have two
    // such fields, are checked once for each. An empty list fails, since the loops would otherwise
    // pass without checking anything.
    auto check = [&](const QJsonArray& list, const char* key) {
        EXPECT_FALSE(list.isEmpty()) << key;
        for (const QJsonValue& v : list)
            for (const QJsonValue& id : v.toObject().value(QLatin1String(key)).toArray())
                EXPECT_NE(c.story(id.toInteger()), nullptr) << key << " " << id.toInteger();
    };
    check(c.topics(), "audios");
    check(c.scenes(), "audios");
    check(c.scenes(), "most_select");
    ASSERT_FALSE(c.buyers().isEmpty());
    const QJsonArray orders = c.orders(c.buyers().first());
    EXPECT_GE(orders.size(), 3);
    // Every order names a story of the catalogue, but the one order whose story
    // has left the shop (its id goes out as null).
    int gone = 0;
    for (const QJsonValue& o : orders) {
        if (o.toObject().value(QStringLiteral("obj_id")).isNull()) {
            ++gone;
            // A null id read as a number would become 0 and be looked up as a story, so this order
            // is counted and skipped.
            continue;
        }
        EXPECT_NE(c.story(o.toObject().value(QStringLiteral("obj_id")).toInteger()), nullptr);
    }
    EXPECT_EQ(gone, 1);
    EXPECT_GE(c.toplists().size(), 3);
    EXPECT_FALSE(c.ads().value(QStringLiteral("home")).toArray().isEmpty());
    EXPECT_FALSE(c.ads().value(QStringLiteral("preload")).toArray().isEmpty());
}

TEST(CatalogueData, CategoryFilterTakesChildrenAndOldCodes)
{
    const Catalogue& c = SandboxData::shared().catalogue;
    EXPECT_TRUE(c.categoryCodes(QStringLiteral("6701")).contains(QStringLiteral("67011")));
    // the built-in banners of the app name categories by older codes
    EXPECT_EQ(c.categoryCodes(QStringLiteral("12029")).first(), QStringLiteral("6701"));
    EXPECT_EQ(c.categoryCodes(QStringLiteral("10717")).first(), QStringLiteral("6707"));
}

TEST(CatalogueData, MissingFolderIsReported)
{
    // A catalogue of its own, because loading into the shared one could spoil the data the other
    // tests read.
    Catalogue c;
    QString error;
    EXPECT_FALSE(c.load(QStringLiteral("/nonexistent/folder"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("stories.json")));
}
