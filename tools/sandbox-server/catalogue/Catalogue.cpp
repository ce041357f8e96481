/*
 * Reads the sandbox's JSON data files into memory and answers look-ups on them by id, alias or
 * user. load() has to succeed before the look-ups can give anything: it turns stories and chapters
 * into structs, with a hash from story id to list position, and keeps the rest as JSON apart from
 * a hash of category aliases. story() is the base on which chapter() and findSound() build. The
 * pointers these hand out lead into the story list, so they hold until the next load().
 */
#include "Catalogue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>
#include <QtGlobal>

namespace {

// Writes *out on success alone, so a failed read leaves the caller's object as it was. error may
// be null.
bool readJson(const QString& dir, const QString& name, QJsonObject* out, QString* error)
{
    QFile f(dir + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(f.fileName());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // False both for broken JSON and for a valid file whose top level is an array, so one test
    // covers both.
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(f.fileName(), pe.errorString());
        return false;
    }
    *out = doc.object();
    return true;
}

// Takes ids written either way: ["a", 12] becomes "a", "12". A missing or non-array value gives an
// empty list.
QStringList toStrings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << (e.isString() ? e.toString() : QString::number(e.toInteger()));
    return out;
}

} // namespace

// ageTo counts as a whole year of life, hence the + 1: a story for 3 to 4 suits 3.0 up to just
// under 5.0, so 4.9 fits and 5.0 does not. A story for -1 to 0 runs up to the first birthday.
bool CatalogueStory::suitsAge(double years) const
{
    return years >= ageFrom && years < ageTo + 1;
}

// -1 to 0 gives 胎教, -1 to 3 gives 孕期~3岁 and 3 to 4 gives 3~4岁. The order of the tests matters,
// since -1 to 0 would pass the second one too.
QString CatalogueStory::ageLabel() const
{
    if (ageTo < 0 || (ageFrom < 0 && ageTo <= 0))
        return QStringLiteral("胎教");
    if (ageFrom < 0)
        return QStringLiteral("孕期~%1岁").arg(ageTo);
    return QStringLiteral("%1~%2岁").arg(ageFrom).arg(ageTo);
}

// The environment wins over the folder fixed at compile time; an empty variable counts as unset.
// WENLO_SANDBOX_DIR has to be a string literal, because it is joined to "/data" as adjacent
// literals.
QString Catalogue::defaultDataDir()
{
    const QByteArray env = qgetenv("WENLO_SANDBOX_DATA");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(WENLO_SANDBOX_DIR "/data");
}

bool Catalogue::load(const QString& dataDir, QString* error)
{
    // All ten files are read into locals before a member changes, so a missing or malformed file
    // leaves the previous catalogue in place. The chain stops at the first failure, and error
    // names that file.
    QJsonObject stories, cats, authors, topics, toplists, scenes, ads, keywords, purchases, preload;
    if (!readJson(dataDir, QStringLiteral("stories.json"), &stories, error)
        || !readJson(dataDir, QStringLiteral("categories.json"), &cats, error)
        || !readJson(dataDir, QStringLiteral("authors.json"), &authors, error)
        || !readJson(dataDir, QStringLiteral("topics.json"), &topics, error)
        || !readJson(dataDir, QStringLiteral("toplists.json"), &toplists, error)
        || !readJson(dataDir, QStringLiteral("scenes.json"), &scenes, error)
        || !readJson(dataDir, QStringLiteral("ads.json"), &ads, error)
        || !readJson(dataDir, QStringLiteral("keywords.json"), &keywords, error)
        || !readJson(dataDir, QStringLiteral("purchases.json"), &purchases, error)
        || !readJson(dataDir, QStringLiteral("preload.json"), &preload, error))
        return false;

    m_stories.clear();
    m_storyIndex.clear();
    for (const QJsonValue& v : stories.value(QStringLiteral("stories")).toArray()) {
        const QJsonObject o = v.toObject();
        CatalogueStory s;
        s.id = o.value(QStringLiteral("id")).toInteger();
        // A missing id reads as 0 and is refused along with negative ones. A repeated id would
        // leave two stories behind one index entry. The stories before the bad one are already
        // stored by now, so a caller must not go on after false.
        if (s.id <= 0 || m_storyIndex.contains(s.id)) {
            if (error)
                *error = QStringLiteral("stories.json: bad or repeated id %1").arg(s.id);
            return false;
        }
        s.name = o.value(QStringLiteral("name")).toString();
        s.kind = o.value(QStringLiteral("kind")).toString(QStringLiteral("story"));
        s.cats = toStrings(o.value(QStringLiteral("cats")));
        s.ageFrom = o.value(QStringLiteral("age_from")).toInt();
        s.ageTo = o.value(QStringLiteral("age_to")).toInt();
        s.authorId = o.value(QStringLiteral("author_id")).toInteger();
        s.writer = o.value(QStringLiteral("writer")).toString();
        s.description = o.value(QStringLiteral("description")).toString();
        s.editorComment = o.value(QStringLiteral("editor_comment")).toString();
        s.tags = o.value(QStringLiteral("tags")).toString();
        s.text = toStrings(o.value(QStringLiteral("text")));
        s.original = o.value(QStringLiteral("original")).toBool();
        // This flag and has_text count as true when absent, so the data need name just the
        // exceptions.
        s.downloadable = o.value(QStringLiteral("downloadable")).toBool(true);
        s.hasText = o.value(QStringLiteral("has_text")).toBool(true);
        s.added = QDate::fromString(o.value(QStringLiteral("added")).toString(), Qt::ISODate);
        s.plays = o.value(QStringLiteral("plays")).toInteger();
        s.diggs = o.value(QStringLiteral("diggs")).toInteger();
        s.listeners = o.value(QStringLiteral("listeners")).toInteger();
        s.series = o.value(QStringLiteral("series")).toString();
        int index = 0;
        for (const QJsonValue& cv : o.value(QStringLiteral("chapters")).toArray()) {
            const QJsonObject c = cv.toObject();
            CatalogueChapter ch;
            ch.id = c.value(QStringLiteral("id")).toInteger();
            ch.storyId = s.id;
            // Numbered by place in the file, so reordering the chapters there renumbers them.
            ch.index = ++index;
            ch.name = c.value(QStringLiteral("name")).toString();
            ch.text = toStrings(c.value(QStringLiteral("text")));
            // Expects a number: a JSON true would read as toInt()'s default 0 and make the chapter
            // not free.
            ch.free = c.value(QStringLiteral("free")).toInt() != 0;
            s.chapters << ch;
        }
        // Has to come before the append: the size at this moment is the position the story is
        // about to take.
        m_storyIndex.insert(s.id, m_stories.size());
        m_stories << s;
    }

    m_categories = QJsonArray();
    m_categoryAlias.clear();
    for (const QJsonValue& v : cats.value(QStringLiteral("cats")).toArray()) {
        QJsonObject o = v.toObject();
        const QString code = o.value(QStringLiteral("cat_code")).toString();
        for (const QString& alias : toStrings(o.value(QStringLiteral("aliases"))))
            m_categoryAlias.insert(alias, code);
        // catList() sends these objects out with their fields as they stand, so the aliases,
        // needed just for the hash, are taken off.
        o.remove(QStringLiteral("aliases"));
        m_categories.append(o);
    }
    m_authors = authors.value(QStringLiteral("authors")).toArray();
    m_topics = topics.value(QStringLiteral("topics")).toArray();
    m_toplists = toplists.value(QStringLiteral("toplist_list")).toArray();
    m_scenes = scenes.value(QStringLiteral("scene_list")).toArray();
    m_ads = ads;
    m_keywords = keywords;
    m_purchases = purchases.value(QStringLiteral("purchases")).toArray();
    m_preload = preload;
    return true;
}

