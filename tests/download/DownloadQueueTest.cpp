#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <memory>
#include <vector>

#include "LoopbackFileServer.h"
#include "TestHome.h"
#include "app/AppCommandLine.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/MemoryUse.h"
#include "platform/Paths.h"
#include "platform/net/DownloadQueue.h"
#include "platform/net/DownloadQueueDelegate.h"
#include "platform/net/DownloadQueueRequest.h"

using Kind = DownloadQueueRequest::FailureKind;
using Mode = LoopbackFileServer::Mode;

namespace {

QByteArray randomBody(int size) {
  QByteArray body(size, Qt::Uninitialized);
  auto* gen = QRandomGenerator::global();
  for (int i = 0; i < size; ++i) body[i] = char(gen->bounded(256));
  return body;
}

// Resident memory, in KiB, that 64 pictures of 1 MB (512 x 512) give back
// as soon as they are freed, each made before a small cover of 96 KB that
// stays (its row's): what a family sees of the memory of pictures it
// scrolled past.
long kibGivenBackByFreedPictures() {
  constexpr int kPictures = 64;
  std::vector<QByteArray> pictures;
  std::vector<QByteArray> covers;
  for (int i = 0; i < kPictures; ++i) {
    pictures.emplace_back(1024 * 1024, 'p');
    covers.emplace_back(96 * 1024, 'c');
  }
  const long shown = MemoryUse::residentKiB();
  pictures.clear();
  return shown - MemoryUse::residentKiB();
}
constexpr long kPicturesKiB = 64 * 1024;

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what a request reports, and on which thread.
struct Recorder : DownloadQueueDelegate {
  QStringList events;
  QList<int> retryCounts;
  QMap<QString, QString> headers;
  bool offMainThread = false;
  int ended = 0;
  Kind failure = Kind::None;

  void note(const QString& e) {
    if (!Dispatch::isMainThread()) offMainThread = true;
    events << e;
  }
  void requestStarted(DownloadQueueRequest* r) override {
    retryCounts << r->retryCount();
    note("started");
  }
  void requestDidReceiveResponseHeaders(DownloadQueueRequest*, const QMap<QString, QString>& h) override {
    headers = h;
    note("headers");
  }
  void requestWillRedirectToURL(DownloadQueueRequest*, const QUrl&) override { note("willRedirect"); }
  void requestRedirected(DownloadQueueRequest*) override { note("redirected"); }
  void requestFinished(DownloadQueueRequest*) override {
    note("finished");
    ++ended;
  }
  void requestFailed(DownloadQueueRequest* r) override {
    failure = r->failureKind();
    note("failed");
    ++ended;
  }
};

class DownloadQueueTest : public HomeTest {
 protected:
  void SetUp() override { DownloadQueueRequest::setDefaultTimeOutSeconds(10); }
  void TearDown() override {
    DownloadQueueRequest::setDefaultTimeOutSeconds(10);
    DownloadQueueRequest::setDefaultFirstByteTimeOutSeconds(120);
  }

  QString dest(const QString& name = "story") { return Paths::documentPath("iMusic/" + name + ".mp3"); }
  QString temp(const QString& name = "story") { return dest(name) + ".download"; }

  std::unique_ptr<DownloadQueueRequest> makeRequest(const QString& url, Recorder* rec,
                                                    const QString& name = "story") {
    auto r = std::make_unique<DownloadQueueRequest>(QUrl(url));
    r->setDownloadDestinationPath(dest(name));
    r->setTemporaryFileDownloadPath(temp(name));
    r->setAllowResumeForFileDownloads(true);
    r->setNumberOfTimesToRetryOnTimeout(5);
    r->setDelegate(rec);
    return r;
  }

