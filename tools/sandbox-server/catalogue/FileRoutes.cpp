/*
 * Registers the HTTP routes for covers, audio, lyrics and story pages, and sends the files with
 * faults when a test asks for them. install() wraps a file's bytes, in memory or on disk, in a
 * Source and gives it to one send function, which either answers at once or hands the server a
 * Sender as content provider. The server calls that Sender repeatedly, and the progress of one
 * answer is shared between the calls. Drawn covers are kept in a hash behind a mutex, because
 * requests are handled on several threads. Story pages go out directly, without faults or log.
 */
#include "FileRoutes.h"

#include "CoverPainter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>

#include <httplib.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Links in a page use the host the client itself asked for, so they work by whichever name it
// reached the server; without the header the loopback address stands in.
std::string baseOf(const httplib::Request& req)
{
    const std::string host = req.get_header_value("Host");
    return "http://" + (host.empty() ? std::string("127.0.0.1") : host);
}

QString htmlEscape(const QString& s) { return s.toHtmlEscaped(); }

// Where an answer's bytes come from: bytes made in memory (covers, texts) or
// a file on disk, read slice by slice as the answer goes out, so that a large
// file never sits in memory whole.
struct Source {
    // Exactly one of the two must be set: size() and read() take bytes when present and otherwise
    // use file without a check. Shared ownership keeps either alive after the request handler has
    // returned.
    std::shared_ptr<const QByteArray> bytes;
    std::shared_ptr<QFile> file;

    qint64 size() const { return bytes ? bytes->size() : file->size(); }
    // Up to n bytes from offset into buffer; how many, 0 at the end, -1 on an error.
    qint64 read(qint64 offset, qint64 n, std::vector<char>& buffer) const
    {
        // Cuts the request at the end of the source: with 1000 bytes, asking for 256 at offset 900
        // gives 100, and at offset 1000 gives 0.
        n = std::min(n, size() - offset);
        if (n <= 0)
            return 0;
        buffer.resize(size_t(n));
        if (bytes) {
            std::memcpy(buffer.data(), bytes->constData() + offset, size_t(n));
            return n;
        }
        // Slices normally follow one another, so a seek is needed only when a range starts
        // elsewhere.
        if (file->pos() != offset && !file->seek(offset))
            return -1;
        return file->read(buffer.data(), n);
    }
};

constexpr qint64 kSlice = 256 * 1024;  // bytes read from the source at once

// Sends bytes of an answer the way the faults say; one call of the provider
// sends at most one slice, so the server can end the answer between calls.
struct Sender {
    Source source;
    FileFaults faults;
    FileRoutes::StopSource stopping;
    // The provider is stored as a copy and called through a const operator, so what changes during
    // an answer lives behind shared pointers and all copies count the same bytes.
    std::shared_ptr<qint64> sent = std::make_shared<qint64>(0);
    // The default time point means that the answer has not stalled yet.
    std::shared_ptr<std::chrono::steady_clock::time_point> stalledSince =
        std::make_shared<std::chrono::steady_clock::time_point>();
    std::shared_ptr<std::vector<char>> buffer = std::make_shared<std::vector<char>>();

