// The stand-in server as a program: it picks a free port, says where it
// listens, and is steered over HTTP.
#include <QProcess>

#include "ApiTestSupport.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "platform/net/XmlRpcConnectionManager.h"

class SandboxProcessTest : public HomeTest {};

TEST_F(SandboxProcessTest, StartsOnAFreePortPrintsItsAddressAndObeysTheControlRoute) {
  const QString program = QStringLiteral(WENLO_BUILD_DIR) + "/tools/sandbox-server/sandbox-server";
  if (!QFile::exists(program)) GTEST_SKIP() << "tools not built";
  QProcess server;
  // Port 0 leaves the choice to the server, so the number is known only from the line it prints.
  // Enciphering is switched on for the later check on each answer's first character.
  server.start(program, {"--port", "0", "--encipher"});
  ASSERT_TRUE(server.waitForStarted(5000));
  // A started process may not have printed anything yet; waiting for a whole line keeps readLine
  // from returning an empty or cut-off address.
  ASSERT_TRUE(waitUntil([&] { return server.canReadLine(); }, 10000));
  const QString line = QString::fromUtf8(server.readLine()).trimmed();
  ASSERT_TRUE(line.startsWith("listening on http://127.0.0.1:")) << line.toStdString();
  const QString apiUrl = line.mid(QStringLiteral("listening on ").size());
  const QUrl base = QUrl(apiUrl).resolved(QUrl("/"));

  HttpRequest control;
  control.url = base.resolved(QUrl("/_sandbox/misbehave"));
  control.verb = "POST";
  control.body = R"({"method":"wenlo.getCatList","retcode":-1016,"times":1})";
  bool controlled = false;
  HttpClient::send(control, [&](const HttpResult& r) { controlled = r.status == 200; });
  ASSERT_TRUE(waitUntil([&] { return controlled; }));

  AppDelegate::resetShared();
  AppDelegate::shared()->selectedAPIURL = apiUrl;
  QList<qint64> codes;
  // One faulty answer was ordered, so the first round must give -1016 and the second the normal 0.
  for (int i = 0; i < 2; ++i) {
    RecordingDelegate d;
    ApiWenloGetCatListHelper call("request");
    ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
    ASSERT_TRUE(waitUntil([&] { return d.callbacks() > 0; }));
    ASSERT_EQ(d.answers.size(), 1);
    EXPECT_FALSE(d.answers[0].response.body().startsWith('{'));  // enciphered
    // The sending helper is not reused: a second one, built for the response, takes the raw answer
    // and gives the return code after its check.
    ApiWenloGetCatListHelper answer("response");
    answer.setResponse(d.answers[0].response);
    answer.checkHttpResponse();
    codes.append(answer.retcode());
  }
  EXPECT_EQ(codes, (QList<qint64>{-1016, 0}));  // the switch applied once
  AppDelegate::resetShared();
  server.terminate();
  // The exit code means something only once the process has ended, hence the wait first.
  EXPECT_TRUE(server.waitForFinished(5000));
  EXPECT_EQ(server.exitCode(), 0);
}