  void writePartial(const QByteArray& data, const QString& name = "story") {
    QDir().mkpath(QFileInfo(temp(name)).absolutePath());
    QFile f(temp(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

  DownloadQueue queue;
};

}  // namespace

TEST_F(DownloadQueueTest, DownloadsIntoTheDestinationAndReportsOnTheMainThread) {
  const QByteArray body = randomBody(3 * 1024 * 1024 + 17);
  LoopbackFileServer server(body);
  for (const QString& path : {QStringLiteral("/file"), QStringLiteral("/redirect")}) {
    SCOPED_TRACE(path.toStdString());
    QFile::remove(dest());
    Recorder rec;
    auto r = makeRequest(server.url(path), &rec);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 10000));
    EXPECT_EQ(rec.events.last(), "finished");
    EXPECT_EQ(rec.events.first(), "started");
    EXPECT_TRUE(rec.events.contains("headers"));
    EXPECT_EQ(rec.events.contains("willRedirect"), path == "/redirect");
    EXPECT_EQ(rec.events.contains("redirected"), path == "/redirect");
    EXPECT_FALSE(rec.offMainThread);
    EXPECT_EQ(rec.headers.value("Content-Length").toLongLong(), body.size());
    EXPECT_EQ(r->responseStatusCode(), 200);
    EXPECT_EQ(r->bytesSoFar(), body.size());
    EXPECT_EQ(r->totalLength(), body.size());
    EXPECT_TRUE(r->isFinished());
    EXPECT_FALSE(QFile::exists(temp()));
    EXPECT_EQ(Crypto::md5HexOfFile(dest()), Crypto::md5Hex(body));
    EXPECT_EQ(r->downloadedFileMd5(), Crypto::md5Hex(body));
  }
  EXPECT_EQ(queue.operationCount(), 0);
}

TEST_F(DownloadQueueTest, RunsOneTransferAtATimeInOrderAndHonoursSuspension) {
  const QByteArray body = randomBody(64 * 1024);
  LoopbackFileServer server(body);
  server.setPace(8 * 1024, 5);  // each transfer takes a little while
  queue.setSuspended(true);
  std::vector<std::unique_ptr<Recorder>> recs;
  std::vector<std::unique_ptr<DownloadQueueRequest>> reqs;
  QStringList finishedOrder;
  struct Order : Recorder {
    QStringList* order;
    QString name;
    void requestFinished(DownloadQueueRequest* r) override {
      Recorder::requestFinished(r);
      *order << name;
    }
  };
  for (int i = 0; i < 3; ++i) {
    auto rec = std::make_unique<Order>();
    rec->order = &finishedOrder;
    rec->name = QString::number(i);
    reqs.push_back(makeRequest(server.url(), rec.get(), QString::number(i)));
    queue.addOperation(reqs.back().get());
    recs.push_back(std::move(rec));
  }
  QCoreApplication::processEvents();
  waitUntil([] { return false; }, 100);
  EXPECT_EQ(server.requestCount(), 0) << "a suspended queue starts nothing";
  EXPECT_EQ(queue.operationCount(), 3);

  queue.go();
  ASSERT_TRUE(waitUntil([&] { return finishedOrder.size() == 3; }, 15000));
  EXPECT_EQ(finishedOrder, QStringList({"0", "1", "2"}));
  EXPECT_EQ(server.maxConcurrent(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readFile(dest(QString::number(i))), body);
}

TEST_F(DownloadQueueTest, ResumesADroppedTransferWithARangeRequest) {
  const QByteArray body = randomBody(2 * 1024 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::DropAfter, 700 * 1024, 1);

  Recorder first;
  auto r1 = makeRequest(server.url(), &first);
  queue.addOperation(r1.get());
  ASSERT_TRUE(waitUntil([&] { return first.ended > 0; }, 10000));
  EXPECT_EQ(first.failure, Kind::ConnectionFailure);
  EXPECT_FALSE(QFile::exists(dest()));
  const qint64 partial = QFileInfo(temp()).size();
  EXPECT_GT(partial, 0);
  EXPECT_LE(partial, 700 * 1024);
  EXPECT_EQ(readFile(temp()), body.left(int(partial)));

  Recorder second;
  auto r2 = makeRequest(server.url(), &second);
  queue.addOperation(r2.get());
  ASSERT_TRUE(waitUntil([&] { return second.ended > 0; }, 10000));
  ASSERT_EQ(second.events.last(), "finished");
  EXPECT_EQ(server.ranges().last(), QStringLiteral("bytes=%1-").arg(partial));
  EXPECT_EQ(r2->responseStatusCode(), 206);
  EXPECT_EQ(r2->partialDownloadSize(), partial);
  EXPECT_EQ(r2->contentLength(), body.size() - partial) << "the answer announces the rest only";
  EXPECT_EQ(r2->bytesSoFar(), body.size());
  EXPECT_EQ(r2->totalLength(), body.size());
  EXPECT_EQ(Crypto::md5HexOfFile(dest()), Crypto::md5Hex(body));
  EXPECT_EQ(r2->downloadedFileMd5(), Crypto::md5Hex(body)) << "the resumed part counted with the rest";
  EXPECT_FALSE(QFile::exists(temp()));
}

TEST_F(DownloadQueueTest, AnAnswerThatDoesNotContinueThePartialFileStartsOver) {
  const QByteArray body = randomBody(512 * 1024);
  struct Case {
    const char* name;
    Mode mode;
    QByteArray partial;
    QStringList ranges;
  };
  const QByteArray stale = randomBody(100 * 1024);  // not a prefix of the body
  const std::vector<Case> cases = {
      {"200 replaces the partial file", Mode::IgnoreRange, stale, {"bytes=102400-"}},
      {"206 from elsewhere restarts from zero", Mode::WrongRangeStart, body.left(100 * 1024),
       {"bytes=102400-", ""}},
      {"416 restarts from zero", Mode::Normal, randomBody(600 * 1024), {"bytes=614400-", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackFileServer server(body);
    server.setMode(c.mode, 0, 1);
    QFile::remove(dest());
    writePartial(c.partial);
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 10000));
    ASSERT_EQ(rec.events.last(), "finished");
    EXPECT_EQ(server.ranges(), c.ranges);
    EXPECT_EQ(readFile(dest()), body);
    EXPECT_EQ(r->downloadedFileMd5(), Crypto::md5Hex(body)) << "nothing of the dropped partial file counted";
  }
}

TEST_F(DownloadQueueTest, AnErrorStatusFailsAndNeverBecomesTheFile) {
  LoopbackFileServer server(randomBody(10000));
  server.setMode(Mode::Status500);
  const QByteArray partial = "partial bytes";
  for (bool withPartial : {false, true}) {
    SCOPED_TRACE(withPartial);
    QFile::remove(temp());
    if (withPartial) writePartial(partial);
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 10000));
    EXPECT_EQ(rec.failure, Kind::HttpStatus);
    EXPECT_EQ(r->responseStatusCode(), 500);
    EXPECT_FALSE(rec.events.contains("headers"));
    EXPECT_FALSE(QFile::exists(dest()));
    // A partial file stays as it was for a later resume; no error page is written.
    EXPECT_EQ(QFile::exists(temp()), withPartial);
    if (withPartial) {
      EXPECT_EQ(readFile(temp()), partial);
    }
  }
}

