// The files of the stand-in server over HTTP: covers, audio with Range
// requests, texts, and the misbehaviour of file transfers.
#include "catalogue/CoverPainter.h"
#include "catalogue/FileRoutes.h"
#include "SandboxFixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A real server on a thread of its own, with tests calling it through httplib clients. The
// handlers run on the server's threads while the test changes the faults, so faults is guarded by
// the mutex and stopping is atomic.
class FileRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d.soundsReady) << d.soundError.toStdString();
        // The callback returns a copy made under the lock and ignores its argument, so the faults
        // set by a test apply to whichever file is asked for.
        routes.install(server, [this](const std::string&) {
            QMutexLocker lock(&mutex);
            return faults;
        }, [this] { return stopping.load(); });
        // The system picks a free port, so runs side by side do not collide. Binding comes before
        // the thread starts, because client() needs the port number.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override
    {
        // Raised before the server stops, so that a transfer still being slowed or stalled can see
        // it. Otherwise the join below could wait for that transfer.
        stopping = true;
        server.stop();
        // TearDown also runs when SetUp failed before starting the thread, and joining a thread
        // that never started would throw. A started one must be joined, since destroying it
        // unjoined ends the program.
        if (thread.joinable())
            thread.join();
    }
    void setFaults(const FileFaults& f)
    {
        QMutexLocker lock(&mutex);
        faults = f;
    }
    httplib::Client client() const
    {
        httplib::Client c("127.0.0.1", port);
        // A transfer that hangs fails its test after five seconds without data instead of blocking
        // the whole run.
        c.set_read_timeout(5, 0);
        return c;
    }

    SandboxData& d = SandboxData::shared();
    FileRoutes routes{d.catalogue, d.sounds};
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QMutex mutex;
    FileFaults faults;
    std::atomic<bool> stopping{false};
};

QString md5(const std::string& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex());
}

} // namespace

TEST_F(FileRoutesTest, AudioInTwoRangesIsTheWholeFile)
{
    const QString songId = QStringLiteral("1001_5002");
    const SoundFile* f = d.sounds.file(songId);
    ASSERT_NE(f, nullptr);
    auto c = client();
    const auto whole = c.Get("/files/audio/1001_5002.mp3");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_EQ(qint64(whole->body.size()), f->size);
    EXPECT_EQ(md5(whole->body), f->md5);

    // Range ends are inclusive, hence the half - 1. For 1001 bytes, half is 500: the first request
    // takes bytes 0 to 499, the second 500 to 1000, with no gap or overlap.
    const qint64 half = f->size / 2;
    const auto first = c.Get("/files/audio/1001_5002.mp3", {{"Range", "bytes=0-" + std::to_string(half - 1)}});
    const auto rest = c.Get("/files/audio/1001_5002.mp3", {{"Range", "bytes=" + std::to_string(half) + "-"}});
    ASSERT_TRUE(first && rest);
    EXPECT_EQ(first->status, 206);
    EXPECT_EQ(rest->status, 206);
    EXPECT_EQ(first->get_header_value("Content-Range"), "bytes 0-" + std::to_string(half - 1) + "/" + std::to_string(f->size));
    EXPECT_EQ(rest->get_header_value("Content-Range"),
              "bytes " + std::to_string(half) + "-" + std::to_string(f->size - 1) + "/" + std::to_string(f->size));
    EXPECT_EQ(md5(first->body + rest->body), f->md5);
    EXPECT_EQ(first->body + rest->body, whole->body);

    // the same under a slow transfer, which takes the other sending path
    setFaults(FileFaults{0, 400000});
    const auto slowRest = c.Get("/files/audio/1001_5002.mp3", {{"Range", "bytes=" + std::to_string(half) + "-"}});
    ASSERT_TRUE(slowRest);
    EXPECT_EQ(slowRest->status, 206);
    EXPECT_EQ(slowRest->body, rest->body);
}

