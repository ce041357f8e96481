/*
 * Answers the catalogue calls of the sandbox API, by method name, with JSON objects. call() picks
 * a method, which reads its parameters through text() and number(), selects and sorts pointers to
 * the catalogue's stories and builds the reply; audioList() and search() share page() for that,
 * which makes one storyRecord() per story. Successes pass through ok() and carry retcode 0,
 * failures come from catalogueFailure(). The catalogue is read without a lock, while the diggs
 * added at run time are shared between calls and guarded by m_mutex.
 */
#include "CatalogueMethods.h"

#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The method list, the prefix test in call() and the suffix cut in audioList() all build on this
// one name and have to agree on it.
const QString kAudioList = QStringLiteral("wenlo.getAudioList");
// The server's code for a call that needs a signed-in member.
constexpr int kNotLoggedIn = 20001;

// A parameter may arrive as a string or as a number. 15 digits keep whole numbers up to that
// length free of an exponent: 13800138000 stays "13800138000", and 3.5 stays "3.5". A boolean,
// null or missing value gives an empty string, which the callers take as not given.
QString text(const QJsonObject& p, const char* key)
{
    const QJsonValue v = p.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return QString();
}

// "2", " 2 " and the number 2 all give 2; "2.5", "x" and a missing value give the fallback. The
// range is not checked here, so callers that need one clamp the result.
qint64 number(const QJsonObject& p, const char* key, qint64 fallback)
{
    bool ok = false;
    const qint64 n = text(p, key).trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

// Sets retcode last, so it replaces one that the object already carries.
QJsonObject ok(QJsonObject o = QJsonObject())
{
    o.insert(QStringLiteral("retcode"), 0);
    return o;
}

QJsonObject catalogueFailure(int code, const QString& message)
{
    return QJsonObject{{QStringLiteral("retcode"), code}, {QStringLiteral("retmsg"), message}};
}

// "all", empty or unreadable: no filter.
bool parseAge(const QString& age, double* years)
{
    // After false, *years is either untouched or 0 and must not be used as an age.
    if (age.isEmpty() || age == QLatin1String("all"))
        return false;
    bool ok = false;
    *years = age.toDouble(&ok);
    return ok;
}

// "3_4", "-1_0", "-1_99"
bool parseRange(const QString& range, int* from, int* to)
{
    // Anchored at both ends, so the whole text must be two whole numbers. "all" or an empty text
    // does not match, which leaves the range filter off.
    static const QRegularExpression re(QStringLiteral("^(-?\\d+)_(-?\\d+)$"));
    const QRegularExpressionMatch m = re.match(range);
    if (!m.hasMatch())
        return false;
    *from = m.captured(1).toInt();
    *to = m.captured(2).toInt();
    return true;
}

// The first and past-the-end index of page pageNo (from 1) of size entries; a
// page beyond the end is empty, however large its number.
std::pair<qint64, qint64> pageWindow(qint64 pageNo, qint64 size, qint64 count)
{
    // With 45 entries, 20 a page, page 3 gives {40, 45} and page 4 gives {45, 45}. Dividing before
    // the multiplication below keeps a huge page number from overflowing it. With exactly 40
    // entries page 3 passes this test, and std::min() then makes it {40, 40}. Both pageNo and size
    // must be at least 1, which the callers see to by clamping.
    if (pageNo - 1 > count / size)
        return {count, count};
    const qint64 first = (pageNo - 1) * size;
    return {std::min(first, count), std::min(first + size, count)};
}

} // namespace

CatalogueMethods::CatalogueMethods(const Catalogue& catalogue, const SoundLibrary& sounds)
    : m_catalogue(catalogue), m_sounds(sounds)
{
}

// The two suffixed names are the local routing names that audioList() takes apart. A method added
// to call() has to be added here as well, or handles() will deny it.
QStringList CatalogueMethods::methodNames()
{
    return {QStringLiteral("wenlo.preload"), QStringLiteral("wenlo.getCatList"), kAudioList,
            kAudioList + QStringLiteral(".sameage-play"), kAudioList + QStringLiteral(".byscene-most-select"),
            QStringLiteral("wenlo.getAudioInfo"), QStringLiteral("wenlo.searchAudio"), QStringLiteral("wenlo.getAudioTextContent"),
            QStringLiteral("wenlo.getAudioScenes"), QStringLiteral("wenlo.getToplist"), QStringLiteral("wenlo.getAudioTopics"),
            QStringLiteral("qiv.getHotKeywords"), QStringLiteral("qiv.getAds"), QStringLiteral("qiv.checkNewCount"),
            QStringLiteral("qiv.regDevice"), QStringLiteral("qiv.diggObj"),
            QStringLiteral("qiv.getAuthors"), QStringLiteral("qiv.getObjAttrs"), QStringLiteral("biz.getOrderedGoodList"),
            QStringLiteral("biz.setUserActivateInfo")};
}

// An exact match, and so stricter than call(), which takes whatever begins with kAudioList.
bool CatalogueMethods::handles(const QString& method) const
{
    return methodNames().contains(method);
}

