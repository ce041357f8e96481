// Decoding of answers by the request objects, without the network.
#include <gtest/gtest.h>

#include "TestHome.h"
#include "api/ApiBaseHelper.h"
#include "api/ApiBizGetOrderedGoodListHelper.h"
#include "api/ApiQivGeneralHelper.h"
#include "api/ApiQivRegDeviceHelper.h"
#include "api/ApiQivRegisterHelper.h"
#include "api/ApiQivSetKidInfoHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "api/ApiWenloSearchAudioHelper.h"
#include "api/SecurityUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/net/XmlRpc.h"

namespace {
// Runs parseResponse, setResponse and checkHttpResponse in that order, so the returned helper can
// be queried at once. The check's own return value goes to the optional pointer, because it is
// separate from retcode.
template <class Helper = ApiQivGeneralHelper>
Helper decoded(const QByteArray& body, int* check = nullptr) {
  Helper h("response");
  h.setResponse(XmlRpc::parseResponse(body));
  const int r = h.checkHttpResponse();
  if (check) *check = r;
  return h;
}

// Builds the enciphered wire form, Base64 over zero-padded AES, which the decoder expects whenever
// a body is not plain.
QByteArray enciphered(const QString& json) {
  return SecurityUtil::encryptAESData(json)->toBase64();
}

// Records the retcode of each error notification in order of arrival. It observes from
// construction on, so it has to exist before the first body is decoded.
struct Codes : QObject {
  QList<qint64> seen;
  Codes() {
    NotificationCenter::defaultCenter().addObserver(this, Notifications::XMLRPCRequestError,
        [this](const Notification& n) { seen.append(n.userInfo.value("retcode").toLongLong()); });
  }
};
}  // namespace

TEST(Decoding, PlainOnlyWhenTheBodyIsBracedExactly) {
  int check = -1;
  auto plain = decoded("{\"retcode\":0,\"a\":\"文\"}", &check);
  EXPECT_EQ(check, 0);
  EXPECT_EQ(plain.retcode(), 0);
  EXPECT_EQ(plain.resultMap().value("a").toString(), QStringLiteral("文"));
  // A trailing line break makes it "enciphered", which fails to decode.
  auto trailing = decoded("{\"retcode\":0}\n", &check);
  // The check returns 0 even though decoding failed: it tells that a response was there, not that
  // it was understood. The failure shows in the invalid result and in retcode -1.
  EXPECT_EQ(check, 0);
  EXPECT_FALSE(trailing.result().isValid());
  EXPECT_EQ(trailing.retcode(), -1);
}

TEST(Decoding, EncipheredAnswersIgnoreTheZeroPadding) {
  const QString json = QStringLiteral("{\"retcode\":0,\"items\":[1,2,3]}");
  // Guards the test data: the JSON must not fill whole blocks. It has 29 bytes, so (29 + 1) % 16
  // is 14, and three padding zeros follow it.
  ASSERT_EQ((json.toUtf8().size() + 1) % 16 != 1, true);
  auto h = decoded(enciphered(json));
  EXPECT_EQ(h.retcode(), 0);
  EXPECT_EQ(h.resultMap().value("items").toList().size(), 3);
  // White space after the value is allowed, in plain text as after deciphering.
  auto spaced = decoded(enciphered(json + "  \n"));
  // The three extra characters bring the text to 32 bytes, so here a whole block of 16 zeros
  // follows the white space.
  EXPECT_EQ(spaced.retcode(), 0);
}

TEST(Decoding, ListsMissingCodesTextCodesAndNotifications) {
  Codes codes;
  auto list = decoded("[{\"retcode\":5}]" + QByteArray());  // not braced: read as base64
  EXPECT_EQ(list.retcode(), -1);
  auto realList = decoded(enciphered("[{\"retcode\":5}]"));
  EXPECT_EQ(realList.result().typeId(), QMetaType::QVariantList);
  // A list decodes properly but has no top-level retcode, so the 5 inside its element is not
  // picked up.
  EXPECT_EQ(realList.retcode(), -1);

  EXPECT_EQ(decoded("{\"result\":1}").retcode(), -1);
  // Codes may be text or numbers. Text is read as a leading integer, so " 12abc" gives 12; a
  // fraction is cut off, so 3.9 gives 3; null counts as missing and gives -1.
  EXPECT_EQ(decoded("{\"retcode\":\"0\"}").retcode(), 0);
  EXPECT_EQ(decoded("{\"retcode\":0}").retcode(), 0);
  EXPECT_EQ(decoded("{\"retcode\":\"-1016\"}").retcode(), -1016);
  EXPECT_EQ(decoded("{\"retcode\":\" 12abc\"}").retcode(), 12);
  EXPECT_EQ(decoded("{\"retcode\":null}").retcode(), -1);
  EXPECT_EQ(decoded("{\"retcode\":3.9}").retcode(), 3);
  // Only codes that were present and not zero are announced. The -1 that stands for a missing code
  // or a failed decode posts nothing, nor does 0.
  EXPECT_EQ(codes.seen, (QList<qint64>{-1016, 12, 3}));

  ApiQivGeneralHelper nothing("response");
  // 2 means that no response was ever set, as opposed to the 0 returned for a body that could not
  // be decoded.
  EXPECT_EQ(nothing.checkHttpResponse(), 2);
  EXPECT_EQ(nothing.retcode(), -1);
  EXPECT_FALSE(nothing.DeCoderResponse());
  ApiQivGeneralHelper other("other");
  EXPECT_EQ(other.retcode(), 0);
  EXPECT_FALSE(other.serverurl().has_value());
}