TEST_F(FileRoutesTest, CoversAreDrawnPicturesOfTheirKind)
{
    auto c = client();
    const auto story = c.Get("/files/covers/story-1001.png");
    const auto other = c.Get("/files/covers/story-1002.png");
    const auto banner = c.Get("/files/covers/banner-301.png");
    ASSERT_TRUE(story && other && banner);
    EXPECT_EQ(story->get_header_value("Content-Type"), "image/png");
    const QImage a = QImage::fromData(QByteArray::fromStdString(story->body), "PNG");
    const QImage b = QImage::fromData(QByteArray::fromStdString(banner->body), "PNG");
    EXPECT_EQ(a.size(), CoverPainter::sizeOf(QStringLiteral("story")));
    EXPECT_EQ(b.size(), CoverPainter::sizeOf(QStringLiteral("banner")));
    EXPECT_NE(story->body, other->body);
    // not a blank picture: many colours
    QSet<QRgb> colours;
    // Sampling every seventh pixel both ways reads about one in 49, which is plenty to tell a
    // drawing from a plain area.
    for (int y = 0; y < a.height(); y += 7)
        for (int x = 0; x < a.width(); x += 7)
            colours << a.pixel(x, y);
    EXPECT_GT(colours.size(), 50);
    EXPECT_EQ(c.Get("/files/covers/spaceship-1.png")->status, 404);

    // category tiles carry their name
    const auto tile = c.Get("/files/covers/cat-6701.png");
    ASSERT_TRUE(tile);
    // QImage counts pictures of different formats as unequal, and a decoded PNG need not have the
    // format the painter used, so both sides are converted first.
    const QImage named = QImage::fromData(QByteArray::fromStdString(tile->body), "PNG").convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(routes.titleOf(QStringLiteral("cat"), QStringLiteral("6701")), QStringLiteral("经典童话"));
    EXPECT_EQ(named, CoverPainter::paint(QStringLiteral("cat"), QStringLiteral("6701"), QStringLiteral("经典童话")).convertToFormat(QImage::Format_ARGB32));
    // The same tile painted without a title must differ, which proves that the name is really
    // drawn and the match above is no accident.
    EXPECT_NE(named, CoverPainter::paint(QStringLiteral("cat"), QStringLiteral("6701")).convertToFormat(QImage::Format_ARGB32));
}

TEST_F(FileRoutesTest, TextsAndPagesAreUtf8)
{
    auto c = client();
    const auto lyrics = c.Get("/files/lyrics/1013.txt");
    ASSERT_TRUE(lyrics);
    EXPECT_EQ(lyrics->status, 200);
    // Comparing the decoded text with the library's own catches a wrong encoding as well as wrong
    // content.
    EXPECT_EQ(QString::fromStdString(lyrics->body), d.sounds.textContent(QStringLiteral("1013")));
    EXPECT_NE(lyrics->get_header_value("Content-Type").find("utf-8"), std::string::npos);
    EXPECT_EQ(c.Get("/files/lyrics/999999.txt")->status, 404);
    const auto page = c.Get("/pages/audio/1001.html");
    ASSERT_TRUE(page);
    EXPECT_TRUE(QString::fromStdString(page->body).contains(QStringLiteral("丑小鸭")));
    EXPECT_EQ(c.Get("/files/audio/424242.mp3")->status, 404);
}

TEST_F(FileRoutesTest, MisbehaviourSwitchesApplyToFiles)
{
    const SoundFile* f = d.sounds.file(QStringLiteral("1002"));
    ASSERT_NE(f, nullptr);
    auto c = client();
    for (int status : {404, 500}) {
        setFaults(FileFaults{status});
        const auto r = c.Get("/files/audio/1002.mp3");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
    }

    // dropped after 1000 bytes: the body never arrives whole
    setFaults(FileFaults{0, 0, -1, 1000});
    std::string received;
    // A broken transfer returns no response to read a body from, so the receiver collects the
    // bytes as they arrive.
    const auto dropped = c.Get("/files/audio/1002.mp3", [&](const char* data, size_t n) {
        received.append(data, n);
        return true;
    });
    EXPECT_FALSE(dropped && dropped->status == 200 && qint64(received.size()) == f->size);
    EXPECT_EQ(received.size(), 1000u);

    // slow: 20 kB at 40 kB/s takes about half a second
    setFaults(FileFaults{0, 40000});
    QElapsedTimer t;
    t.start();
    const auto slow = c.Get("/files/audio/1002.mp3", {{"Range", "bytes=0-19999"}});
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body.size(), 20000u);
    // 20000 bytes at 40000 a second make 500 ms. The lower bound shows that the limit works, and
    // the wide upper one leaves room for a busy machine.
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_LT(t.elapsed(), 3000);

    // stalled after 500 bytes: the client gives up on reading
    setFaults(FileFaults{0, 0, 500});
    // A client of its own with a one-second timeout, so that the stall ends well within the four
    // seconds allowed below; the one from client() would wait five.
    httplib::Client patient("127.0.0.1", port);
    patient.set_read_timeout(1, 0);
    std::string partial;
    t.restart();
    const auto stalled = patient.Get("/files/audio/1002.mp3", [&](const char* data, size_t n) {
        partial.append(data, n);
        return true;
    });
    EXPECT_FALSE(stalled);
    // The bytes before the stall must have reached the client, so it was the body that stopped and
    // not the answer as a whole.
    EXPECT_EQ(partial.size(), 500u);
    EXPECT_LT(t.elapsed(), 4000);
}

