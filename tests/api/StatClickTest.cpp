// Click statistics and the failure reports every delegate makes.
#include "ApiTestSupport.h"
#include "api/ApiBaseHelper.h"
#include "api/BSWebViewUserAgent.h"
#include "api/QivStatClick.h"
#include "platform/Clock.h"
#include "platform/services/Analytics.h"
#include "platform/net/XmlRpcConnectionManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <optional>

namespace {
// Lists the analytics records still waiting to be sent as "id/label", in their order, and leaves
// out records of other types.
QStringList analyticsEvents() {
  QStringList out;
  for (const QVariantMap& r : Analytics::pendingRecords())
    if (r.value("type") == "event") out << r.value("id").toString() + "/" + r.value("label").toString();
  return out;
}
}  // namespace

class StatClickTest : public ApiServerTest {
 protected:
  void SetUp() override {
    ApiServerTest::SetUp();
    // Pending records are shared by the whole process, so leftovers from another test would be
    // counted here; they are cleared before and after each test.
    Analytics::reset();
  }
  void TearDown() override {
    Analytics::reset();
    ApiServerTest::TearDown();
  }
};

TEST_F(StatClickTest, RecordsReachTheServerWithTheirDefaults) {
  QivStatClick::eventTagObjid("click_play", QString(), "123");
  QivStatClick::event("del_scene", "scenelist", "s1", "scene");
  // The arguments are event, tag, refer, object type and object id. The empty type given here
  // arrives as "audio", the same default that the first call gets by naming no type.
  QivStatClick::event("click", "", "home", "", "ad7");
  ASSERT_TRUE(waitUntil([&] { return server.events().size() == 3; }));
  QList<QVariantMap> events = server.events();
  // The three calls run independently and may arrive in any order. Sorting by name gives click,
  // click_play, del_scene, which the indexes below rely on.
  std::sort(events.begin(), events.end(),
            [](const QVariantMap& a, const QVariantMap& b) { return a["event"].toString() < b["event"].toString(); });
  EXPECT_EQ(events[0], (QVariantMap{{"event", "click"}, {"tag", ""}, {"refer", "home"}, {"obj_type", "audio"},
                                    {"obj_id", "ad7"}, {"device_id", kTestDeviceId}, {"token", ""}}));
  EXPECT_EQ(events[1]["tag"], "");
  EXPECT_EQ(events[1]["refer"], "");
  EXPECT_EQ(events[1]["obj_type"], "audio");
  EXPECT_EQ(events[1]["obj_id"], "123");
  EXPECT_EQ(events[2]["obj_type"], "scene");
  EXPECT_EQ(events[2]["obj_id"], "");
  // Answered calls report nothing to the analytics client.
  ASSERT_TRUE(waitUntil([] { return XmlRpcConnectionManager::sharedManager().numberOfActiveConnections() == 0; }));
  // Checked only once no connection is open, because a report made at the end of a call would
  // otherwise come too late to be noticed.
  EXPECT_TRUE(analyticsEvents().isEmpty());
}

TEST_F(StatClickTest, FailuresOnlyLogAndReportToAnalytics) {
  // The time label names the half hour around the failure: 08:45 falls into 08:30~09:00.
  Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(8, 45)));
  Misbehaviour h502;
  h502.httpStatus = 502;
  server.setMisbehaviour("qiv.eventLog", h502);
  QivStatClick::event("click_download", "downSongList");
  ASSERT_TRUE(waitUntil([] { return !Analytics::pendingRecords().isEmpty(); }));
  // The condition never holds, so this simply keeps events running for 50 ms, giving a surplus
  // report the time to show up before the exact comparison.
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(analyticsEvents(), (QStringList{"http_request_code/502", "http_request_errortime/08:30~09:00"}));
}

TEST_F(StatClickTest, RecordsAreFreedHoweverTheirCallEnds) {
  Misbehaviour h304;
  h304.httpStatus = 304;
  Misbehaviour empty;
  empty.emptyBody = true;
  Misbehaviour h502;
  h502.httpStatus = 502;
  // A row without a misbehaviour is the normal answer; the others cover an unusual status, a body
  // with nothing in it and a server error.
  const QList<std::pair<const char*, std::optional<Misbehaviour>>> rows{
      {"answered", std::nullopt}, {"304", h304}, {"empty body", empty}, {"502", h502}};
  for (const auto& [name, how] : rows) {
    SCOPED_TRACE(name);
    server.clearMisbehaviour();
    if (how) server.setMisbehaviour("qiv.eventLog", *how);
    // The pointer turns null when the record is destroyed, which lets the test watch an object
    // that frees itself.
    QPointer<QivStatClick> record = new QivStatClick();
    record->setEventid("click_play");
    record->sendEventLog();
    ASSERT_TRUE(waitUntil([] { return XmlRpcConnectionManager::sharedManager().numberOfActiveConnections() == 0; }));
    EXPECT_TRUE(waitUntil([&] {
      // Deletions put off with deleteLater wait for the event loop to return to the right level;
      // sending them here by hand makes them happen while the test is still waiting.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return record.isNull();
    }, 2000));
    // Does nothing if the record is already gone, and frees it when the expectation above has
    // failed.
    delete record.data();
  }
}

TEST(FailureReport, EventsAndLabelsByErrorKind) {
  // 09:29 is the last minute of its half hour, so the label must still be 09:00~09:30.
  Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 29)));
  struct Row { NetworkError error; QString label; };
  const QList<Row> rows{{NetworkError::http(404), "404"},
                        {NetworkError::noNetwork(), "no_network"},
                        {NetworkError::timedOut(), "request_time_out"},
                        {NetworkError("kCFErrorDomainCFNetwork", -1005), "net_error"},
                        {NetworkError("NSURLErrorDomain", -1003), QString()}};
  for (const Row& r : rows) {
    const auto events = ApiBaseHelper::analyticsEventsForError(r.error);
    ASSERT_FALSE(events.isEmpty());
    // The time event is always the last one. A code event comes before it only for the kinds that
    // have a label, so the final row yields a single event.
    EXPECT_EQ(events.last(), std::make_pair(QString("http_request_errortime"), QString("09:00~09:30")));
    if (r.label.isEmpty()) {
      EXPECT_EQ(events.size(), 1);
    } else {
      ASSERT_EQ(events.size(), 2);
      EXPECT_EQ(events.first(), std::make_pair(QString("http_request_code"), r.label));
    }
  }
  // The pinned time holds for the whole process and would otherwise carry over into later tests.
  Clock::reset();
}

TEST(WebViewUserAgent, ReadsTheWebEnginesTextWithoutLoadingAnything) {
  BSWebViewUserAgent reader;
  const QString agent = reader.userAgentString();
  EXPECT_TRUE(agent.startsWith("Mozilla/5.0")) << agent.toStdString();
  // Reading the text also stores it in the object, so the plain getter returns the same value
  // afterwards.
  EXPECT_EQ(reader.userAgent(), agent);
  reader.setUserAgent("fixed");
  EXPECT_EQ(reader.userAgentString(), "fixed");  // a present text returns at once
}