QJsonObject CatalogueMethods::call(const QString& method, const QJsonObject& p, const QString& base,
                                   const CatalogueCaller& caller)
{
    if (method == QLatin1String("wenlo.preload"))
        return preload(p, base);
    if (method == QLatin1String("wenlo.getCatList"))
        return catList(base);
    // A prefix test, so that the suffixed names reach the same method. No other listed name begins
    // with kAudioList.
    if (method.startsWith(kAudioList))
        return audioList(method, p, base);
    if (method == QLatin1String("wenlo.getAudioInfo"))
        return audioInfo(p, base);
    if (method == QLatin1String("wenlo.searchAudio"))
        return search(p, base);
    if (method == QLatin1String("wenlo.getAudioTextContent"))
        return textContent(p, base);
    if (method == QLatin1String("wenlo.getAudioScenes"))
        return scenes(p, base);
    if (method == QLatin1String("wenlo.getToplist"))
        return toplists(base);
    if (method == QLatin1String("wenlo.getAudioTopics"))
        return topics(p, base);
    if (method == QLatin1String("qiv.getAuthors"))
        return authors(p, base);
    if (method == QLatin1String("qiv.getHotKeywords"))
        return hotKeywords();
    if (method == QLatin1String("qiv.getAds"))
        return ads(p, base);
    if (method == QLatin1String("qiv.checkNewCount"))
        return checkNewCount(p, caller);
    // Nothing about the device is kept; the reply is fixed. The key is spelt retValue here but
    // retvalue in the other replies.
    if (method == QLatin1String("qiv.regDevice"))
        return ok({{QStringLiteral("retValue"), 1}});
    if (method == QLatin1String("qiv.diggObj"))
        return digg(p, caller);
    if (method == QLatin1String("qiv.getObjAttrs"))
        return objAttrs(p);
    if (method == QLatin1String("biz.getOrderedGoodList"))
        return orderedGoods(p, base, caller);
    if (method == QLatin1String("biz.setUserActivateInfo"))
        return ok({{QStringLiteral("retvalue"), 1}});
    return catalogueFailure(-1, QStringLiteral("unknown method %1").arg(method));
}

// Adds the diggs counted by digg() to the number from the data files. It takes the lock itself, so
// code that holds m_mutex must not come here, or to storyRecord(), unless that mutex is recursive;
// digg() and objAttrs() make the same sum under the lock they already have.
qint64 CatalogueMethods::diggsOf(const CatalogueStory& s) const
{
    QMutexLocker lock(&m_mutex);
    return s.diggs + m_extraDiggs.value(s.id);
}

// Kind "story" and id "12" give <base>/files/covers/story-12.png. The kind is part of the file
// name, so a story and a topic with the same id keep different pictures.
QString CatalogueMethods::coverUrl(const QString& base, const QString& kind, const QString& id)
{
    return QStringLiteral("%1/files/covers/%2-%3.png").arg(base, kind, id);
}

// Units of 1024 with one decimal: 1536 gives "1.5K" and 1572864 gives "1.5M". The switch to M
// comes at exactly 1048576 bytes.
QString CatalogueMethods::sizeLabel(qint64 bytes)
{
    if (bytes >= 1024 * 1024)
        return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral("M");
    return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral("K");
}

// Names follow the order of the story's own codes, and a code without a category is left out.
// search() matches keywords against this text too, so a change here also changes what is found.
QString CatalogueMethods::taxonomy(const CatalogueStory& s) const
{
    QStringList names;
    for (const QString& code : s.cats)
        for (const QJsonValue& v : m_catalogue.categories())
            if (v.toObject().value(QStringLiteral("cat_code")).toString() == code)
                names << v.toObject().value(QStringLiteral("cat_name")).toString();
    return names.join(QLatin1Char(','));
}

// The sound file is looked up by the joint id, such as "12_345". When the library has none, the
// size is 0 and the labels and checksum are empty, but the entry is still sent.
QJsonObject CatalogueMethods::chapterRecord(const CatalogueStory& s, const CatalogueChapter& c, const QString& base) const
{
    const SoundFile* f = m_sounds.file(c.songId());
    // Just the file name, unlike the full address in storyRecord(): it is relative to the
    // audio_domain that page() and audioInfo() send along.
    const QString file = c.songId() + QStringLiteral(".mp3");
    return QJsonObject{
        {QStringLiteral("chapter_id"), c.id},
        {QStringLiteral("audio_id"), s.songId()},
        {QStringLiteral("chapter_name_label"), c.name},
        {QStringLiteral("is_free"), c.free ? 1 : 0},
        {QStringLiteral("audio_play_url"), file},
        {QStringLiteral("audio_down_url"), file},
        {QStringLiteral("audio_demo_url_html"), QStringLiteral("%1/pages/audio/%2.html#%3").arg(base, s.songId()).arg(c.id)},
        {QStringLiteral("totaltime_label"), f ? SoundLibrary::timeLabel(f->seconds) : QString()},
        {QStringLiteral("filesize"), f ? f->size : 0},
        {QStringLiteral("filesize_label"), f ? sizeLabel(f->size) : QString()},
        {QStringLiteral("has_txt_content"), s.hasText ? 1 : 0},
        {QStringLiteral("md5_file"), f ? f->md5 : QString()},
    };
}

// A short form of the story entry, with four fields. Using storyRecord() here would give each
// related story its chapters and sound data as well.
QJsonArray CatalogueMethods::related(const QList<const CatalogueStory*>& list, const QString& base) const
{
    QJsonArray out;
    for (const CatalogueStory* r : list)
        out.append(QJsonObject{{QStringLiteral("audio_id"), r->songId()},
                               {QStringLiteral("audio_name"), r->name},
                               {QStringLiteral("audio_icon"), coverUrl(base, QStringLiteral("story"), r->songId())},
                               {QStringLiteral("is_yuanchuang"), r->original ? QStringLiteral("1") : QStringLiteral("0")}});
    return out;
}

