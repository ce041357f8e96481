#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>

#include "platform/net/MultipartForm.h"

// The upload of the child's picture to the address that qiv.uploadKidAvatar
// answers: one multipart/form-data POST (utf-8) with the text fields "kid" and
// "uid" and the file "Filedata" named "userBabyIcon.png" (image/png), sent with
// the application's User-Agent. Only the exact body "0" is a success.
class KidAvatarUpload {
 public:
  struct Outcome {
    bool ok = false;       // the body was exactly "0"
    bool transport = false;  // failed in the network
    QByteArray body;
    QString errorText;
    // The account changed while it ran (see KidInfoSave::uploadPicture):
    // nothing of it may be kept.
    bool otherAccount = false;
  };
  // The form: "kid", "uid", then the file "Filedata".
  static MultipartForm form(const QString& kid, const QString& uid, const QByteArray& png);
  // Its content type, with the charset.
  static QByteArray contentType(const MultipartForm& form);
  static QByteArray pngData(const QImage& image);
  // Sends on the calling thread; done runs there once.
  static void post(const QUrl& url, const QString& kid, const QString& uid, const QImage& picture,
                   const QString& userAgent, std::function<void(const Outcome&)> done);
};