TEST_F(DownloadQueueTest, AnAnswerPastTheLargestFileSizeFailsAndLeavesNothing) {
  // A server that never stops sending, with no length or with one far
  // beyond the limit: the transfer ends at the limit and keeps nothing.
  constexpr qint64 kLimit = 256 * 1024;
  const struct {
    const char* what;
    Mode mode;
    qint64 announced;
  } cases[] = {{"endless", Mode::Endless, 0}, {"300 MB announced", Mode::LongAnnounced, 300LL * 1024 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackFileServer server(randomBody(32 * 1024));
    server.setMode(c.mode, c.announced);
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    r->setMaximumFileSize(kLimit);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 15000));
    EXPECT_EQ(rec.failure, Kind::TooLarge);
    EXPECT_EQ(r->failureKind(), Kind::TooLarge);
    EXPECT_LE(r->bytesSoFar(), kLimit);
    EXPECT_FALSE(QFile::exists(temp())) << "nothing of an overflowing answer is kept";
    EXPECT_FALSE(QFile::exists(dest()));
  }
  // Within the limit a file downloads as ever.
  const QByteArray body = randomBody(kLimit);
  LoopbackFileServer server(body);
  Recorder rec;
  auto r = makeRequest(server.url(), &rec);
  r->setMaximumFileSize(kLimit);
  queue.addOperation(r.get());
  ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 15000));
  EXPECT_EQ(rec.events.last(), "finished");
  EXPECT_EQ(readFile(dest()), body);
}