// Builds the entry shared by lists, the detail page and bought goods. Chapters are included
// whenever the story has them; detail adds the two lists of related stories, which cost a pass
// over the whole catalogue and are therefore left out of lists.
QJsonObject CatalogueMethods::storyRecord(const CatalogueStory& s, const QString& base, bool detail) const
{
    // A story of chapters plays and downloads its first chapter as a whole.
    const QString soundId = s.isMultichapter() ? s.chapters.first().songId() : s.songId();
    // May be null when there is no sound for the id, so the uses of f below test it first and fall
    // back to 0 or an empty text.
    const SoundFile* f = m_sounds.file(soundId);
    const QString audio = QStringLiteral("%1/files/audio/%2.mp3").arg(base, soundId);
    // Some counts go out as text and others as numbers (chapter_count is a string, diggup_times a
    // number), so the type of a field is part of the reply and should be kept when editing.
    QJsonObject o{
        {QStringLiteral("id"), s.songId()},
        {QStringLiteral("audio_id"), s.songId()},
        {QStringLiteral("name_label"), s.name},
        {QStringLiteral("age"), s.ageFrom},
        {QStringLiteral("age_label"), s.ageLabel()},
        {QStringLiteral("icon_url"), coverUrl(base, QStringLiteral("story"), s.songId())},
        {QStringLiteral("play_url"), audio},
        {QStringLiteral("down_url"), audio},
        {QStringLiteral("demo_url_html"), QStringLiteral("%1/pages/audio/%2.html").arg(base, s.songId())},
        {QStringLiteral("taxonomys"), taxonomy(s)},
        {QStringLiteral("chapter_count"), QString::number(s.chapters.size())},
        {QStringLiteral("diggup_times"), diggsOf(s)},
        {QStringLiteral("playing_count"), QString::number(s.listeners)},
        {QStringLiteral("author_name"), m_catalogue.authorName(s.authorId)},
        {QStringLiteral("author_id"), s.authorId},
        {QStringLiteral("writer_name"), s.writer},
        {QStringLiteral("description"), s.description},
        {QStringLiteral("editor_comment"), s.editorComment},
        {QStringLiteral("tags"), s.tags},
        {QStringLiteral("filesize"), f ? f->size : 0},
        {QStringLiteral("filesize_label"), f ? sizeLabel(f->size) : QString()},
        {QStringLiteral("totaltime_label"), f ? SoundLibrary::timeLabel(f->seconds) : QString()},
        {QStringLiteral("downloadable"), s.downloadable ? QStringLiteral("0") : QStringLiteral("1")},
        {QStringLiteral("has_txt_content"), s.hasText ? 1 : 0},
        {QStringLiteral("is_yuanchuang"), s.original ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("is_multichapter"), s.isMultichapter() ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("md5_file"), f ? f->md5 : QString()},
        {QStringLiteral("lyrics_url"), s.hasText ? QStringLiteral("%1/files/lyrics/%2.txt").arg(base, soundId) : QString()},
    };
    if (s.isMultichapter()) {
        QJsonArray chapters;
        for (const CatalogueChapter& c : s.chapters)
            chapters.append(chapterRecord(s, c, base));
        o.insert(QStringLiteral("chapters"), chapters);
    }
    if (detail) {
        // Same series: the other stories of its series, else of its first category.
        QList<const CatalogueStory*> close, recommend;
        for (const CatalogueStory& r : m_catalogue.stories()) {
            if (r.id == s.id)
                continue;
            // A story without a series uses its first category instead. With neither, nothing
            // counts as the same series, and any story of a fitting age can be recommended.
            const bool sameSeries = s.series.isEmpty() ? (!s.cats.isEmpty() && r.cats.contains(s.cats.first()))
                                                       : r.series == s.series;
            // At most eight, in catalogue order. A ninth of the same series is dropped rather than
            // recommended, because the second branch asks for !sameSeries. Ages fit when the two
            // ranges overlap: 3 to 4 and 4 to 6 share the age of 4, while 1 to 2 and 4 to 6 share
            // none.
            if (sameSeries && close.size() < 8)
                close << &r;
            else if (!sameSeries && r.ageFrom <= s.ageTo && r.ageTo >= s.ageFrom)
                recommend << &r;
        }
        // Sorted before the cut to five, so the most played remain. Being stable, the sort leaves
        // stories with equal plays in catalogue order.
        std::stable_sort(recommend.begin(), recommend.end(),
                         [](const CatalogueStory* a, const CatalogueStory* b) { return a->plays > b->plays; });
        recommend = recommend.mid(0, 5);
        o.insert(QStringLiteral("relatedclose_audio_list"), related(close, base));
        o.insert(QStringLiteral("related_audio_list"), related(recommend, base));
    }
    return o;
}

// Cuts one page out of the full, already sorted list. total is the length of the whole list, so a
// client can tell from it how many pages there are; a page past the end has no audios but the same
// total.
QJsonObject CatalogueMethods::page(const QList<const CatalogueStory*>& list, const QJsonObject& p, int defaultSize,
                                   const QString& base) const
{
    // Page 0 or a negative one becomes 1, and a page size of 0 becomes 1 and one of 500 becomes
    // 100. pageWindow() relies on both being at least 1.
    const qint64 pageNo = std::max<qint64>(1, number(p, "page", 1));
    const qint64 size = std::clamp<qint64>(number(p, "pagesize", defaultSize), 1, 100);
    QJsonArray audios;
    for (auto [i, end] = pageWindow(pageNo, size, list.size()); i < end; ++i)
        audios.append(storyRecord(*list.at(i), base, false));
    return ok({{QStringLiteral("audios"), audios},
               {QStringLiteral("audio_domain"), base + QStringLiteral("/files/audio/")},
               {QStringLiteral("total"), list.size()},
               {QStringLiteral("page"), pageNo}});
}

