#include "account/KidAvatarUpload.h"

#include <QBuffer>
#include <QRandomGenerator>

#include "platform/net/HttpClient.h"

QByteArray KidAvatarUpload::contentType(const QByteArray& boundary) {
  return QByteArrayLiteral("multipart/form-data; charset=utf-8; boundary=") + boundary;
}

QByteArray KidAvatarUpload::formBody(const QString& kid, const QString& uid, const QByteArray& png,
                                     const QByteArray& boundary) {
  QByteArray body;
  auto field = [&](const char* name, const QString& value) {
    body += "--" + boundary + "\r\n";
    body += QByteArrayLiteral("Content-Disposition: form-data; name=\"") + name + "\"\r\n\r\n";
    body += value.toUtf8() + "\r\n";
  };
  field("kid", kid);
  field("uid", uid);
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"Filedata\"; filename=\"userBabyIcon.png\"\r\n";
  body += "Content-Type: image/png\r\n\r\n";
  body += png + "\r\n";
  body += "--" + boundary + "--\r\n";
  return body;
}

QByteArray KidAvatarUpload::pngData(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

void KidAvatarUpload::post(const QUrl& url, const QString& kid, const QString& uid, const QImage& picture,
                           const QString& userAgent, std::function<void(const Outcome&)> done) {
  const QByteArray boundary =
      QByteArrayLiteral("wenlo-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  HttpRequest request;
  request.url = url;
  request.verb = "POST";
  request.body = formBody(kid, uid, pngData(picture), boundary);
  request.headers = {{"Content-Type", contentType(boundary)}, {"User-Agent", userAgent.toUtf8()}};
  HttpClient::send(request, [done](const HttpResult& result) {
    Outcome outcome;
    outcome.body = result.body;
    outcome.transport = result.isTransportFailure();
    if (result.error) outcome.errorText = result.error->localizedDescription();
    outcome.ok = !result.error && result.body == "0";
    if (done) done(outcome);
  });
}
