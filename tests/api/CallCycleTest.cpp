// The call cycle against the stand-in server on loopback: the wire format,
// decoding of plain and enciphered answers, and every failure path a
// delegate can see.
#include <QDateTime>
#include <QThread>

#include "ApiTestSupport.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiDeployment.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiWenloGetAudioListHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/ApiWenloPreloadHelper.h"
#include "api/QivBizUtil.h"
#include "api/SecurityUtil.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/net/XmlRpcConnectionManager.h"

namespace {

// Runs the event loop until the call ended (answer, failure or closing) and
// a little longer, so that a callback that should not come would show.
void waitForCallToEnd(const RecordingDelegate& d, int expectedCallbacks) {
  // A fatal failure here leaves only this helper, not the test that called it, so the tests go on
  // to check the number of answers or failures themselves.
  ASSERT_TRUE(waitUntil([&] {
    // Both halves matter. Where no callback is expected, as for a 304, the first half is true from
    // the start and the connection count alone tells that the call has ended. Where two are
    // expected, the first half keeps the wait going until both have come.
    return d.callbacks() >= expectedCallbacks &&
           XmlRpcConnectionManager::sharedManager().numberOfActiveConnections() == 0;
  }, 8000));
  waitUntil([] { return false; }, 50);
}

// Collects the retcode of each broadcast error in the order of arrival. It is a QObject so that it
// can be registered as an observer, and it has to stay alive while calls are being decoded because
// the handler writes into it.
struct ErrorNotifications : QObject {
  QList<qint64> codes;
  ErrorNotifications() {
    NotificationCenter::defaultCenter().addObserver(this, Notifications::XMLRPCRequestError,
                                                    [this](const Notification& n) {
      // A notification without a retcode would be recorded as 0, which the comparisons would then
      // show.
      codes.append(n.userInfo.value("retcode").toLongLong());
    });
  }
};

}  // namespace

// Adds nothing to the base fixture but the suite's name; each test gets its own server and a fresh
// AppDelegate from it.
class CallCycleTest : public ApiServerTest {};

TEST_F(CallCycleTest, PostsTheExactXmlRpcBodyWithHeaders) {
  // Fixes the timestamp, and with it the signature, so that both can stand as literals in the
  // expected body.
  Clock::setNow(QDateTime::fromSecsSinceEpoch(1700000000));
  RecordingDelegate d;
  ApiWenloGetCatListHelper call("request");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
  waitForCallToEnd(d, 1);

  const auto received = server.lastCall("wenlo.getCatList");
  ASSERT_TRUE(received);
  // The body is compared byte for byte, so the keys must come in alphabetical order and without
  // spaces. The device id is the one that the fixture stores. A new common parameter changes both
  // this text and its signature.
  const QByteArray json =
      "{\"caller\":\"2007\",\"device_id\":\"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9\",\"format\":\"json\","
      "\"method\":\"wenlo.getCatList\",\"prd_ver\":\"1.0.0\",\"sign\":\"abe8d7888a5c1587427ee6c578cff94f\","
      "\"timestamp\":\"1700000000\",\"token\":\"\",\"ver\":\"1.1\"}";
  // The JSON travels as a single string parameter in Base64; the XML around it carries only the
  // method name.
  const QByteArray expected =
      "<?xml version=\"1.0\"?><methodCall><methodName>wenlo.getCatList</methodName><params><param>"
      "<value><string>" + json.toBase64() + "</string></value></param></params></methodCall>";
  EXPECT_EQ(QString::fromUtf8(received->rawBody), QString::fromUtf8(expected));
  EXPECT_EQ(received->contentType, "text/xml");
  EXPECT_EQ(received->userAgent, AppDelegate::shared()->userAgent().toUtf8());
  EXPECT_TRUE(received->signatureValid);

  // The answer reaches the delegate, which can read back what it sent.
  ASSERT_EQ(d.answers.size(), 1);
  // If the text cannot be decoded, an empty string is compared, so the test fails with a readable
  // difference instead of reading an empty optional.
  const auto sentText = SecurityUtil::decodeBase64String(d.answers[0].request.parameters().value(0).toString());
  EXPECT_EQ(sentText.value_or(QString()).toStdString(), json.toStdString());
  // A helper has two roles: as "request" it builds and sends a call, as "response" it decodes an
  // answer. setResponse has to come before checkHttpResponse, which fills in the retcode and the
  // result that are read afterwards.
  ApiWenloGetCatListHelper answer("response");
  answer.setResponse(d.answers[0].response);
  ASSERT_EQ(answer.checkHttpResponse(), 0);
  EXPECT_EQ(answer.retcode(), 0);
  EXPECT_FALSE(answer.resultMap().value("cats").toList().isEmpty());
}

