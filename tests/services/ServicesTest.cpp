/*
 * Exercises the platform services: the analytics queue and its uploads, the single running
 * instance, crash reports, the rating prompt, push messages and the links of the social clients.
 * Most of them keep static state or files under a home folder, so the tests run in a fixture with
 * its own home and undo the settings and callbacks that would reach into the next test. Uploads go
 * to a small local HTTP server whose answer the test chooses. Results that arrive later are
 * awaited with a time limit instead of a fixed pause.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QHash>

#include "TestHome.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/services/Analytics.h"
#include "platform/services/CrashReporter.h"
#include "platform/services/PushClient.h"
#include "platform/services/RatingPrompt.h"
#include "platform/services/ShareClient.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/WeChatClient.h"

namespace {
// A one-shot HTTP sink that records the body of the requests it receives and
// answers each with the given status.
class HttpSink : public QObject {
 public:
  // Port 0 lets the system pick a free one, which url() then reports. A request can arrive in
  // several pieces, so each connection has its own buffer, shared with its handler and alive as
  // long as that handler.
  explicit HttpSink(int status) : status_(status) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      auto buf = std::make_shared<QByteArray>();
      connect(s, &QTcpSocket::readyRead, this, [this, s, buf] {
        buf->append(s->readAll());
        const int end = buf->indexOf("\r\n\r\n");
        if (end < 0) return;
        // Header names may come in any case, so the head is lowered before the search. The 15 used
        // below is the length of "content-length:".
        const QByteArray head = buf->left(end).toLower();
        const int cl = head.indexOf("content-length:");
        const int len = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt();
        // Waits until the whole body is there. With the blank line found at 100 and a length of
        // 20, that takes 100 + 4 + 20 = 124 bytes.
        if (buf->size() < end + 4 + len) return;
        bodies.append(buf->mid(end + 4, len));
        s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
    });
  }
  QUrl url() const { return QUrl(QString("http://127.0.0.1:%1/collect").arg(server_.serverPort())); }
  QList<QByteArray> bodies;

 private:
  QTcpServer server_;
  int status_;
};
}  // namespace

// Analytics is static and outlives a test, so it is reset on both sides: before, against what
// earlier tests left, and after, for those that follow.
class AnalyticsTest : public HomeTest {
 protected:
  void SetUp() override { Analytics::reset(); }
  void TearDown() override { Analytics::reset(); }
};

TEST_F(AnalyticsTest, EventsAndTimedPagesAreQueuedInOrder) {
  // The clock is set by hand, so the page time below is exactly the 2500 ms it is moved on and
  // does not depend on the speed of the machine.
  Clock::setNow(QDateTime(QDate(2026, 1, 2), QTime(10, 0)));
  Analytics::event("audio_click", "CategoryList");
  Analytics::beginLogPageView("StoshelListController");
  Clock::advance(2500);
  Analytics::endLogPageView("StoshelListController");
  // Ending a page that was never begun leaves no record, which is why two are expected and not
  // three.
  Analytics::endLogPageView("NeverBegun");
  const auto records = Analytics::pendingRecords();
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0].value("id"), "audio_click");
  EXPECT_EQ(records[0].value("label"), "CategoryList");
  EXPECT_EQ(records[1].value("page"), "StoshelListController");
  EXPECT_EQ(records[1].value("ms").toInt(), 2500);
}

// Recording an event opens no file: a worker writes the records to the
// queue, in the order each thread made them, into the home in use when they
// were made. Reading the queue finds every record made before.
TEST_F(AnalyticsTest, RecordsReachTheQueueFileFromAWorkerInOrder) {
  Analytics::event("first");
  QFile queue(Analytics::queueFilePath());
  // Looks at the file itself and not at pendingRecords(), so it is the worker's own writing that
  // is seen and not an effect of reading the queue.
  ASSERT_TRUE(waitUntil([&] { return queue.exists() && queue.size() > 0; }, 5000));

  constexpr int kEach = 300;
  QThread* other = QThread::create([] {
    for (int i = 0; i < kEach; ++i) Analytics::event("worker", QString::number(i));
  });
  other->start();
  for (int i = 0; i < kEach; ++i) Analytics::event("main", QString::number(i));
  ASSERT_TRUE(other->wait(10000));
  delete other;
  const QList<QVariantMap> records = Analytics::pendingRecords();
  ASSERT_EQ(records.size(), 1 + 2 * kEach);
  EXPECT_EQ(records[0].value("id"), "first");
  // Holds the next label expected for each thread. The records of the two threads may mix freely,
  // but within one id the labels must run 0, 1, 2 and so on without a gap.
  QHash<QString, int> next;
  for (const QVariantMap& r : records.mid(1)) {
    const QString id = r.value("id").toString();
    EXPECT_EQ(r.value("label").toInt(), next[id]++) << qPrintable(id);
  }
  EXPECT_EQ(next.value("main"), kEach);
  EXPECT_EQ(next.value("worker"), kEach);

  // A record made in one home stays in that home's queue, also when the
  // worker writes it after the home changed.
  const QString firstQueue = Analytics::queueFilePath();
  QTemporaryDir elsewhere;
  Paths::setHome(elsewhere.path());
  Analytics::event("elsewhere");
  Paths::setHome(home.path());
  EXPECT_EQ(Analytics::queueFilePath(), firstQueue);
  EXPECT_EQ(Analytics::pendingRecords().size(), 1 + 2 * kEach);
  Paths::setHome(elsewhere.path());
  const QList<QVariantMap> there = Analytics::pendingRecords();
  Analytics::reset();
  // The first home is set again before the ASSERT below, which would otherwise leave the test
  // early with the other folder in use.
  Paths::setHome(home.path());
  ASSERT_EQ(there.size(), 1);
  EXPECT_EQ(there[0].value("id"), "elsewhere");
}

TEST_F(AnalyticsTest, BatchesLeaveOnlyWithAnAddressAndFailedUploadsAreKept) {
  Analytics::setBatchSize(3);
  for (int i = 0; i < 3; ++i) Analytics::event("e" + QString::number(i));
  EXPECT_EQ(Analytics::pendingRecords().size(), 3);  // no address: nothing leaves

  HttpSink failing(500);
  Analytics::setReportUrl(failing.url());
  Analytics::flush();
  // The body reaches the server before the client has dealt with the answer, so the body alone is
  // not enough. The batch sits in the ".sending" file during an upload, and once that is gone the
  // failed records are back in the queue.
  ASSERT_TRUE(waitUntil([&] { return failing.bodies.size() == 1 && !QFile::exists(Analytics::queueFilePath() + ".sending"); }));
  EXPECT_EQ(Analytics::pendingRecords().size(), 3);

  HttpSink ok(200);
  Analytics::setReportUrl(ok.url());
  Analytics::event("e3");  // fourth record reaches the batch size: sent
  ASSERT_TRUE(waitUntil([&] { return ok.bodies.size() == 1 && Analytics::pendingRecords().isEmpty(); }));
  EXPECT_TRUE(ok.bodies[0].contains("\"e0\""));
  EXPECT_TRUE(ok.bodies[0].contains("\"e3\""));
}

// With no address the queue never leaves: it keeps its newest records within
// its limit, session after session.
TEST_F(AnalyticsTest, TheQueueKeepsItsNewestRecordsWithinItsLimit) {
  const QString label(100, QLatin1Char('x'));
  // Runs on through all sessions, so the ids are unique from e0 to e5999 and a gap or a repeat can
  // be seen.
  int made = 0;
  for (int session = 0; session < 3; ++session) {
    // A start adds a "launch" record of its own, which the type check below leaves out of the run
    // of ids.
    Analytics::startWithAppkey("key", 1, "App Store");
    for (int i = 0; i < 2000; ++i) Analytics::event("e" + QString::number(made++), label);
    QStringList ids;
    for (const QVariantMap& r : Analytics::pendingRecords())
      if (r.value("type") == "event") ids << r.value("id").toString();
    EXPECT_LE(QFileInfo(Analytics::queueFilePath()).size(), Analytics::kQueueLimitBytes);
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.last(), "e" + QString::number(made - 1));
    // A run of the newest, none lost in between, none cut in half.
    const int first = ids.first().mid(1).toInt();
    // The oldest records must be gone in every session, the first included. This proves that 2000
    // records really pass the limit, as otherwise the size check would test nothing.
    EXPECT_GT(first, 0);
    for (int k = 0; k < ids.size(); ++k) ASSERT_EQ(ids[k], "e" + QString::number(first + k));
  }
}

// A batch that a run ending mid-upload left aside goes back in front of the
// queue: at the next start, and at the next upload, which sends it.
TEST_F(AnalyticsTest, ABatchLeftAsideByAnEndedRunIsNotLost) {
  struct Case {
    const char* name;
    bool withAddress;
  };
  for (const Case c : {Case{"start without an address", false}, Case{"upload", true}}) {
    SCOPED_TRACE(c.name);
    Analytics::reset();
    const QString sending = Analytics::queueFilePath() + ".sending";
    QFile left(sending);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    // Written by hand in the queue's own form, one JSON object to a line, as if an upload had been
    // cut off.
    left.write("{\"type\":\"event\",\"id\":\"left1\"}\n{\"type\":\"event\",\"id\":\"left2\"}\n");
    left.close();
    Analytics::event("later");
    HttpSink ok(200);
    if (c.withAddress) {
      Analytics::setReportUrl(ok.url());
      Analytics::flush();
      ASSERT_TRUE(waitUntil([&] { return ok.bodies.size() == 1 && !QFile::exists(sending); }, 15000));
      const QByteArray body = ok.bodies[0];
      EXPECT_LT(body.indexOf("\"left1\""), body.indexOf("\"left2\""));
      EXPECT_LT(body.indexOf("\"left2\""), body.indexOf("\"later\""));
      // indexOf gives -1 for text that is not found, and that would pass both order checks above.
      // This line makes sure the first record is really there.
      EXPECT_GE(body.indexOf("\"left1\""), 0);
      EXPECT_TRUE(Analytics::pendingRecords().isEmpty());
    } else {
      Analytics::startWithAppkey("key", 1, "App Store");
      QStringList ids;
      // The launch record has no id, so its type stands in for it in the joined list.
      for (const QVariantMap& r : Analytics::pendingRecords()) ids << r.value("id", r.value("type")).toString();
      // The batch set aside comes first, then the record made since, and last the launch that this
      // start adds.
      EXPECT_EQ(ids.join(' ').toStdString(), "left1 left2 later launch");
      EXPECT_FALSE(QFile::exists(sending));
    }
  }
}

TEST_F(HomeTest, SecondStartHandsItsMessageToTheRunningInstance) {
  // With no instance listening the sender reports that nobody answered, so a first start can tell
  // it is alone.
  EXPECT_EQ(SingleInstance::sendToRunning("nobody", 200), SingleInstance::Sent::NoAnswer);
  SingleInstance running;
  ASSERT_EQ(running.start(), SingleInstance::Start::Listening);
  SingleInstance second;
  EXPECT_EQ(second.start(), SingleInstance::Start::AnotherRuns);
  QList<QByteArray> got;
  QObject::connect(&running, &SingleInstance::messageReceived, [&](const QByteArray& m) { got << m; });
  // The sender blocks for the acknowledgement, so it runs on its own thread.
  std::atomic<bool> sent{false};
  std::thread t([&] { sent = SingleInstance::sendToRunning("open\nwx123://oauth?code=abc") == SingleInstance::Sent::Sent; });
  // The message arrives as a signal on this thread, so it has to keep waiting here while the
  // sender is blocked.
  ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
  t.join();
  EXPECT_TRUE(sent.load());
  // The line break inside the message must not split it: it arrives as one piece.
  EXPECT_EQ(got.value(0), QByteArray("open\nwx123://oauth?code=abc"));
}

TEST_F(HomeTest, CrashReportIsWrittenAndLoggedOnTheNextStart) {
  // Other files in the folder are not reports.
  for (const char* name : {"crash-old.log", "notes.txt", "xcrash-1.txt"}) {
    QFile other(CrashReporter::reportsFolder() + "/" + name);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  }
  // The crash happens in a child process, so the test itself lives on and can read the report from
  // the folder both share.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CrashReporter::startWithAppId("TESTAPP");
    raise(SIGSEGV);
    // Reached only if the signal did not end the child. It then leaves at once, without running on
    // into the tests, and the signal check below fails.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must still die by a signal after its report is written; a handler that ended it with
  // a normal exit would fail here.
  ASSERT_TRUE(WIFSIGNALED(status));
  const QStringList reports = CrashReporter::pendingReports();
  ASSERT_EQ(reports.size(), 1);
  QFile f(reports[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("app: TESTAPP"));
  EXPECT_TRUE(text.contains("SEGV"));
  CrashReporter::startWithAppId("TESTAPP");  // the next start files it away
  EXPECT_TRUE(CrashReporter::pendingReports().isEmpty());
}

TEST_F(HomeTest, RatingPromptIsDueAfterEnoughLaunchesAndDays) {
  int shown = 0;
  // With 0 days the launch count alone decides: launches 1 to 5 stay quiet and the 6th shows the
  // prompt.
  RatingPrompt::setDaysUntilPrompt(0);
  RatingPrompt::setUsesUntilPrompt(6);
  RatingPrompt::setDidDisplayPrompt([&] { ++shown; });
  Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
  for (int i = 0; i < 5; ++i) RatingPrompt::appLaunched(true);
  EXPECT_EQ(shown, 0);
  RatingPrompt::appLaunched(true);
  EXPECT_EQ(shown, 1);
  RatingPrompt::appLaunched(true);  // asked today already
  EXPECT_EQ(shown, 1);
  // Two days pass first, so the rule of one prompt a day cannot be what keeps the next launch
  // quiet. It has to be the refusal.
  Clock::advance(2 * 24 * 3600 * 1000LL);
  RatingPrompt::userDeclined();
  RatingPrompt::appLaunched(true);
  EXPECT_EQ(shown, 1);
  // Launches are counted even when no prompt is shown, also after the refusal: 5 + 1 + 1 + 1 = 8.
  EXPECT_EQ(RatingPrompt::useCount(), 8);
  // The callback holds a reference to a local of this test, so it is taken out before that local
  // is gone.
  RatingPrompt::setDidDisplayPrompt(nullptr);
}

TEST_F(HomeTest, PushTokenIsStableAndPayloadFilesAreChecked) {
  const QByteArray token = PushClient::deviceToken();
  EXPECT_EQ(token.size(), 32);
  EXPECT_EQ(PushClient::deviceToken(), token);
  QByteArray got;
  PushClient::setOnDeviceToken([&](const QByteArray& t) { got = t; });
  PushClient::registerForRemoteNotifications({"category1"});
  // The token may be handed over after the registering call has returned, so the test waits for
  // it.
  ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
  EXPECT_EQ(got, token);
  PushClient::setOnDeviceToken(nullptr);

  const QString good = home.path() + "/p.json", bad = home.path() + "/b.json";
  QFile g(good), b(bad);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
  g.write(R"({"objtype":"catlist","objid":"7","objname":"睡前故事"})");
  b.write("{not json");
  // Closing writes out what is still buffered, so both files are complete before they are read by
  // path.
  g.close();
  b.close();
  EXPECT_EQ(PushClient::payloadFromFile(good, 1024).value("objname").toString(), QString("睡前故事"));
  QString why;
  // A bad file gives an empty map, and the reason goes into the optional last argument.
  EXPECT_TRUE(PushClient::payloadFromFile(bad, 1024, &why).isEmpty());
  EXPECT_EQ(why, "is not a JSON object");
}

TEST(SocialClients, WeChatIsNotInstalledButItsCallbacksAreParsed) {
  struct Catch : WXApiDelegate {
    WXBaseResp last;
    int calls = 0;
    // Keeps the last answer and counts the calls, so the test can also tell when no callback came.
    void onResp(const WXBaseResp& r) override { last = r, ++calls; }
  } d;
  WeChatClient::registerApp("wx0123456789abcdef");
  EXPECT_FALSE(WeChatClient::isWXAppInstalled());
  EXPECT_FALSE(WeChatClient::sendAuthRequest("snsapi_userinfo", "123"));
  // The registered app id is the scheme of the link. The code in its query reaches the delegate
  // with error code 0.
  EXPECT_TRUE(WeChatClient::handleOpenURL(QUrl("wx0123456789abcdef://oauth?code=C0DE&state=123"), &d));
  EXPECT_EQ(d.last.code, "C0DE");
  EXPECT_EQ(d.last.errCode, 0);
  // A link of another scheme is turned down and must not reach the delegate, so the count stays at
  // 1.
  EXPECT_FALSE(WeChatClient::handleOpenURL(QUrl("tencent1://qzapp"), &d));
  EXPECT_EQ(d.calls, 1);

  ShareClient::setAppKey("abc");
  ShareClient::setQQ("1104", "k", "http://example.invalid");
  // The accepted schemes are built from the keys set above: "tencent" with 1104, and "wb" with
  // abc.
  EXPECT_TRUE(ShareClient::handleOpenURL(QUrl("tencent1104://qzapp/mqzone/0")));
  EXPECT_TRUE(ShareClient::handleOpenURL(QUrl("wbabc://response")));
  EXPECT_FALSE(ShareClient::handleOpenURL(QUrl("http://example.invalid")));
  // An empty address means that this target has no web page to share through.
  EXPECT_TRUE(ShareClient::shareUrl("wxsession", "t", "l").isEmpty());
  const QUrl sina = ShareClient::shareUrl("sina", "我正在听", "http://x/1");
  EXPECT_EQ(sina.host(), "service.weibo.com");
  // The Chinese text is percent-encoded in the address, so the query is decoded before the
  // comparison.
  EXPECT_TRUE(sina.query(QUrl::FullyDecoded).contains("我正在听"));
}
