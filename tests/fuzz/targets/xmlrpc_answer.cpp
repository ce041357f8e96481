// An answer body of the server as the app reads it: the XML-RPC response
// reader, then the answer decoder of a request class (plain or enciphered
// JSON, "retcode", the member record stored by qiv.getMemberBasicInfo).
// The first byte picks the request class; the rest is the body.
#include "FuzzSupport.h"
#include "api/ApiQivGetMemberBasicInfoHelper.h"
#include "api/ApiWenloGetCatListHelper.h"
#include "platform/net/XmlRpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  const QByteArray body = FuzzSupport::bytes(data + 1, size - 1);
  const XmlRpcResponse response = XmlRpc::parseResponse(body);
  if (data[0] & 1) {
    ApiQivGetMemberBasicInfoHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();
  } else {
    ApiWenloGetCatListHelper answer(ApiBaseHelper::kResponseType);
    answer.setResponse(response);
    answer.checkHttpResponse();
  }
  // The stand-in server reads calls with the same XML reader.
  XmlRpc::parseCall(body);
  return 0;
}