TEST_F(DownloadQueueTest, AStalledTransferIsRetriedFiveTimesThenTimesOut) {
  const QByteArray body = randomBody(256 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::StallAfter, 10 * 1024);
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.2);
  Recorder rec;
  auto r = makeRequest(server.url(), &rec);
  queue.addOperation(r.get());
  ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 15000));
  EXPECT_EQ(rec.failure, Kind::TimedOut);
  EXPECT_EQ(rec.retryCounts, QList<int>({0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(server.requestCount(), 6);
  // Every retry resumes what the stalled ones delivered.
  const QStringList ranges = server.ranges();
  EXPECT_EQ(ranges.first(), "");
  EXPECT_EQ(ranges.at(1), "bytes=10240-");
  EXPECT_EQ(ranges.last(), "bytes=51200-");
  EXPECT_EQ(readFile(temp()), body.left(60 * 1024));
  EXPECT_FALSE(QFile::exists(dest()));
}

TEST_F(DownloadQueueTest, RetriesAfterAStartOverResumeWhatTheyFetched) {
  // The partial file does not fit the server's answer, so the transfer starts
  // over from zero; what that attempt fetches before it stalls is kept and
  // continued by the retries, not thrown away again.
  const QByteArray body = randomBody(512 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::WrongRangeStart, 0, 1);
  server.setThenMode(Mode::StallAfter, 10 * 1024);
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.2);
  writePartial(body.left(100 * 1024));
  Recorder rec;
  auto r = makeRequest(server.url(), &rec);
  queue.addOperation(r.get());
  ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 15000));
  EXPECT_EQ(rec.failure, Kind::TimedOut);
  const QStringList ranges = server.ranges();
  ASSERT_GE(ranges.size(), 3);
  EXPECT_EQ(ranges.at(0), "bytes=102400-");
  EXPECT_EQ(ranges.at(1), "");
  EXPECT_EQ(ranges.at(2), "bytes=10240-");
  EXPECT_EQ(QFileInfo(temp()).size(), 6 * 10 * 1024);
  EXPECT_TRUE(readFile(temp()) == body.left(6 * 10 * 1024));
}

// The wait for the answer's first byte is not a stall: a server that thinks
// longer than the no-activity time before it answers is waited for (up to
// the first-byte wait), and no attempt is thrown away and asked again.
TEST_F(DownloadQueueTest, ASlowFirstByteIsWaitedForWithinItsOwnBound) {
  const QByteArray body = randomBody(256 * 1024);
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.2);
  DownloadQueueRequest::setDefaultFirstByteTimeOutSeconds(5);
  const struct {
    const char* what;
    int headersDelayMs;
    double firstByteWait;
    int retries;
    Kind failure;  // None: finished
    int requests;
  } cases[] = {
      {"headers after 1 s, three times the no-activity time", 1000, 5, 5, Kind::None, 1},
      {"headers later than the first-byte wait", 3000, 0.5, 2, Kind::TimedOut, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(dest());
    QFile::remove(temp());
    LoopbackFileServer server(body);
    server.setHeadersDelay(c.headersDelayMs);
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    r->setFirstByteTimeOutSeconds(c.firstByteWait);
    r->setNumberOfTimesToRetryOnTimeout(c.retries);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 30000));
    EXPECT_EQ(rec.failure, c.failure);
    EXPECT_EQ(rec.events.last(), c.failure == Kind::None ? "finished" : "failed");
    EXPECT_EQ(server.requestCount(), c.requests);
    if (c.failure == Kind::None) {
      EXPECT_EQ(readFile(dest()), body);
    }
  }
}

