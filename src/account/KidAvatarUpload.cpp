/*
 * Packs a child's picture and two ids into a multipart form, posts it and condenses the HTTP
 * result into one Outcome.
 */
#include "account/KidAvatarUpload.h"

#include <QBuffer>

#include "platform/net/HttpClient.h"

// The boundary must come from the very form whose body is sent, or the server could not split the
// parts.
QByteArray KidAvatarUpload::contentType(const MultipartForm& form) {
  return QByteArrayLiteral("multipart/form-data; charset=utf-8; boundary=") + form.boundary();
}

MultipartForm KidAvatarUpload::form(const QString& kid, const QString& uid, const QByteArray& png) {
  MultipartForm f;
  f.addField(QStringLiteral("kid"), kid);
  f.addField(QStringLiteral("uid"), uid);
  f.addFile(QStringLiteral("Filedata"), QStringLiteral("userBabyIcon.png"), QStringLiteral("image/png"), png);
  return f;
}

// A null image cannot be encoded, and the result is then an empty array; save's answer is not
// passed on.
QByteArray KidAvatarUpload::pngData(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void KidAvatarUpload::post(const QUrl& url, const QString& kid, const QString& uid, const QImage& picture,
                           const QString& userAgent, std::function<void(const Outcome&)> done) {
  const MultipartForm body = form(kid, uid, pngData(picture));
  HttpRequest request;
  request.url = url;
  request.verb = "POST";
  request.body = body.body();
  request.headers = {{"Content-Type", contentType(body)}, {"User-Agent", userAgent.toUtf8()}};
  HttpClient::send(request, [done](const HttpResult& result) {
    Outcome outcome;
    outcome.body = result.body;
    outcome.transport = result.isTransportFailure();
    if (result.error) outcome.errorText = result.error->localizedDescription();
    // Compared byte for byte: "0" succeeds, while "0" with a line break after it, an empty body or
    // "00" does not. The HTTP status is not looked at here.
    outcome.ok = !result.error && result.body == "0";
    if (done) done(outcome);
  });
}