QJsonObject CatalogueMethods::preload(const QJsonObject&, const QString& base) const
{
    // A copy, so the banners put in below do not reach the catalogue's own data.
    QJsonObject o = m_catalogue.preload();
    QJsonArray home;
    for (const QJsonValue& v : m_catalogue.ads().value(QStringLiteral("home")).toArray()) {
        QJsonObject ad = v.toObject();
        ad.insert(QStringLiteral("image"), coverUrl(base, QStringLiteral("banner"), QString::number(ad.value(QStringLiteral("aid")).toInteger())));
        const QString url = ad.value(QStringLiteral("url")).toString();
        // An address with a leading slash is a path on this server and gets its base in front;
        // others are sent as they are.
        if (url.startsWith(QLatin1Char('/')))
            ad.insert(QStringLiteral("url"), base + url);
        home.append(ad);
    }
    o.insert(QStringLiteral("ad"), QJsonObject{{QStringLiteral("home"), home}});
    return ok(o);
}

QJsonObject CatalogueMethods::catList(const QString& base) const
{
    QJsonArray cats;
    for (const QJsonValue& v : m_catalogue.categories()) {
        QJsonObject c = v.toObject();
        const QString code = c.value(QStringLiteral("cat_code")).toString();
        // These two codes get the "bigcat" picture, but only at the top level: the choice below
        // tests child first.
        const bool big = code == QLatin1String("6707") || code == QLatin1String("6708");
        // Top-level categories are wide tiles of the store front; their
        // children are square pictures of the sub-category grid.
        const bool child = c.value(QStringLiteral("cat_parent")).toString() != QLatin1String("0");
        // The parent has to be the string "0" for a top-level category; a missing or numeric
        // cat_parent reads as empty text and makes the category a child.
        const QString kind = child ? QStringLiteral("subcat") : big ? QStringLiteral("bigcat") : QStringLiteral("cat");
        c.insert(QStringLiteral("cat_icon_url"), coverUrl(base, kind, code));
        c.insert(QStringLiteral("cat_banner_url"), coverUrl(base, QStringLiteral("catbanner"), code));
        cats.append(c);
    }
    return ok({{QStringLiteral("cats"), cats}});
}