TEST_F(CallCycleTest, TimeoutVariantSendsTheStacksDefaultUserAgent) {
  RecordingDelegate d;
  ApiWenloPreloadHelper call("request");
  // The second argument is the time limit in seconds. Passing one selects the variant that does
  // not set the app's own user agent.
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d, 30));
  waitForCallToEnd(d, 1);
  const auto received = server.lastCall("wenlo.preload");
  ASSERT_TRUE(received);
  // Only the difference from the app's agent is fixed here, not the text that the network stack
  // sends instead.
  EXPECT_NE(received->userAgent, AppDelegate::shared()->userAgent().toUtf8());
}

TEST_F(CallCycleTest, XmlEscapesTheMethodNameAndRoutesSuffixedNames) {
  RecordingDelegate d;
  // Negative list types select a suffixed method name, here "sameage-play" for -1 and
  // "byscene-most-select" for -2, while 3 gives the plain name.
  ApiWenloGetAudioListHelper call = ApiWenloGetAudioListHelper::initWithListType(-1);
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
  // The name holds the three characters <, > and &, which have to be escaped to keep the document
  // well formed.
  ApiQivGeneralHelper odd("request", "a<b>&c");
  ASSERT_TRUE(odd.sendRequestWithXMLDelegate(&d));
  waitForCallToEnd(d, 2);
  // The server files the call under the full name with its suffix, while its method field holds
  // only the part used for routing.
  const auto audio = server.lastCall("wenlo.getAudioList.sameage-play");
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->method, "wenlo.getAudioList");
  EXPECT_EQ(ApiWenloGetAudioListHelper::initWithListType(-2).msgtype(), "wenlo.getAudioList.byscene-most-select");
  EXPECT_EQ(ApiWenloGetAudioListHelper::initWithListType(3).msgtype(), "wenlo.getAudioList");
  // Finding the call under the raw name shows that the server read the escaped form back
  // correctly; the raw body then shows how it was sent.
  const auto escaped = server.lastCall("a<b>&c");
  ASSERT_TRUE(escaped);
  EXPECT_TRUE(escaped->rawBody.contains("<methodName>a&lt;b&gt;&amp;c</methodName>"));
}

TEST_F(CallCycleTest, DecodesEncipheredAnswers) {
  // Set before the call is sent, since it changes how the server writes its answer.
  server.setEnciphered(true);
  RecordingDelegate d;
  ApiWenloGetCatListHelper call("request");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
  waitForCallToEnd(d, 1);
  ASSERT_EQ(d.answers.size(), 1);
  // Makes sure that the body is not plain JSON; otherwise the checks below would pass without any
  // deciphering. The decoding steps are the same as for a plain answer, so callers need not know
  // which kind they got.
  EXPECT_FALSE(d.answers[0].response.body().startsWith('{'));
  ApiWenloGetCatListHelper answer("response");
  answer.setResponse(d.answers[0].response);
  ASSERT_EQ(answer.checkHttpResponse(), 0);
  EXPECT_EQ(answer.retcode(), 0);
  EXPECT_FALSE(answer.resultMap().value("cats").toList().isEmpty());
}

// One row holds a way for the server to misbehave and what the delegate should then see. Domain
// and code are compared only if a failure came, fault and retcode only if an answer came; in other
// rows these values are fillers.
struct FailureRow {
  const char* name;
  Misbehaviour how;
  std::optional<bool> reachable;
  QStringList order;          // callbacks in order
  QString domain;             // of the failure, if any
  qint64 code;
  bool fault;                 // the answer's fault flag
  qint64 retcodeAfterDecode;  // of a "response" object given the answer
};

