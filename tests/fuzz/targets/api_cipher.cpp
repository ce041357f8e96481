// The base64 / AES / JSON step of answers with the app's real key. In the
// first mode the input is the answer text as it came; in the second it is
// enciphered first, the way the server sends, so that the JSON reader is
// reached through AES. The first byte picks the mode.
#include "FuzzSupport.h"
#include "api/ApiBaseHelper.h"
#include "api/SecurityUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  const QByteArray rest = FuzzSupport::bytes(data + 1, size - 1);
  QByteArray body;
  if (data[0] & 1) {
    const std::optional<QByteArray> cipher = SecurityUtil::encryptAESData(QString::fromUtf8(rest));
    if (!cipher) return 0;
    body = cipher->toBase64();
  } else {
    body = rest;
    SecurityUtil::decodeBase64Data(body);
    ApiBaseHelper::parseJsonText(QString::fromUtf8(body));
  }
  ApiBaseHelper answer(ApiBaseHelper::kResponseType);
  answer.setResponse(XmlRpcResponse(body));
  answer.checkHttpResponse();
  return 0;
}
