// What the app sends with the family's token or the child's data never
// follows a redirect to another origin: the stand-in server, set up as a front
// that answers with a redirect, sees the call once, and the server (or host
// name, or scheme) the redirect names hears nothing; the call fails as a
// broken connection does. A redirect that stays on the origin is followed.
#include <gtest/gtest.h>

#include <QImage>

#include "HostileSite.h"
#include "SandboxServer.h"
#include "TestHome.h"
#include "account/KidAvatarUpload.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "app/AppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/XmlRpcConnectionDelegate.h"

namespace {

struct OneOutcome : XmlRpcConnectionDelegate {
  std::optional<XmlRpcResponse> response;
  std::optional<NetworkError> error;
  bool closed = false;
  void requestDidReceiveResponse(const XmlRpcRequest&, const XmlRpcResponse& r) override { response = r; }
  void requestDidFailWithError(const XmlRpcRequest&, const NetworkError& e) override { error = e; }
  void requestDidFinishWithoutAnswer(const XmlRpcRequest&) override { closed = true; }
  bool ended() const { return response || error || closed; }
};

class CallRedirectTest : public HomeTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(front.start());
    AppDelegate::resetShared();
    AppDelegate::shared()->selectedAPIURL = front.apiUrl();
    UserDefaults::standard().setString(QStringLiteral("FAMILYTOKEN0001"), QStringLiteral("app_token"));
    HttpClient::setReachableOverride(true);
  }
  void TearDown() override {
    HttpClient::managerForCurrentThread()->clearConnectionCache();
    HttpClient::setReachableOverride(std::nullopt);
    front.stop();
    AppDelegate::resetShared();
  }

  SandboxServer front;
  HostileSite other;
};

// Where a redirect of the front points.
enum class Target { OtherPort, SameServerOtherHostName, SameHostAndPortOverTls, SameOrigin };

QByteArray locationFor(Target target, const SandboxServer& front, const HostileSite& other,
                       const QString& path) {
  switch (target) {
    case Target::OtherPort: return other.url(path).toUtf8();
    case Target::SameServerOtherHostName:
      return QStringLiteral("http://localhost:%1%2").arg(front.port()).arg(path).toUtf8();
    case Target::SameHostAndPortOverTls:
      return QStringLiteral("https://127.0.0.1:%1%2").arg(front.port()).arg(path).toUtf8();
    case Target::SameOrigin: return path.toUtf8() + "?again";  // relative: resolved against the call's address
  }
  return {};
}

}  // namespace

TEST_F(CallRedirectTest, SignedCallsFollowNoRedirectToAnotherOrigin) {
  struct Case {
    const char* name;
    int status;
    Target target;
    bool answered;
  };
  const Case cases[] = {
      {"307 to another port", 307, Target::OtherPort, false},
      {"308 to another port", 308, Target::OtherPort, false},
      {"302 to another port", 302, Target::OtherPort, false},
      {"307 to the same server under another host name", 307, Target::SameServerOtherHostName, false},
      {"307 to the same host and port over TLS", 307, Target::SameHostAndPortOverTls, false},
      {"307 on the same origin", 307, Target::SameOrigin, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    front.clearReceivedCalls();
    front.setMisbehaviour(QStringLiteral("*"), {.httpStatus = c.status,
                                                .location = locationFor(c.target, front, other, "/api.php"),
                                                .times = 1});
    ApiWenloGetCatListHelper call(ApiBaseHelper::kRequestType);
    OneOutcome outcome;
    ASSERT_TRUE(call.sendRequestWithXMLDelegate(&outcome));
    ASSERT_TRUE(waitUntil([&] { return outcome.ended(); }, 20000));

    EXPECT_TRUE(other.requests().isEmpty()) << other.requests().first().method.toStdString() << " "
                                            << other.requests().first().target.toStdString();
    const QList<SandboxCall> calls = front.receivedCalls();
    if (c.answered) {
      // The whole signed call went again, to the same server, and was answered.
      ASSERT_TRUE(outcome.response.has_value());
      EXPECT_FALSE(outcome.error.has_value());
      ASSERT_EQ(calls.size(), 2);
      EXPECT_TRUE(calls.last().signatureValid);
      EXPECT_EQ(calls.last().params.value("token").toString(), QStringLiteral("FAMILYTOKEN0001"));
    } else {
      // Failed as a broken connection, which the screens show as their
      // network-error page; the front alone heard the call.
      ASSERT_TRUE(outcome.error.has_value());
      EXPECT_FALSE(outcome.response.has_value());
      EXPECT_TRUE(outcome.error->isConnection()) << outcome.error->domain().toStdString();
      EXPECT_EQ(outcome.error->code(), NetworkError::RedirectRefused);
      EXPECT_EQ(calls.size(), 1);
    }
    front.clearMisbehaviour();
  }
}

// The child's picture upload goes through the same client: a redirect of the
// upload address to another origin sends neither the picture nor the token
// of its address there.
TEST_F(CallRedirectTest, ChildPictureUploadFollowsNoRedirectToAnotherOrigin) {
  for (const int status : {307, 308}) {
    SCOPED_TRACE(status);
    front.setMisbehaviour(QStringLiteral("upload.kidAvatar"),
                          {.httpStatus = status,
                           .location = other.url(QStringLiteral("/upload/kid-avatar?t=FAMILYTOKEN0001")).toUtf8(),
                           .times = 1});
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    std::optional<KidAvatarUpload::Outcome> outcome;
    KidAvatarUpload::post(QUrl(front.baseUrl() + QStringLiteral("/upload/kid-avatar?t=FAMILYTOKEN0001")),
                          QStringLiteral("7"), QStringLiteral("42"), picture, QStringLiteral("wenlo-test"),
                          [&](const KidAvatarUpload::Outcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20000));
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(outcome->transport);
    EXPECT_TRUE(other.requests().isEmpty());
  }
}