TEST_F(CallCycleTest, FailureTable) {
  Misbehaviour h500;
  h500.httpStatus = 500;
  // Copied after the status was set, so it answers 500 as well and adds only the body.
  Misbehaviour h500Body = h500;
  h500Body.httpBody = "{\"retcode\":7}";
  Misbehaviour h304;
  h304.httpStatus = 304;
  Misbehaviour empty;
  empty.emptyBody = true;
  Misbehaviour fault;
  fault.fault = true;
  Misbehaviour broken;
  broken.brokenBody = true;
  Misbehaviour drop;
  drop.dropConnection = true;
  // An HTTP error with a body calls back twice, first the failure and then the answer, whose JSON
  // still decodes to retcode 7. A 304 and an empty body end without any callback, so a delegate
  // cannot count on hearing something for each call. A fault and an undecodable body arrive as
  // answers, not as failures.
  const QList<FailureRow> rows{
      {"http 500 without body", h500, {}, {"failure"}, "HTTP", 500, false, 0},
      {"http 500 with body", h500Body, {}, {"failure", "answer"}, "HTTP", 500, false, 7},
      {"304", h304, {}, {}, {}, 0, false, 0},
      {"empty body", empty, {}, {}, {}, 0, false, 0},
      {"fault document", fault, {}, {"answer"}, {}, 0, true, -1},
      {"undecodable body", broken, {}, {"answer"}, {}, 0, false, -1},
      {"dropped connection", drop, true, {"failure"}, "kCFErrorDomainCFNetwork", -1005, false, 0},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    server.setMisbehaviour("wenlo.getCatList", row.how);
    RecordingDelegate d;
    ApiWenloGetCatListHelper call("request");
    ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
    // The length of the expected order is also the number of callbacks to wait for: 2 for the 500
    // with a body, 0 for the 304.
    waitForCallToEnd(d, int(row.order.size()));
    EXPECT_EQ(d.order, row.order);
    if (!d.failures.isEmpty()) {
      EXPECT_EQ(d.failures[0].error.domain(), row.domain);
      EXPECT_EQ(d.failures[0].error.code(), row.code);
    }
    if (!d.answers.isEmpty()) {
      EXPECT_EQ(d.answers[0].response.isFault(), row.fault);
      ApiWenloGetCatListHelper answer("response");
      answer.setResponse(d.answers[0].response);
      // The return value is 0 even for a fault or a body that cannot be decoded. Callers have to
      // look at the retcode, which is -1 in those cases.
      EXPECT_EQ(answer.checkHttpResponse(), 0);
      EXPECT_EQ(answer.retcode(), row.retcodeAfterDecode);
      // With -1 nothing was decoded, so there must be no result that could be taken for data.
      if (row.retcodeAfterDecode == -1) EXPECT_FALSE(answer.result().isValid());
    }
  }
}

TEST_F(CallCycleTest, TimeOutNoNetworkAndRefusedConnections) {
  Misbehaviour slow;
  // The answer would come after 3000 ms, ten times the limit of 0.3 s given below, so the limit
  // always ends the call first.
  slow.delayMs = 3000;
  server.setMisbehaviour("wenlo.preload", slow);
  RecordingDelegate timedOut;
  ApiWenloPreloadHelper call("request");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&timedOut, 0.3));
  waitForCallToEnd(timedOut, 1);
  ASSERT_EQ(timedOut.failures.size(), 1);
  EXPECT_EQ(timedOut.failures[0].error.domain(), "NSURLErrorDomain");
  EXPECT_EQ(timedOut.failures[0].error.code(), -1001);
  EXPECT_TRUE(timedOut.answers.isEmpty());

  // Nothing listens on port 1: a connection error, or "no network" when the
  // system reports none.
  AppDelegate::shared()->selectedAPIURL = "http://127.0.0.1:1/api.php";
  // The fixture reports the network as reachable, so the refused connection keeps its own code,
  // -1004.
  RecordingDelegate refused;
  ApiWenloGetCatListHelper a("request");
  ASSERT_TRUE(a.sendRequestWithXMLDelegate(&refused));
  waitForCallToEnd(refused, 1);
  ASSERT_EQ(refused.failures.size(), 1);
  EXPECT_EQ(refused.failures[0].error.domain(), "kCFErrorDomainCFNetwork");
  EXPECT_EQ(refused.failures[0].error.code(), -1004);

  // The endpoint is still the one where nothing listens; only the reachability changes, and the
  // code goes from -1004 to -1009.
  HttpClient::setReachableOverride(false);
  RecordingDelegate offline;
  ApiWenloGetCatListHelper b("request");
  ASSERT_TRUE(b.sendRequestWithXMLDelegate(&offline));
  waitForCallToEnd(offline, 1);
  ASSERT_EQ(offline.failures.size(), 1);
  EXPECT_EQ(offline.failures[0].error.domain(), "NSURLErrorDomain");
  EXPECT_EQ(offline.failures[0].error.code(), -1009);
}