// Finds the list type, collects the stories that fit it and hands them to page(). Lists by topic
// and scene keep the order of the data file, the list by author that of the catalogue, and the
// others are sorted. An unknown topic, scene or author gives an empty page, whereas an unknown
// list type is an error.
QJsonObject CatalogueMethods::audioList(const QString& method, const QJsonObject& p, const QString& base) const
{
    QString type = text(p, "listtype");
    // The local routing names carry the list type in the method name.
    if (method.size() > kAudioList.size())
        type = method.mid(kAudioList.size() + 1);
    const QList<CatalogueStory>& all = m_catalogue.stories();

    double years = 0;
    const bool byAge = parseAge(text(p, "age"), &years);
    int rangeFrom = 0, rangeTo = 0;
    const bool byRange = parseRange(text(p, "cate_age"), &rangeFrom, &rangeTo);
    // Both filters apply when both are given. The range test asks for an overlap: a story for 3 to
    // 4 passes "4_6" since they share 4, but not "5_6". The age test is suitsAge() on a single,
    // possibly fractional age.
    auto suits = [&](const CatalogueStory& s) {
        if (byRange && !(s.ageFrom <= rangeTo && s.ageTo >= rangeFrom))
            return false;
        return !byAge || s.suitsAge(years);
    };
    // Keeps the order of the ids and passes over those that have no story, so a data file may name
    // a story that is gone.
    auto byIds = [&](const QJsonArray& ids) {
        QList<const CatalogueStory*> out;
        for (const QJsonValue& v : ids)
            if (const CatalogueStory* s = m_catalogue.story(v.toInteger()))
                out << s;
        return out;
    };
    // The key may be a string or a number in the data; both are compared as text. The empty object
    // returned for no match reads as an empty list further on.
    auto findIn = [](const QJsonArray& list, const char* key, const QString& id) {
        for (const QJsonValue& v : list) {
            const QJsonValue k = v.toObject().value(QLatin1String(key));
            if ((k.isString() ? k.toString() : QString::number(k.toInteger())) == id)
                return v.toObject();
        }
        return QJsonObject();
    };

    QList<const CatalogueStory*> list;
    QJsonObject extra;
    if (type == QLatin1String("audiolist-bytopic")) {
        const QJsonObject topic = findIn(m_catalogue.topics(), "topic_id", text(p, "topic_id"));
        for (const CatalogueStory* s : byIds(topic.value(QStringLiteral("audios")).toArray()))
            if (suits(*s))
                list << s;
    } else if (type == QLatin1String("byscene") || type == QLatin1String("byscene-most-select")) {
        // The id may come under either name; scene_id is preferred.
        QString sceneId = text(p, "scene_id");
        if (sceneId.isEmpty())
            sceneId = text(p, "scene");
        const QJsonObject scene = findIn(m_catalogue.scenes(), "scene_id", sceneId);
        // The two scene lists read different arrays of the same scene. The age filters apply to
        // most_select alone; the plain list is sent in full whatever age the call carries.
        const bool most = type == QLatin1String("byscene-most-select");
        for (const CatalogueStory* s : byIds(scene.value(most ? QStringLiteral("most_select") : QStringLiteral("audios")).toArray()))
            if (most ? suits(*s) : true)
                list << s;
        if (!most && !scene.isEmpty())
            extra.insert(QStringLiteral("background_url"), coverUrl(base, QStringLiteral("scenebg"), sceneId));
    } else if (type == QLatin1String("byauthor")) {
        // The fallback is -1 and not 0, because a story without an author_id has the author 0 and
        // would match a call that names no author.
        const qint64 author = number(p, "author_id", -1);
        for (const CatalogueStory& s : all)
            if (s.authorId == author && suits(s))
                list << &s;
    } else if (type == QLatin1String("update") || type == QLatin1String("sameage-play")) {
        const QString filter = text(p, "catfilter");
        // An empty list of codes means no filter. A named filter cannot fall into that case by
        // accident, since categoryCodes() returns at least the name itself; an unknown category
        // thus gives no stories rather than all of them.
        const QStringList codes = filter.isEmpty() || filter == QLatin1String("all") ? QStringList() : m_catalogue.categoryCodes(filter);
        for (const CatalogueStory& s : all) {
            // One shared code is enough. As codes holds the children too, filtering by a parent
            // also finds stories filed under its sub-categories alone.
            if (!codes.isEmpty() && std::none_of(s.cats.begin(), s.cats.end(), [&](const QString& c) { return codes.contains(c); }))
                continue;
            if (suits(s))
                list << &s;
        }
        // Newest first for "update"; a story without a valid date comes last, because a null QDate
        // is less than a real one. "sameage-play" goes by listeners.
        if (type == QLatin1String("update"))
            std::stable_sort(list.begin(), list.end(), [](const CatalogueStory* a, const CatalogueStory* b) { return a->added > b->added; });
        else
            std::stable_sort(list.begin(), list.end(), [](const CatalogueStory* a, const CatalogueStory* b) { return a->listeners > b->listeners; });
    } else {
        // Whatever is left is taken as the id of a toplist, so the ids that toplists() sends serve
        // as list types here. A toplist whose id equals one of the types above could not be
        // reached.
        const QJsonObject top = findIn(m_catalogue.toplists(), "toplist_id", type);
        if (top.isEmpty())
            return catalogueFailure(-2, QStringLiteral("unknown list type %1").arg(type));
        const QString order = top.value(QStringLiteral("order")).toString();
        const bool onlyOriginal = top.value(QStringLiteral("only_original")).toBool();
        for (const CatalogueStory& s : all)
            if (suits(s) && (!onlyOriginal || s.original))
                list << &s;
        // An order other than "diggs" or "added", or none, means plays. The diggs are those of the
        // data files, without the ones counted by digg(): the comparison must not change while the
        // sort runs, and these values are fixed after loading.
        std::stable_sort(list.begin(), list.end(), [&](const CatalogueStory* a, const CatalogueStory* b) {
            if (order == QLatin1String("diggs"))
                return a->diggs > b->diggs;
            if (order == QLatin1String("added"))
                return a->added > b->added;
            return a->plays > b->plays;
        });
    }
    QJsonObject o = page(list, p, 20, base);
    // Added after page(), which builds a new object and knows nothing of the list type.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

QJsonObject CatalogueMethods::audioInfo(const QJsonObject& p, const QString& base) const
{
    // A chapter id leads to its story: "12_345" becomes "12".
    const QString id = text(p, "audio_id").section(QLatin1Char('_'), 0, 0);
    bool isNumber = false;
    const CatalogueStory* s = m_catalogue.story(id.toLongLong(&isNumber));
    // Text that is no number reads as 0, which is no valid story id, so both tests end in the same
    // failure.
    if (!isNumber || !s)
        return catalogueFailure(-2, QStringLiteral("no story %1").arg(id));
    return ok({{QStringLiteral("audio"), storyRecord(*s, base, true)}, {QStringLiteral("audio_domain"), base + QStringLiteral("/files/audio/")}});
}

// Ranks stories by where the keyword is found, then by plays. An empty keyword is not an error: it
// gives an empty page without suggestions.
QJsonObject CatalogueMethods::search(const QJsonObject& p, const QString& base) const
{
    const QString keyword = text(p, "keyword").trimmed();
    double years = 0;
    const bool byAge = parseAge(text(p, "age"), &years);
    QList<QPair<int, const CatalogueStory*>> scored;
    if (!keyword.isEmpty()) {
        for (const CatalogueStory& s : m_catalogue.stories()) {
            if (byAge && !s.suitsAge(years))
                continue;
            int score = 0;
            // The best place decides, and points do not add up: a name gives 3, a tag or category
            // 2, and the description, writer, author or a chapter name 1. A tag has to equal the
            // keyword apart from case, so "bed" does not find the tag "bedtime", while in the
            // other texts a part is enough.
            if (s.name.contains(keyword, Qt::CaseInsensitive))
                score = 3;
            else if (s.tags.split(QLatin1Char(',')).contains(keyword, Qt::CaseInsensitive) || taxonomy(s).contains(keyword, Qt::CaseInsensitive))
                score = 2;
            else if (s.description.contains(keyword, Qt::CaseInsensitive) || s.writer.contains(keyword, Qt::CaseInsensitive)
                     || m_catalogue.authorName(s.authorId).contains(keyword, Qt::CaseInsensitive)
                     || std::any_of(s.chapters.begin(), s.chapters.end(),
                                    [&](const CatalogueChapter& c) { return c.name.contains(keyword, Qt::CaseInsensitive); }))
                score = 1;
            if (score)
                scored.append({score, &s});
        }
    }
    // Score comes before plays: a name match with 10 plays stands ahead of a tag match with 9000.
    // Full ties stay in catalogue order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second->plays > b.second->plays;
    });
    QList<const CatalogueStory*> list;
    for (const auto& e : scored)
        list << e.second;
    QJsonObject o = page(list, p, 10, base);
    // At most ten, in the order of the data file. They do not depend on the stories found, so a
    // search without results can still offer some.
    QJsonArray suggestions;
    if (!keyword.isEmpty())
        for (const QJsonValue& v : m_catalogue.keywords().value(QStringLiteral("suggestions")).toArray())
            if (v.toString().contains(keyword, Qt::CaseInsensitive) && suggestions.size() < 10)
                suggestions.append(v);
    o.insert(QStringLiteral("suggestions"), suggestions);
    o.insert(QStringLiteral("keyword"), keyword);
    return o;
}