    // offset is a position in the whole file, also for a range, while *sent counts the bytes of
    // this answer. Returning false ends the answer early; true lets the server call again for the
    // rest. Each fault can only make the slice smaller, so several can be combined.
    bool operator()(size_t offset, size_t length, httplib::DataSink& sink) const
    {
        if (stopping())
            return false;
        qint64 slice = std::min<qint64>(qint64(length), kSlice);
        if (faults.dropAfter >= 0) {
            if (*sent >= faults.dropAfter)
                return false;  // the connection is closed half-way
            // The last slice ends exactly at the limit: with dropAfter 300000 the calls send
            // 262144 and 37856 bytes, and the third one closes.
            slice = std::min(slice, faults.dropAfter - *sent);
        }
        if (faults.closeAt >= 0) {
            // Counts from the start of the file, unlike dropAfter: with closeAt 1000, a range from
            // 900 gets 100 bytes and one from 1000 gets none.
            if (qint64(offset) >= faults.closeAt)
                return false;  // every answer ends there
            slice = std::min(slice, faults.closeAt - qint64(offset));
        }
        if (faults.stallAfter >= 0) {
            if (*sent >= faults.stallAfter) {
                const auto now = std::chrono::steady_clock::now();
                if (*stalledSince == std::chrono::steady_clock::time_point())
                    *stalledSince = now;
                if (now - *stalledSince > std::chrono::seconds(faults.stallSeconds))
                    return false;
                // *sent no longer grows, so each further call ends up here until stallSeconds have
                // passed. The short sleep keeps the loop from spinning and still lets stopping()
                // be asked often.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return true;  // nothing sent, the connection stays open
            }
            slice = std::min(slice, faults.stallAfter - *sent);
        }
        // A rate of 65536 gives slices of 6553 bytes. The lower bound of 1 keeps rates below 10
        // from giving an empty slice, and kSlice limits the rate to 2621440 bytes a second.
        if (faults.bytesPerSecond > 0) {
            // ten slices a second
            slice = std::min(slice, std::max<qint64>(1, faults.bytesPerSecond / 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Asked again because the server may have begun to stop during the sleep.
            if (stopping())
                return false;
        }
        if (slice <= 0)
            return true;
        const qint64 n = source.read(qint64(offset), slice, *buffer);
        if (n <= 0)
            return false;  // the file shrank or cannot be read: the answer ends short
        if (!sink.write(buffer->data(), size_t(n)))
            return false;
        *sent += n;
        return true;
    }
};

} // namespace

FileRoutes::FileRoutes(const Catalogue& catalogue, const SoundLibrary& sounds)
    : m_catalogue(catalogue), m_sounds(sounds)
{
}

QByteArray FileRoutes::cover(const QString& kind, const QString& id)
{
    const QString key = kind + QLatin1Char('-') + id;
    {
        QMutexLocker lock(&m_coverMutex);
        const auto it = m_covers.constFind(key);
        if (it != m_covers.constEnd())
            return *it;
    }
    // Drawn outside the lock, so that a slow picture does not hold up requests for others. Two
    // first requests for one cover may both draw it; the second then stores an equal picture.
    const QByteArray png = CoverPainter::png(kind, id, titleOf(kind, id));
    QMutexLocker lock(&m_coverMutex);
    // Unknown kinds give no bytes and are not kept, so they do not fill the hash.
    if (!png.isEmpty())
        m_covers.insert(key, png);
    return png;
}

QString FileRoutes::titleOf(const QString& kind, const QString& id) const
{
    auto find = [&id](const QJsonArray& list, const char* idKey, const char* nameKey) {
        for (const QJsonValue& v : list) {
            const QJsonValue k = v.toObject().value(QLatin1String(idKey));
            // Ids are strings in some lists and numbers in others; a number is compared by its
            // decimal text, so 12 matches "12".
            if ((k.isString() ? k.toString() : QString::number(k.toInteger())) == id)
                return v.toObject().value(QLatin1String(nameKey)).toString();
        }
        return QString();
    };
    if (kind == QLatin1String("cat") || kind == QLatin1String("bigcat") || kind == QLatin1String("catbanner")
        || kind == QLatin1String("subcat"))
        return find(m_catalogue.categories(), "cat_code", "cat_name");
    if (kind == QLatin1String("scenebg"))
        return find(m_catalogue.scenes(), "scene_id", "scene_name");
    if (kind == QLatin1String("banner"))
        return find(m_catalogue.ads().value(QStringLiteral("home")).toArray(), "aid", "title");
    if (kind == QLatin1String("launch"))
        return find(m_catalogue.ads().value(QStringLiteral("preload")).toArray(), "aid", "title");
    // The kinds left over are all square in CoverPainter::sizeOf(), and paint() writes no title on
    // square pictures.
    return QString();
}

QString FileRoutes::storyPage(qint64 storyId, const QString& base) const
{
    const CatalogueStory* s = m_catalogue.story(storyId);
    // The empty page becomes a 404 in the route.
    if (!s)
        return QString();
    QString chapters;
    for (const CatalogueChapter& c : s->chapters)
        chapters += QStringLiteral("<li id=\"%1\">%2</li>").arg(c.id).arg(htmlEscape(c.name));
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style=\"font-family:sans-serif;background:#f0fbfc;color:#0a3d47\">"
                          "<img src=\"%2/files/covers/story-%3.png\" width=\"150\" style=\"border-radius:20px\">"
                          "<h1>%1</h1><p>%4</p><p>作者：%5</p><ul>%6</ul></body></html>")
        .arg(htmlEscape(s->name), base)
        .arg(s->id)
        .arg(htmlEscape(s->description), htmlEscape(s->writer), chapters);
}