// Checks the mapping directly, without a server, for errors that are hard to provoke on loopback.
TEST(NetworkErrorMapping, QtErrorsToDomainsAndCodes) {
  using E = QNetworkReply;
  // The two flags carry what Qt's error code does not say: whether the call was ended by its own
  // time limit, and whether the system reports no network.
  struct Row { E::NetworkError e; bool timedOut, offline; QString domain; qint64 code; };
  // An aborted reply reports OperationCanceledError, so the timedOut flag is what turns it into
  // -1001. The offline flag replaces the specific code: a refused connection is -1009 with it and
  // -1004 without. The temporary and session failures give -1009 even without the flag. No row
  // sets both flags, so their precedence is not fixed here.
  const QList<Row> rows{
      {E::OperationCanceledError, true, false, "NSURLErrorDomain", -1001},
      {E::TimeoutError, false, false, "NSURLErrorDomain", -1001},
      {E::ConnectionRefusedError, false, true, "NSURLErrorDomain", -1009},
      {E::HostNotFoundError, false, true, "NSURLErrorDomain", -1009},
      {E::TemporaryNetworkFailureError, false, false, "NSURLErrorDomain", -1009},
      {E::NetworkSessionFailedError, false, false, "NSURLErrorDomain", -1009},
      {E::HostNotFoundError, false, false, "kCFErrorDomainCFNetwork", -1003},
      {E::ConnectionRefusedError, false, false, "kCFErrorDomainCFNetwork", -1004},
      {E::RemoteHostClosedError, false, false, "kCFErrorDomainCFNetwork", -1005},
      {E::SslHandshakeFailedError, false, false, "kCFErrorDomainCFNetwork", -1200},
      {E::UnknownNetworkError, false, false, "kCFErrorDomainCFNetwork", -1},
  };
  for (const Row& r : rows) {
    const NetworkError err = NetworkError::fromReplyError(r.e, r.timedOut, r.offline);
    EXPECT_EQ(err.domain(), r.domain) << int(r.e);
    EXPECT_EQ(err.code(), r.code) << int(r.e);
  }
  // For HTTP errors the status itself is the code, as in the 500 rows of the failure table.
  EXPECT_EQ(NetworkError::http(404).domain(), "HTTP");
  EXPECT_EQ(NetworkError::http(404).code(), 404);
}

TEST_F(CallCycleTest, NonZeroRetcodeIsBroadcastAndWrongSignaturesAreRejected) {
  // Created before the first decoding, because the broadcast is made by checkHttpResponse and not
  // by the arrival of the answer.
  ErrorNotifications seen;
  Misbehaviour clock;
  clock.retcode = -1016;
  server.setMisbehaviour("wenlo.getCatList", clock);
  RecordingDelegate d;
  ApiWenloGetCatListHelper call("request");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
  waitForCallToEnd(d, 1);
  ASSERT_EQ(d.answers.size(), 1);
  ApiWenloGetCatListHelper answer("response");
  answer.setResponse(d.answers[0].response);
  // Again 0 although the server reported an error: the server's verdict is in the retcode alone.
  EXPECT_EQ(answer.checkHttpResponse(), 0);
  EXPECT_EQ(answer.retcode(), -1016);
  EXPECT_EQ(seen.codes, QList<qint64>{-1016});
  answer.checkHttpResponse();  // decoding again posts again
  EXPECT_EQ(seen.codes.size(), 2);

  // A payload whose "sign" does not match, and one without it.
  server.clearMisbehaviour();
  // The first pass changes a signed parameter and keeps the old signature, the second removes the
  // signature altogether. Both must end in the same error.
  for (bool withSign : {true, false}) {
    QVariantMap params = QivBizUtil::getSignatureParams(
        {{"method", "wenlo.getCatList"}, {"token", ""}, {"caller", "2007"}});
    if (withSign)
      params.insert("caller", "2008");  // changed after signing
    else
      params.remove("sign");
    // Built by hand, because a helper signs its parameters itself and could not send a wrong
    // signature.
    XmlRpcRequest forged(QUrl(server.apiUrl()));
    forged.setMethod("wenlo.getCatList",
                     SecurityUtil::encodeBase64String(ApiBaseHelper::jsonText(params)));
    RecordingDelegate f;
    XmlRpcConnectionManager::sharedManager().spawnConnectionWithXMLRPCRequest(forged, &f);
    waitForCallToEnd(f, 1);
    ASSERT_EQ(f.answers.size(), 1);
    ApiWenloGetCatListHelper rejected("response");
    rejected.setResponse(f.answers[0].response);
    rejected.checkHttpResponse();
    // The rejection is an ordinary answer with a retcode of its own, so it reaches the delegate
    // through the answer callback, not the failure one.
    EXPECT_EQ(rejected.retcode(), SandboxServer::kSignatureError);
    EXPECT_TRUE(rejected.resultMap().value("cats").isNull());
  }
}

