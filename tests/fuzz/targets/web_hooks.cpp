// The address hooks of the maker's pages: a page asks for a log-in or a share
// with an address it makes itself, the share's content base64 JSON in the
// path. The input is the address; with the first byte odd it is the share
// payload alone, put behind "/shareInWebView/". The token refresh runs over
// the same address.
#include <QUrl>

#include "FuzzSupport.h"
#include "web/WebPageContract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  const QString rest = QString::fromUtf8(FuzzSupport::bytes(data + 1, size - 1));
  const QString address = (data[0] & 1) ? QStringLiteral("http://127.0.0.1/shareInWebView/") + rest : rest;
  QVariantMap share;
  WebPageContract::hookForUrl(QUrl(address), &share);
  WebPageContract::decodeSharePayload(rest);
  WebPageContract::addressWithToken(address, QStringLiteral("a+b/c="));
  return 0;
}