namespace {

// Finds the line that starts with the key, skips the key and the tab after it, and takes the first
// word: "VmRSS:", a tab and "12345 kB" give 12345. Returns -1 if the file cannot be opened or has
// no such line.
qint64 procStatusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

// A large audio file goes out as it is read from disk: the server's memory
// does not grow with it, for the whole file or a part at its end.
TEST(FileRoutesLargeFileTest, ServesALargeFileWithoutReadingItIntoMemory)
{
    constexpr qint64 kSize = 256LL * 1024 * 1024;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.mp3"));
    {
        // The inner block closes the file, which writes out the buffered tail before the server
        // opens it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kSize));  // a sparse file: no disk is used for it
        // The mark fills the last four bytes, so the size stays kSize and both cases below must
        // end with it.
        f.seek(kSize - 4);
        f.write("tail");
    }
    SandboxData& d = SandboxData::shared();
    // A library of its own, so the large file does not replace sound 1002 for the tests that use
    // the shared one.
    SoundLibrary sounds;
    ASSERT_TRUE(sounds.useFile(QStringLiteral("1002"), path));
    ASSERT_EQ(sounds.file(QStringLiteral("1002"))->size, kSize);
    FileRoutes routes(d.catalogue, sounds);
    httplib::Server server;
    routes.install(server);
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });

    const struct {
        const char* what;
        std::string range;
        qint64 expected;
    } cases[] = {
        {"the whole file", "", kSize},
        {"its last KiB", "bytes=" + std::to_string(kSize - 1024) + "-", 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        httplib::Headers headers;
        if (!c.range.empty())
            headers.emplace("Range", c.range);
        // The memory in use now, against which the later peak is measured. Earlier tests may have
        // left a higher peak, so that one is reset next.
        const qint64 before = procStatusKb("VmRSS:");
        {
            // The block closes the file, and only then is the buffered write sure to have reached
            // the kernel before the download starts.
            QFile reset(QStringLiteral("/proc/self/clear_refs"));
            ASSERT_TRUE(reset.open(QIODevice::WriteOnly));
            reset.write("5");  // the peak starts again from now
        }
        qint64 received = 0;
        std::string tail;  // the last bytes received
        // Client and server share this process, so the measurement covers both. The receiver keeps
        // just four bytes; a body collected by the client would add 256 MiB and hide what the
        // server does.
        const auto answer = client.Get("/files/audio/1002.mp3", headers, [&](const char* data, size_t n) {
            received += qint64(n);
            tail.append(data, n);
            if (tail.size() > 4)
                tail.erase(0, tail.size() - 4);
            return true;
        });
        const qint64 peak = procStatusKb("VmHWM:");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.range.empty() ? 200 : 206);
        EXPECT_EQ(received, c.expected);
        EXPECT_EQ(tail, "tail");
        // Both values are in kB, so the limit is 64 MiB, a quarter of the file. Reading the file
        // whole would go far beyond it, while ordinary buffers stay below.
        EXPECT_LT(peak - before, 64 * 1024) << "the peak grew by " << (peak - before) / 1024 << " MB";
    }
    // Stopping makes listen_after_bind return, and without that the join would wait for ever.
    server.stop();
    thread.join();
}