TEST_F(CallCycleTest, AnswersArriveOnTheSendingWorkerThread) {
  QThread worker;
  worker.start();
  // This object only serves as an address on the worker: a function invoked on it runs in the
  // thread it was moved to. The worker's event loop must be running for that and for the answer to
  // be delivered.
  QObject context;
  context.moveToThread(&worker);
  RecordingDelegate d;
  std::atomic<QThread*> sentFrom{nullptr};
  // -2 means "no answer yet". It differs from 0 for success and from -1 for an undecodable answer,
  // so the wait below cannot end early.
  std::atomic<qint64> retcodeOnWorker{-2};
  struct WorkerDelegate : RecordingDelegate {
    std::atomic<qint64>* retcode;
    // Decodes the answer inside the callback, on the thread where it arrives. The base class
    // records the answer first and the retcode is stored last, so once the test's thread sees the
    // new retcode, the recorded answer is complete and can be read.
    void requestDidReceiveResponse(const XmlRpcRequest& r, const XmlRpcResponse& resp) override {
      RecordingDelegate::requestDidReceiveResponse(r, resp);
      ApiQivGeneralHelper answer("response");
      answer.setResponse(resp);
      answer.checkHttpResponse();
      *retcode = answer.retcode();
    }
  } wd;
  wd.retcode = &retcodeOnWorker;
  // Queued to the worker rather than run here, so that the call is really sent from that thread.
  // The captured locals stay valid because the test waits for the answer before it goes on.
  QMetaObject::invokeMethod(&context, [&] {
    sentFrom = QThread::currentThread();
    ApiQivGeneralHelper call("request", "qiv.eventLog");
    call.addParam("click_play", "event");
    call.addDevicePara();
    call.sendRequestWithXMLDelegate(&wd);
  });
  ASSERT_TRUE(waitUntil([&] { return retcodeOnWorker.load() != -2; }, 8000));
  EXPECT_EQ(sentFrom.load(), &worker);
  ASSERT_EQ(wd.answers.size(), 1);
  EXPECT_EQ(wd.answers[0].thread, &worker);
  EXPECT_EQ(retcodeOnWorker.load(), 0);
  const auto received = server.lastCall("qiv.eventLog");
  ASSERT_TRUE(received);
  for (const char* key : {"osVersion", "ma", "idfa", "idfv"})
    EXPECT_TRUE(received->params.contains(key)) << key;
  // The thread has to be stopped and waited for before the locals go, since Qt aborts the program
  // when a running QThread is destroyed.
  worker.quit();
  worker.wait();
}