TEST(RequestClasses, SecondaryFieldIsCopiedOnlyByItsClasses) {
  const QByteArray both = "{\"retvalue\":4,\"retValue\":9}";
  // The two spellings differ in case and hold different numbers, so the result shows which one a
  // class reads: 9 comes from "retValue", 4 from "retvalue", and 0 means the class copies neither.
  EXPECT_EQ(decoded<ApiQivRegDeviceHelper>(both).retvalue(), 9);
  EXPECT_EQ(decoded<ApiQivRegisterHelper>(both).retvalue(), 4);
  EXPECT_EQ(decoded<ApiQivSetKidInfoHelper>(both).retvalue(), 4);
  EXPECT_EQ(decoded<ApiBizGetOrderedGoodListHelper>(both).retvalue(), 4);
  EXPECT_EQ(decoded<ApiWenloSearchAudioHelper>(both).retvalue(), 0);
  EXPECT_EQ(decoded<ApiQivGeneralHelper>(both).retvalue(), 0);
  // "retvalue" without "retcode": copied, and retcode stays -1.
  const auto onlyValue = decoded<ApiQivRegisterHelper>("{\"retvalue\":\"77\"}");
  EXPECT_EQ(onlyValue.retvalue(), 77);
  EXPECT_EQ(onlyValue.retcode(), -1);
}

TEST(RequestClasses, RequestsCarryTheirMethodResponsesDoNot) {
  TestHome home;
  ApiWenloGetCatListHelper request("request");
  EXPECT_EQ(request.msgtype(), "wenlo.getCatList");
  EXPECT_EQ(request.paramsDictionary().value("method").toString(), "wenlo.getCatList");
  EXPECT_EQ(request.retcode(), 0);
  ApiWenloGetCatListHelper response("response");
  EXPECT_EQ(response.msgtype(), "wenlo.getCatList");
  // A response object still knows its method name, but its parameters stay empty because only a
  // request fills them for sending.
  EXPECT_TRUE(response.paramsDictionary().isEmpty());
  ApiQivGeneralHelper general("request", "book.getBookByIsbn");
  EXPECT_EQ(general.msgtype(), "book.getBookByIsbn");
  EXPECT_EQ(general.paramsDictionary().value("method").toString(), "book.getBookByIsbn");
  general.addParam(QVariant(), "isbn");  // a missing value is sent as ""
  EXPECT_EQ(general.paramsDictionary().value("isbn"), QVariant(QString()));
}

TEST(Json, CompactWriterEscapesOnlyWhatItMust) {
  const QString text = ApiBaseHelper::jsonText(
      {{"k", QStringLiteral("文\"\\\n/é")}, {"n", 42}, {"big", qint64(9007199254740993LL)}});
  // Keys come out sorted, not in the order given. The big number is 2^53 + 1, which a double
  // cannot hold, so it proves that integers are not written by way of floating point.
  EXPECT_EQ(text, QStringLiteral("{\"big\":9007199254740993,\"k\":\"文\\\"\\\\\\n/é\",\"n\":42}"));
  // Only an object or a list is accepted at the top level; bare numbers and strings are refused.
  // Text after the first NUL is ignored.
  EXPECT_FALSE(ApiBaseHelper::parseJsonText("42").isValid());
  EXPECT_FALSE(ApiBaseHelper::parseJsonText("\"x\"").isValid());
  EXPECT_TRUE(ApiBaseHelper::parseJsonText(QStringLiteral("{}") + QChar(0) + "garbage").isValid());
}