// nullptr for an unknown id. The result points into m_stories, which the next load() clears.
const CatalogueStory* Catalogue::story(qint64 id) const
{
    const auto it = m_storyIndex.constFind(id);
    return it == m_storyIndex.constEnd() ? nullptr : &m_stories.at(*it);
}

const CatalogueChapter* Catalogue::chapter(qint64 storyId, qint64 chapterId) const
{
    const CatalogueStory* s = story(storyId);
    if (!s)
        return nullptr;
    for (const CatalogueChapter& c : s->chapters)
        if (c.id == chapterId)
            return &c;
    return nullptr;
}

// "12" sets *s and leaves *c null, "12_345" sets both; "12_", "12_345_6" and "x" give false. *s
// can be set although the result is false, as when story 12 has no chapter 345, so test the result
// and not the pointers.
bool Catalogue::findSound(const QString& songId, const CatalogueStory** s, const CatalogueChapter** c) const
{
    *s = nullptr;
    *c = nullptr;
    const QStringList parts = songId.split(QLatin1Char('_'));
    bool ok1 = false, ok2 = true;
    const qint64 storyId = parts.value(0).toLongLong(&ok1);
    if (!ok1 || parts.size() > 2)
        return false;
    *s = story(storyId);
    if (!*s)
        return false;
    if (parts.size() == 2) {
        *c = chapter(storyId, parts.at(1).toLongLong(&ok2));
        return ok2 && *c;
    }
    return true;
}

// A story with chapters contributes those and not itself, so its bare id is not among the sounds.
QList<CatalogueSound> Catalogue::sounds() const
{
    QList<CatalogueSound> out;
    for (const CatalogueStory& s : m_stories) {
        if (s.chapters.isEmpty()) {
            out << CatalogueSound{s.songId(), s.name, s.text, s.kind == QLatin1String("song"), s.hasText};
            continue;
        }
        for (const CatalogueChapter& c : s.chapters)
            out << CatalogueSound{c.songId(), c.name, c.text, s.kind == QLatin1String("song"), s.hasText};
    }
    return out;
}

// Walks breadth-first over a list that grows on the way: if B is a child of A and C of B, A yields
// A, B, C. The parent links must not form a loop, or the list would grow without end. An unknown
// filter comes back as its own code, so the result is never empty.
QStringList Catalogue::categoryCodes(const QString& filter) const
{
    const QString code = m_categoryAlias.value(filter, filter);
    QStringList out{code};
    // children, and their children
    for (int i = 0; i < out.size(); ++i)
        for (const QJsonValue& v : m_categories) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("cat_parent")).toString() == out.at(i))
                out << o.value(QStringLiteral("cat_code")).toString();
        }
    return out;
}

// Empty for an unknown author.
QString Catalogue::authorName(qint64 authorId) const
{
    for (const QJsonValue& v : m_authors) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("author_id")).toInteger() == authorId)
            return o.value(QStringLiteral("author_name")).toString();
    }
    return QString();
}

QJsonArray Catalogue::orders(const QString& userId) const
{
    // Without this test, an empty id would match a purchases entry that has no user_id.
    if (userId.isEmpty())
        return QJsonArray();
    for (const QJsonValue& v : m_purchases)
        if (v.toObject().value(QStringLiteral("user_id")).toString() == userId)
            return v.toObject().value(QStringLiteral("orders")).toArray();
    return QJsonArray();
}

QStringList Catalogue::buyers() const
{
    QStringList out;
    for (const QJsonValue& v : m_purchases)
        out << v.toObject().value(QStringLiteral("user_id")).toString();
    return out;
}