QJsonObject CatalogueMethods::textContent(const QJsonObject& p, const QString& base) const
{
    QString songId = text(p, "audio_id");
    const QString chapter = text(p, "chapter_id");
    // "12" with chapter 345 becomes "12_345". An audio_id that already names a chapter would get a
    // third part, which findSound() refuses.
    if (!chapter.isEmpty())
        songId += QLatin1Char('_') + chapter;
    const CatalogueStory* s = nullptr;
    const CatalogueChapter* c = nullptr;
    // On success s is set, so it can be used below without a test; c is null when the id names a
    // whole story.
    if (!m_catalogue.findSound(songId, &s, &c))
        return catalogueFailure(-2, QStringLiteral("no story %1").arg(songId));
    // A story of chapters has the text of its first chapter.
    if (!c && s->isMultichapter())
        songId = s->chapters.first().songId();
    const QString content = m_sounds.textContent(songId);
    QJsonObject o;
    // A sound without text is a success with a null audio_content, not a failure, and then carries
    // no lyrics_url.
    o.insert(QStringLiteral("audio_content"), content.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(content));
    if (!content.isEmpty())
        o.insert(QStringLiteral("lyrics_url"), QStringLiteral("%1/files/lyrics/%2.txt").arg(base, songId));
    return ok(o);
}

QJsonObject CatalogueMethods::scenes(const QJsonObject& p, const QString& base) const
{
    double years = 0;
    const bool byAge = parseAge(text(p, "age"), &years);
    QJsonArray out;
    for (const QJsonValue& v : m_catalogue.scenes()) {
        const QJsonObject s = v.toObject();
        const int from = s.value(QStringLiteral("age_from")).toInt(), to = s.value(QStringLiteral("age_to")).toInt();
        // The same rule as CatalogueStory::suitsAge(): a scene for 0 to 3 is shown up to just
        // under 4. Without a readable age all scenes are sent.
        if (byAge && !(years >= from && years < to + 1))
            continue;
        const QString id = s.value(QStringLiteral("scene_id")).toString();
        out.append(QJsonObject{{QStringLiteral("scene_id"), id},
                               {QStringLiteral("scene_name"), s.value(QStringLiteral("scene_name"))},
                               {QStringLiteral("scene_icon"), coverUrl(base, QStringLiteral("scene"), id)},
                               {QStringLiteral("scene_background"), coverUrl(base, QStringLiteral("scenebg"), id)},
                               {QStringLiteral("age_from"), QString::number(from)},
                               {QStringLiteral("age_to"), QString::number(to)},
                               {QStringLiteral("audio_count"), s.value(QStringLiteral("audios")).toArray().size()}});
    }
    return ok({{QStringLiteral("scene_list"), out}});
}

// Sends the id, name and picture; the order and only_original settings that audioList() goes by
// stay inside.
QJsonObject CatalogueMethods::toplists(const QString& base) const
{
    QJsonArray out;
    for (const QJsonValue& v : m_catalogue.toplists()) {
        const QString id = v.toObject().value(QStringLiteral("toplist_id")).toString();
        out.append(QJsonObject{{QStringLiteral("toplist_id"), id},
                               {QStringLiteral("toplist_name"), v.toObject().value(QStringLiteral("toplist_name"))},
                               {QStringLiteral("toplist_icon"), coverUrl(base, QStringLiteral("toplist"), id)}});
    }
    return ok({{QStringLiteral("toplist_list"), out}});
}

// Pages through the topics in file order. audio_count is the number of ids the topic lists, so it
// can exceed the total that audioList() gives, which leaves out unknown ids and applies the age
// filters.
QJsonObject CatalogueMethods::topics(const QJsonObject& p, const QString& base) const
{
    const qint64 size = std::clamp<qint64>(number(p, "pagesize", 20), 1, 100);
    const qint64 pageNo = std::max<qint64>(1, number(p, "page", 1));
    QJsonArray out;
    const QJsonArray all = m_catalogue.topics();
    for (auto [i, end] = pageWindow(pageNo, size, all.size()); i < end; ++i) {
        const QJsonObject t = all.at(i).toObject();
        const QString id = t.value(QStringLiteral("topic_id")).toString();
        out.append(QJsonObject{{QStringLiteral("topic_id"), id},
                               {QStringLiteral("topic_name"), t.value(QStringLiteral("topic_name"))},
                               {QStringLiteral("icon_url"), coverUrl(base, QStringLiteral("topic"), id)},
                               {QStringLiteral("audio_count"), t.value(QStringLiteral("audios")).toArray().size()}});
    }
    return ok({{QStringLiteral("topics"), out}, {QStringLiteral("total"), all.size()}});
}

