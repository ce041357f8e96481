// Hostile answer bodies never crash the client; each ends in a failure path
// (no result, retcode -1) or, for a fault document, the fault flag.
#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/SecurityUtil.h"
#include "platform/net/XmlRpc.h"
#include "platform/net/XmlRpcConnectionManager.h"

namespace {
// Writes all openers and then all closers, so depth 3 with brackets gives "[[[]]]". The text is
// balanced, which leaves depth as its only difficulty.
QByteArray nested(int depth, const char* open, const char* close) {
  QByteArray s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Named bodies shared by the decoding, call parsing and server tests. A new entry must fit them
// all: it must not parse as a complete fault or a valid call, and must not yield retcode 0 or a
// usable "cats" list.
QList<std::pair<const char*, QByteArray>> hostileBodies() {
  QByteArray deepXml = "<?xml version=\"1.0\"?><methodResponse><params><param>";
  // Each pass opens three elements and none is closed, so the parser meets 15000 unclosed levels
  // and then the end of the input.
  for (int i = 0; i < 5000; ++i) deepXml += "<value><array><data>";
  // A plain body is read as UTF-8 with replacement characters; its code decides.
  QByteArray notUtf8("{\"retcode\":1,\"x\":\"\xff\xfe\xc3\x28\"}");
  // The JSON inside carries retcode 0, so the tests pass only if the enciphered route refuses bad
  // UTF-8 outright. Reading it with replacement characters, as a plain body is, would turn it into
  // a success.
  QByteArray cipherOfBadUtf8 =
      SecurityUtil::AES128EncryptWithKey("{\"retcode\":0,\"x\":\"\xff\xfe\"}", "40gue5e10e8egh10e8euhq0guiuhaugu",
                                         "qmzpwkrtxvbnjhde")->toBase64();
  // Bodies that begin and end with a brace go to the JSON reader. The truncated JSON is one of
  // them, since its last brace closes only the inner object. "YWJj" is valid Base64 but gives
  // three bytes, less than a cipher block. The unpadded entry would give exactly 16 bytes, so its
  // missing "==" is what stops it.
  return {
      {"truncated xml", "<?xml version=\"1.0\"?><methodResponse><params><param><value><str"},
      {"truncated fault", "<?xml version=\"1.0\"?><methodResponse><fault><value><struct><member>"},
      {"xml with wrong types", "<?xml version=\"1.0\"?><methodResponse><params><param><value><i4>"
                               "99999999999999999999999</i4></value></param></params></methodResponse>"},
      {"unknown xml type", "<methodResponse><params><param><value><blob>1</blob></value></param></params></methodResponse>"},
      {"deep xml", deepXml},
      {"huge json number", "{\"retcode\":1e999999}"},
      {"huge json integer", "{\"retcode\":123456789012345678901234567890}"},
      {"wrong json types", "{\"retcode\":[1,2],\"cats\":\"x\"}"},
      {"deep json", "{\"a\":" + nested(100000, "[", "]") + "}"},
      {"truncated json", "{\"retcode\":0,\"cats\":[{\"cat_name\":\"x\"}"},
      {"invalid base64", "@@@not-base64@@@"},
      {"base64 of short cipher", "YWJj"},
      {"base64 missing padding", "YWJjZGVmZ2hpamtsbW5vcA"},
      {"non-UTF-8 json", notUtf8},
      {"enciphered non-UTF-8", cipherOfBadUtf8},
      {"nul bytes", QByteArray("\0\0\0\0", 4)},
      {"lone brace", "{"},
      {"braces around garbage", "{\x01\x02\xff}"},
  };
}
}  // namespace

TEST(HostileBodies, DecodingEndsInFailurePaths) {
  for (const auto& [name, body] : hostileBodies()) {
    SCOPED_TRACE(name);
    const XmlRpcResponse response = XmlRpc::parseResponse(body);
    // This holds for the truncated fault as well: an unfinished fault document does not raise the
    // flag.
    EXPECT_FALSE(response.isFault());
    ApiWenloGetCatListHelper h("response");
    h.setResponse(response);
    EXPECT_EQ(h.checkHttpResponse(), 0);
    // Usable means what a caller of this request needs: an object whose "cats" is a list. A body
    // may decode to an object and still fail this.
    const bool usable = h.result().typeId() == QMetaType::QVariantMap &&
                        h.resultMap().value("cats").typeId() == QMetaType::QVariantList;
    EXPECT_FALSE(usable);
    // The code need not be -1: the plain body with bad UTF-8 keeps its own code 1, which is still
    // an error.
    EXPECT_TRUE(h.retcode() == -1 || h.retcode() != 0);
  }
  // Calls too: malformed documents are no call.
  for (const auto& [name, body] : hostileBodies()) EXPECT_FALSE(XmlRpc::parseCall(body)) << name;
}

TEST(HostileBodies, XmlRpcValuesRoundTripAndFaultsAreRead) {
  // Covers markup characters, non-ASCII text, each scalar type used here, a mixed list and raw
  // bytes. The byte array is given its length because it starts with a NUL.
  const QVariantMap value{{"s", QStringLiteral("a<&>文")}, {"i", 7}, {"b", true}, {"d", 1.5},
                          {"l", QVariantList{1, "x"}}, {"raw", QByteArray("\x00\x01", 2)}};
  const XmlRpcResponse back = XmlRpc::parseResponse(XmlRpc::encodeResponse(value));
  EXPECT_EQ(back.object().toMap(), value);
  const XmlRpcResponse fault = XmlRpc::parseResponse(XmlRpc::encodeFault(4, "Too many params"));
  EXPECT_TRUE(fault.isFault());
  EXPECT_EQ(fault.faultCode(), 4);
  EXPECT_EQ(fault.faultString(), "Too many params");
  const auto call = XmlRpc::parseCall(XmlRpc::encodeCall("m.x", {QStringLiteral("p\x01q")}));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->params.value(0).toString(), "pq");  // not representable in XML: dropped
}