TEST_F(DownloadQueueTest, ATransferThatRecoversAfterATimeOutCompletes) {
  const QByteArray body = randomBody(256 * 1024);
  LoopbackFileServer server(body);
  server.setMode(Mode::StallAfter, 30 * 1024, 2);
  DownloadQueueRequest::setDefaultTimeOutSeconds(0.2);
  Recorder rec;
  auto r = makeRequest(server.url(), &rec);
  queue.addOperation(r.get());
  ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 15000));
  ASSERT_EQ(rec.events.last(), "finished");
  EXPECT_EQ(rec.retryCounts, QList<int>({0, 1, 2}));
  EXPECT_EQ(readFile(dest()), body);
  EXPECT_EQ(r->downloadedFileMd5(), Crypto::md5Hex(body));
}

TEST_F(DownloadQueueTest, CancelStopsQueuedAndRunningTransfers) {
  const QByteArray body = randomBody(400 * 1024);
  LoopbackFileServer server(body);
  server.setPace(4 * 1024, 5);
  Recorder running, waiting, next;
  auto r1 = makeRequest(server.url(), &running, "a");
  auto r2 = makeRequest(server.url(), &waiting, "b");
  auto r3 = makeRequest(server.url(), &next, "c");
  queue.addOperation(r1.get());
  queue.addOperation(r2.get());
  queue.addOperation(r3.get());
  ASSERT_TRUE(waitUntil([&] { return r1->bytesSoFar() > 0; }, 10000));

  r2->cancel();
  EXPECT_TRUE(r2->isCancelled());
  EXPECT_TRUE(waiting.events.isEmpty()) << "reported from the event loop, not inside cancel()";
  r1->cancel();
  const qint64 partial = QFileInfo(temp("a")).size();
  EXPECT_FALSE(r1->isExecuting());
  ASSERT_TRUE(waitUntil([&] { return running.ended && waiting.ended; }, 5000));
  EXPECT_EQ(running.failure, Kind::Cancelled);
  EXPECT_EQ(waiting.failure, Kind::Cancelled);
  EXPECT_EQ(waiting.events, QStringList({"failed"}));

  // The next one starts; the cancelled one writes nothing more.
  ASSERT_TRUE(waitUntil([&] { return next.ended > 0; }, 15000));
  EXPECT_EQ(next.events.last(), "finished");
  EXPECT_EQ(QFileInfo(temp("a")).size(), partial);
  EXPECT_FALSE(QFile::exists(temp("b")));
  EXPECT_EQ(server.requestCount(), 2);

  // Cancelling an ended request changes nothing.
  r3->cancel();
  EXPECT_FALSE(r3->isCancelled());
}