// The handlers capture this object, so it must outlive the server they are added to.
void FileRoutes::install(httplib::Server& server, FaultSource faults, StopSource stopSource, RequestLog log)
{
    // Also writes the log, so it must be called just once for each answer.
    auto faultsFor = [faults, log](const httplib::Request& req) {
        if (log)
            log(req.path, req.get_header_value("Range"));
        return faults ? faults(req.path) : FileFaults();
    };
    // Calling an empty std::function throws, so Sender gets a default that never stops.
    StopSource stopping = stopSource ? stopSource : StopSource([] { return false; });

    // Sends a whole file, or the part a Range header asks for, under the faults.
    auto send = [faultsFor, stopping](const httplib::Request& req, httplib::Response& res, const Source& source, const char* type) {
        const FileFaults f = faultsFor(req);
        if (f.status) {
            res.status = f.status;
            res.set_content(std::to_string(f.status), "text/plain");
            return;
        }
        res.set_header("Accept-Ranges", "bytes");
        // Bytes in memory without faults need no provider: httplib takes its own copy and cuts out
        // a requested range itself.
        if (source.bytes && !f.active()) {
            res.set_content(source.bytes->constData(), size_t(source.bytes->size()), type);
            return;
        }
        // The provider runs after this handler has returned; the Source copied into Sender keeps
        // the bytes or the open file until the answer is done.
        res.set_content_provider(size_t(source.size()), type, Sender{source, f, stopping});
    };
    auto serve = [send](const httplib::Request& req, httplib::Response& res, QByteArray bytes, const char* type) {
        send(req, res, Source{std::make_shared<const QByteArray>(std::move(bytes)), nullptr}, type);
    };

    // The kind holds only letters, so the first hyphen ends it: "story-1001.png" gives "story" and
    // "1001".
    server.Get(R"(/files/covers/([a-z]+)-([0-9A-Za-z_]+)\.png)", [this, serve](const httplib::Request& req, httplib::Response& res) {
        const QByteArray png = cover(QString::fromStdString(req.matches[1]), QString::fromStdString(req.matches[2]));
        if (png.isEmpty()) {
            res.status = 404;
            return;
        }
        serve(req, res, png, "image/png");
    });

    // Serves both routes below, which is why each has the song id as its first group. Every
    // request opens its own QFile, so parallel downloads do not move each other's position.
    auto audio = [this, send](const httplib::Request& req, httplib::Response& res) {
        const SoundFile* f = m_sounds.file(QString::fromStdString(req.matches[1]));
        auto file = std::make_shared<QFile>(f ? f->path : QString());
        if (!f || !file->open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        send(req, res, Source{nullptr, file}, "audio/mpeg");
    };
    server.Get(R"(/files/audio/([0-9_]+)\.mp3)", audio);
    // A chapter record names its file by a bare path ("1001_5001.mp3"), which
    // an answer without an audio domain leaves to the app to put behind the
    // server's own address: the files are served there too.
    server.Get(R"(/([0-9]+_[0-9]+)\.mp3)", audio);

    server.Get(R"(/files/lyrics/([0-9_]+)\.txt)", [this, serve](const httplib::Request& req, httplib::Response& res) {
        const QString text = m_sounds.textContent(QString::fromStdString(req.matches[1]));
        // Empty both for an unknown id and for an item that has no text.
        if (text.isEmpty()) {
            res.status = 404;
            return;
        }
        serve(req, res, text.toUtf8(), "text/plain; charset=utf-8");
    });

    server.Get(R"(/pages/audio/([0-9]+)\.html)", [this](const httplib::Request& req, httplib::Response& res) {
        const QString page = storyPage(QString::fromStdString(req.matches[1]).toLongLong(), QString::fromStdString(baseOf(req)));
        if (page.isEmpty()) {
            res.status = 404;
            return;
        }
        res.set_content(page.toStdString(), "text/html; charset=utf-8");
    });
}