class HostileServerTest : public ApiServerTest {};

TEST_F(HostileServerTest, HostileBodiesFromTheWireNeverCrashTheClient) {
  for (const auto& [name, body] : hostileBodies()) {
    SCOPED_TRACE(name);
    Misbehaviour how;
    // Status 200 makes the body itself the only thing wrong with the answer.
    how.httpStatus = 200;
    how.httpBody = body;
    server.setMisbehaviour("wenlo.getCatList", how);
    RecordingDelegate d;
    ApiWenloGetCatListHelper call("request");
    ASSERT_TRUE(call.sendRequestWithXMLDelegate(&d));
    // Waits for the connection to end rather than for an answer, since the loop below accepts that
    // none was delivered. The delegate is local to this pass, so the connection must be finished
    // before it goes out of scope.
    ASSERT_TRUE(waitUntil([&] {
      return XmlRpcConnectionManager::sharedManager().numberOfActiveConnections() == 0;
    }, 8000));
    for (const auto& a : d.answers) {
      ApiWenloGetCatListHelper h("response");
      h.setResponse(a.response);
      EXPECT_EQ(h.checkHttpResponse(), 0);
      EXPECT_NE(h.retcode(), 0);
    }
  }
  // The server itself survives hostile calls.
  server.clearMisbehaviour();
  for (const auto& [name, body] : hostileBodies()) {
    // Builds the call without the helper class, so the server gets the payload unsigned.
    XmlRpcRequest raw(QUrl(server.apiUrl()));
    // Base64 lets arbitrary bytes, including NUL and 0xFF, travel as an XML string, so the server
    // meets the hostile bytes only after removing that layer.
    raw.setMethod("wenlo.getCatList", QString::fromLatin1(body.toBase64()));
    RecordingDelegate d;
    XmlRpcConnectionManager::sharedManager().spawnConnectionWithXMLRPCRequest(raw, &d);
    ASSERT_TRUE(waitUntil([&] { return d.callbacks() > 0; }, 8000)) << name;
    ApiWenloGetCatListHelper h("response");
    // value(0) gives a default answer if the list is empty, so a missing answer does not index out
    // of range.
    h.setResponse(d.answers.value(0).response);
    h.checkHttpResponse();
    // Undecodable payloads are bad requests; decodable ones lack a signature.
    EXPECT_TRUE(h.retcode() == SandboxServer::kBadRequest || h.retcode() == SandboxServer::kSignatureError)
        << name << " " << h.retcode();
  }
}