QJsonObject CatalogueMethods::authors(const QJsonObject& p, const QString& base) const
{
    const qint64 size = std::clamp<qint64>(number(p, "pagesize", 20), 1, 100);
    const qint64 pageNo = std::max<qint64>(1, number(p, "page", 1));
    QJsonArray out;
    const QJsonArray all = m_catalogue.authors();
    for (auto [i, end] = pageWindow(pageNo, size, all.size()); i < end; ++i) {
        // A copy that keeps the author's fields from the data file; the picture and the count are
        // added to it.
        QJsonObject a = all.at(i).toObject();
        const qint64 id = a.value(QStringLiteral("author_id")).toInteger();
        a.insert(QStringLiteral("author_icon"), coverUrl(base, QStringLiteral("author"), QString::number(id)));
        // Counted from the stories on each call, so the data files need not keep the number up to
        // date. Just the authors of the requested page are counted.
        a.insert(QStringLiteral("audio_count"), int(std::count_if(m_catalogue.stories().begin(), m_catalogue.stories().end(),
                                                                  [id](const CatalogueStory& s) { return s.authorId == id; })));
        out.append(a);
    }
    return ok({{QStringLiteral("authors"), out}, {QStringLiteral("total"), all.size()}});
}

// Wraps each word in an object, for the general list and for the lists by age alike. A key "3" in
// the data goes out as "3age".
QJsonObject CatalogueMethods::hotKeywords() const
{
    auto entries = [](const QJsonArray& words) {
        QJsonArray out;
        for (const QJsonValue& w : words)
            out.append(QJsonObject{{QStringLiteral("qiv_keyword"), w.toString()}});
        return out;
    };
    QJsonObject byAge;
    const QJsonObject ages = m_catalogue.keywords().value(QStringLiteral("keywords_age")).toObject();
    // The app drops the last three characters of each key to get the age.
    for (auto it = ages.begin(); it != ages.end(); ++it)
        byAge.insert(it.key() + QStringLiteral("age"), entries(it.value().toArray()));
    return ok({{QStringLiteral("keywords"), entries(m_catalogue.keywords().value(QStringLiteral("keywords")).toArray())},
               {QStringLiteral("keywords_age"), byAge}});
}

// Serves the advertisements of one position. A position that the data does not know gives an empty
// list, not a failure.
QJsonObject CatalogueMethods::ads(const QJsonObject& p, const QString& base) const
{
    QString position = text(p, "position");
    if (position.isEmpty())
        position = QStringLiteral("preload");
    QJsonArray out;
    for (const QJsonValue& v : m_catalogue.ads().value(position).toArray()) {
        QJsonObject ad = v.toObject();
        const QString aid = QString::number(ad.value(QStringLiteral("aid")).toInteger());
        // Pictures at "home" are the same banners that preload() sends; other positions, the
        // default included, use launch pictures.
        ad.insert(QStringLiteral("image"), coverUrl(base, position == QLatin1String("home") ? QStringLiteral("banner") : QStringLiteral("launch"), aid));
        const QString url = ad.value(QStringLiteral("url")).toString();
        if (url.startsWith(QLatin1Char('/')))
            ad.insert(QStringLiteral("url"), base + url);
        out.append(ad);
    }
    return ok({{QStringLiteral("ads"), out}});
}

// The unread numbers are fixed, and a part reports its number when the call asks for it without a
// read time. A rejected token is answered with retcode 0 and token 0 rather than with a failure
// code.
QJsonObject CatalogueMethods::checkNewCount(const QJsonObject& p, const CatalogueCaller& caller) const
{
    // An unknown token: the log-in has expired.
    if (caller.tokenRejected)
        return ok({{QStringLiteral("token"), 0}});
    // "checkvip_announcement,<read time>_notification_feedback": what was read has nothing new.
    const QString need = text(p, "need");
    // For "announcement,1700_notification", the announcement has the read time ",1700" in the
    // second capture and gives 0, while the notification has none and gives 1. A part that is not
    // named gives 0 too. The underscores or text ends around the name make sure that whole names
    // match.
    auto count = [&need](const QString& part, int unread) {
        static const QRegularExpression re(QStringLiteral("(^|_)%1(,[^_]+)?(_|$)"));
        // The static expression serves as a template: its pattern holds %1, which is filled in
        // with the part's name for each match.
        const QRegularExpressionMatch m = QRegularExpression(re.pattern().arg(part)).match(need);
        return m.hasMatch() && m.captured(2).isEmpty() ? unread : 0;
    };
    return ok({{QStringLiteral("result"), QJsonObject{{QStringLiteral("announcement_count"), count(QStringLiteral("announcement"), 2)},
                                                     {QStringLiteral("notification_count"), count(QStringLiteral("notification"), 1)},
                                                     {QStringLiteral("feedback_count"), count(QStringLiteral("feedback"), 0)}}}});
}

// Counts one digg per caller, object type and story. A chapter id counts for its story, so "12"
// and "12_345" are the same object.
QJsonObject CatalogueMethods::digg(const QJsonObject& p, const CatalogueCaller& caller)
{
    const QString objId = text(p, "obj_id");
    const CatalogueStory* s = m_catalogue.story(objId.section(QLatin1Char('_'), 0, 0).toLongLong());
    if (!s)
        return catalogueFailure(-2, QStringLiteral("no story %1").arg(objId));
    // Callers who are not logged in are told apart by device. The prefix keeps a device id from
    // being taken for an equal user id.
    const QString who = caller.userId.isEmpty() ? QStringLiteral("device:") + text(p, "device_id") : caller.userId;
    // Held from the look-up to the reply, so that two calls at the same time cannot both find the
    // key missing and count twice, and the total sent back belongs to this digg.
    QMutexLocker lock(&m_mutex);
    const QString key = who + QLatin1Char('|') + text(p, "obj_type") + QLatin1Char('|') + s->songId();
    const bool counted = !m_diggs.contains(key);
    if (counted) {
        m_diggs.insert(key);
        m_extraDiggs[s->id] += 1;
    }
    // A repeated digg is still a success, with retvalue 0 and the total unchanged: with 100 in the
    // data, the first call gives 1 and 101, and a repeat gives 0 and 101.
    return ok({{QStringLiteral("retvalue"), counted ? 1 : 0}, {QStringLiteral("diggup_times"), s->diggs + m_extraDiggs.value(s->id)}});
}