TEST_F(DownloadQueueTest, ConnectionFailuresAndDestroyedRequests) {
  int port;
  {
    LoopbackFileServer gone;
    port = gone.port();
  }
  Recorder rec;
  auto r = makeRequest(QStringLiteral("http://127.0.0.1:%1/file").arg(port), &rec);
  queue.addOperation(r.get());
  ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 10000));
  EXPECT_EQ(rec.failure, Kind::ConnectionFailure);

  // A request destroyed while it runs leaves the queue quietly; the next runs.
  LoopbackFileServer server(randomBody(300 * 1024));
  server.setPace(4 * 1024, 5);
  Recorder quiet, after;
  auto doomed = makeRequest(server.url(), &quiet, "a");
  auto r2 = makeRequest(server.url(), &after, "b");
  queue.addOperation(doomed.get());
  queue.addOperation(r2.get());
  ASSERT_TRUE(waitUntil([&] { return doomed->bytesSoFar() > 0; }, 10000));
  doomed.reset();
  ASSERT_TRUE(waitUntil([&] { return after.ended > 0; }, 15000));
  EXPECT_TRUE(quiet.events.size() <= 2);
  EXPECT_FALSE(quiet.events.contains("failed"));
  EXPECT_EQ(after.events.last(), "finished");
}

// In the process as the program sets it up, a large download reads into
// memory that is used again from read to read: pages faulted in afresh for
// every block Qt reads from the socket (a new mapping each) made downloads
// five to thirteen times slower than curl. Counted in page faults of the
// second of two downloads, which a loaded machine does not change.
TEST_F(DownloadQueueTest, ALargeDownloadReusesItsMemoryInTheProcessAsTheProgramSetsItUp) {
  char name[] = "wenlo";
  char* argv[] = {name, nullptr};
  AppCommandLine::prepareProcess(1, argv);
  const QByteArray body(96 * 1024 * 1024, 'w');
  LoopbackFileServer server(body);
  long faults = 0;
  for (int round = 0; round < 2; ++round) {
    QFile::remove(dest());
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    queue.addOperation(r.get());
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0; }, 60000));
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(rec.events.last(), "finished");
    ASSERT_EQ(QFileInfo(dest()).size(), body.size());
    faults = after.ru_minflt - before.ru_minflt;
  }
  // Every page of the file faulted in once would be 24,576 (in the process as
  // it was set up, twice that); what is left (a few hundred: the heaps went
  // back to the system when the first download ended) does not grow with the
  // file.
  EXPECT_LT(faults, body.size() / 4096 / 4) << faults << " page faults";
}

// Once the last download has ended, however it ended, pictures and drawing
// buffers freed give their memory back at once, as at rest (the limits a
// transfer sets for its reads would keep them in the heaps). What a transfer
// left free in the heaps may still be taken by the first of them: most come
// back all the same.
TEST_F(DownloadQueueTest, FreedPicturesGiveTheirMemoryBackOnceTheLastDownloadEnds) {
  char name[] = "wenlo";
  char* argv[] = {name, nullptr};
  AppCommandLine::prepareProcess(1, argv);
  EXPECT_GT(kibGivenBackByFreedPictures(), kPicturesKiB * 3 / 4) << "at rest";
  LoopbackFileServer server(randomBody(2 * 1024 * 1024));
  const struct {
    const char* end;
    Mode mode;
  } cases[] = {{"finished", Mode::Normal}, {"cancelled", Mode::StallAfter}, {"failed", Mode::Status500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    QFile::remove(dest());
    QFile::remove(temp());
    server.setMode(c.mode, 256 * 1024);
    Recorder rec;
    auto r = makeRequest(server.url(), &rec);
    queue.addOperation(r.get());
    if (c.mode == Mode::StallAfter) {
      // Held in the middle of the file.
      ASSERT_TRUE(waitUntil([&] { return r->bytesSoFar() == 256 * 1024; }, 15000));
      r->cancel();
    }
    ASSERT_TRUE(waitUntil([&] { return rec.ended > 0 && queue.operationCount() == 0; }, 30000));
    EXPECT_EQ(rec.events.last(), c.mode == Mode::Normal ? "finished" : "failed");
    const long givenBack = kibGivenBackByFreedPictures();
    EXPECT_GT(givenBack, kPicturesKiB / 2) << givenBack << " KiB of " << kPicturesKiB << " given back";
  }
}