TEST_F(CallCycleTest, RequestsWithoutMethodOrEndpointAreNotSent) {
  RecordingDelegate d;
  // A "response" object puts no method into its parameters, and without a method sending is
  // refused with false. The plain base helper below is refused although its role is "request",
  // because it names no method either.
  ApiWenloGetCatListHelper response("response");
  EXPECT_FALSE(response.sendRequestWithXMLDelegate(&d));
  EXPECT_FALSE(response.paramsDictionary().contains("method"));
  ApiBaseHelper plain("request");
  EXPECT_FALSE(plain.sendRequestWithXMLDelegate(&d));
  AppDelegate::shared()->selectedAPIURL = "not a url";
  ApiWenloGetCatListHelper unparsable("request");
  // Here the method is present and the address is what fails: text that is not a usable URL gives
  // an empty optional.
  EXPECT_FALSE(unparsable.serverurl().has_value());
  EXPECT_FALSE(unparsable.sendRequestWithXMLDelegate(&d));
  // Leaves time for a request sent by mistake to show up before both the delegate and the server
  // are checked.
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(d.callbacks(), 0);
  EXPECT_TRUE(server.receivedCalls().isEmpty());
}

TEST_F(CallCycleTest, EndpointComesFromSelectionThenDebugUrlThenProduction) {
  // The fixture has selected the test server, and a selection comes before the other sources, so
  // it has to be emptied first.
  AppDelegate::shared()->selectedAPIURL.clear();
  UserDefaults::standard().setString("http://10.0.0.9/api.php", "debugUrl");
  // Asking for the address also stores the choice in selectedAPIURL, which is why the check after
  // the removal of "debugUrl" still finds it.
  EXPECT_EQ(ApiWenloGetCatListHelper("request").serverurl()->toString(), "http://10.0.0.9/api.php");
  UserDefaults::standard().removeObjectForKey("debugUrl");
  EXPECT_EQ(AppDelegate::shared()->selectedAPIURL, "http://10.0.0.9/api.php");  // fixed for the run
  // Without this the stored choice would win again. With neither a selection nor a debug address
  // left, production is the last resort.
  AppDelegate::shared()->selectedAPIURL.clear();
  EXPECT_EQ(ApiBaseHelper::chooseServerURL(), ApiDeployment::productionEndpoint());
  EXPECT_TRUE(ApiDeployment::productionEndpoint().endsWith("/api.php"));
}

TEST_F(CallCycleTest, ClosedConnectionsReportNothing) {
  Misbehaviour slow;
  // Long enough for both calls to be still open when the first one is closed.
  slow.delayMs = 400;
  server.setMisbehaviour("wenlo.getCatList", slow);
  RecordingDelegate closed, open;
  auto& manager = XmlRpcConnectionManager::sharedManager();
  XmlRpcRequest request(QUrl(server.apiUrl()));
  request.setMethod("wenlo.getCatList", QStringLiteral("e30="));
  // The same request is started twice and gets two identifiers, so closing goes by connection and
  // cannot hit the other call.
  const QString first = manager.spawnConnectionWithXMLRPCRequest(request, &closed);
  const QString second = manager.spawnConnectionWithXMLRPCRequest(request, &open);
  EXPECT_NE(first, second);
  EXPECT_TRUE(manager.activeConnectionIdentifiers().contains(first));
  manager.closeConnectionForIdentifier(first);
  EXPECT_FALSE(manager.activeConnectionIdentifiers().contains(first));
  // Both calls had the same delay, so an answer to the closed one would be due at about the same
  // time as this one and would have been recorded.
  waitForCallToEnd(open, 1);
  EXPECT_EQ(closed.callbacks(), 0);
  EXPECT_EQ(open.answers.size(), 1);
}

TEST_F(CallCycleTest, DestroyedQObjectDelegatesHearNothing) {
  // A delegate that is a QObject as well, like a screen that can be closed while its call is still
  // running.
  struct ScreenDelegate : QObject, RecordingDelegate {};
  Misbehaviour slow;
  slow.delayMs = 200;
  server.setMisbehaviour("wenlo.getCatList", slow);
  auto* screen = new ScreenDelegate;
  ApiWenloGetCatListHelper call("request");
  ASSERT_TRUE(call.sendRequestWithXMLDelegate(screen));
  delete screen;  // closed before the answer: the answer must not reach freed memory
  // The delegate is gone and cannot be asked, so the end of the call is read from the connection
  // count. The last check shows that the request did reach the server and that an answer was
  // therefore due.
  ASSERT_TRUE(waitUntil([] { return XmlRpcConnectionManager::sharedManager().numberOfActiveConnections() == 0; }));
  EXPECT_TRUE(server.lastCall("wenlo.getCatList").has_value());
}