QJsonObject CatalogueMethods::objAttrs(const QJsonObject& p) const
{
    const CatalogueStory* s = m_catalogue.story(text(p, "obj_id").section(QLatin1Char('_'), 0, 0).toLongLong());
    if (!s)
        return catalogueFailure(-2, QStringLiteral("no story"));
    // Needed for reading as well, since digg() may be changing the hash in another thread.
    QMutexLocker lock(&m_mutex);
    return ok({{QStringLiteral("attrs"), QJsonObject{{QStringLiteral("diggup_times"), s->diggs + m_extraDiggs.value(s->id)},
                                                    {QStringLiteral("playing_count"), QString::number(s->listeners)}}}});
}

// Lists the caller's orders, one page at a time, as story entries with the payment fields added.
// It takes the user from the caller and not from the parameters, so a call cannot ask for another
// member's orders by naming an id.
QJsonObject CatalogueMethods::orderedGoods(const QJsonObject& p, const QString& base, const CatalogueCaller& caller) const
{
    if (caller.userId.isEmpty())
        return catalogueFailure(kNotLoggedIn, QStringLiteral("请先登录"));
    const QJsonArray orders = m_catalogue.orders(caller.userId);
    const qint64 size = std::clamp<qint64>(number(p, "pagesize", 10), 1, 100);
    const qint64 pageNo = std::max<qint64>(1, number(p, "page", 1));
    QJsonArray list;
    for (auto [i, end] = pageWindow(pageNo, size, orders.size()); i < end; ++i) {
        const QJsonObject order = orders.at(i).toObject();
        // True for an explicit null only. A missing obj_id is undefined, reads as 0 below and is
        // left out for want of a story.
        if (order.value(QStringLiteral("obj_id")).isNull()) {
            // An order whose story has left the shop: the real server sends it
            // with a null "id".
            list.append(QJsonObject{{QStringLiteral("id"), QJsonValue::Null},
                                    {QStringLiteral("order_id"), order.value(QStringLiteral("order_id"))},
                                    {QStringLiteral("good_type"), QStringLiteral("audio")},
                                    {QStringLiteral("last_pay_time"), order.value(QStringLiteral("paid"))},
                                    {QStringLiteral("buyer_id"), caller.userId}});
            continue;
        }
        const CatalogueStory* s = m_catalogue.story(order.value(QStringLiteral("obj_id")).toInteger());
        // The page is cut before this, so a skipped order leaves it shorter than its size, and no
        // later order moves up.
        if (!s)
            continue;
        const double price = order.value(QStringLiteral("price")).toDouble();
        // Two fixed decimals: 12.5 gives "12.50", and "¥12.50" in the labels. The last_pay_fee and
        // last_pay_money fields carry the plain number instead.
        const QString priceText = QString::number(price, 'f', 2);
        const QString paid = order.value(QStringLiteral("paid")).toString();
        QJsonObject e = storyRecord(*s, base, false);
        const QJsonObject fields{
            {QStringLiteral("order_id"), order.value(QStringLiteral("order_id"))},
            {QStringLiteral("good_type"), QStringLiteral("audio")},
            {QStringLiteral("good_name"), s->name},
            {QStringLiteral("good_price"), priceText},
            {QStringLiteral("owner_id"), QStringLiteral("1")},
            {QStringLiteral("obj_id"), s->songId()},
            {QStringLiteral("order_price"), priceText},
            {QStringLiteral("order_fee"), priceText},
            {QStringLiteral("last_pay_time"), paid},
            {QStringLiteral("last_pay_way"), QStringLiteral("alipay")},
            {QStringLiteral("last_pay_fee"), price},
            {QStringLiteral("last_pay_money"), price},
            {QStringLiteral("pay_verified"), QStringLiteral("1")},
            {QStringLiteral("pay_verified_time"), paid},
            {QStringLiteral("pay_transid"), QStringLiteral("T") + order.value(QStringLiteral("order_id")).toString()},
            {QStringLiteral("synced"), QStringLiteral("1")},
            {QStringLiteral("ext_int1"), 0},
            {QStringLiteral("ext_str1"), QString()},
            {QStringLiteral("sp_id"), QStringLiteral("wenlo")},
            {QStringLiteral("sp_fee"), 0.0},
            {QStringLiteral("buyer_id"), caller.userId},
            {QStringLiteral("buyer_name"), QStringLiteral("文乐用户%1").arg(caller.userId)},
            {QStringLiteral("device_id"), text(p, "device_id")},
            {QStringLiteral("create_ts"), paid},
            {QStringLiteral("note"), QString()},
            {QStringLiteral("subaccount1"), 0.0},
            {QStringLiteral("subaccount2"), 0.0},
            {QStringLiteral("subaccount3"), 0.0},
            {QStringLiteral("q"), QStringLiteral("1")},
            {QStringLiteral("order_price_label"), QStringLiteral("¥") + priceText},
            {QStringLiteral("good_price_label"), QStringLiteral("¥") + priceText},
            {QStringLiteral("last_pay_way_label"), QStringLiteral("支付宝")},
        };
        // The order's fields go into the same flat object as the story's, and would replace a
        // story field of the same name; keep that in mind when adding one here.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            e.insert(it.key(), it.value());
        list.append(e);
    }
    // Both counts cover all the member's orders, not just this page, and include those skipped
    // above.
    return ok({{QStringLiteral("order_list"), list}, {QStringLiteral("retvalue"), orders.size()}, {QStringLiteral("total"), orders.size()}});
}
