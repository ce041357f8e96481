/*
 * Adapts a QNetworkReply to the app's NetworkReply interface by relaying its signals and
 * forwarding calls to it. The wrapper becomes the Qt reply's parent, so deleting the wrapper
 * deletes both. Should the Qt reply be deleted earlier, reply_ turns null and the wrapper answers
 * as a finished, cancelled exchange with no data.
 */
#include "platform/network/QtNetworkReply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QtNetworkReply::QtNetworkReply(QNetworkReply* reply, QObject* parent) : NetworkReply(parent), reply_(reply) {
  reply->setParent(this);
  connect(reply, &QNetworkReply::metaDataChanged, this, &NetworkReply::metaDataChanged);
  connect(reply, &QNetworkReply::readyRead, this, &NetworkReply::readyRead);
  connect(reply, &QNetworkReply::downloadProgress, this, &NetworkReply::downloadProgress);
  connect(reply, &QNetworkReply::uploadProgress, this, &NetworkReply::uploadProgress);
  connect(reply, &QNetworkReply::redirected, this, &NetworkReply::redirected);
  connect(reply, &QNetworkReply::finished, this, &NetworkReply::finished);
}

QtNetworkReply::~QtNetworkReply() {
  // Going away ends the exchange without telling anyone.
  if (reply_) {
    // abort() emits finished at once, so the signals are cut first; otherwise listeners would hear
    // from a wrapper that is half destroyed.
    reply_->disconnect(this);
    if (reply_->isRunning()) reply_->abort();
  }
}

int QtNetworkReply::status() const {
  // Before a status has arrived the attribute is invalid, and toInt() turns that into 0.
  return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray QtNetworkReply::rawHeader(const QByteArray& name) const {
  return reply_ ? reply_->rawHeader(name) : QByteArray();
}

QList<std::pair<QByteArray, QByteArray>> QtNetworkReply::rawHeaderPairs() const {
  return reply_ ? reply_->rawHeaderPairs() : QList<std::pair<QByteArray, QByteArray>>();
}

qint64 QtNetworkReply::contentLength() const {
  if (!reply_) return -1;
  const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
  // -1 marks an unknown length and keeps it apart from a declared length of 0.
  return length.isValid() ? length.toLongLong() : -1;
}

qint64 QtNetworkReply::bytesAvailable() const { return reply_ ? reply_->bytesAvailable() : 0; }

qint64 QtNetworkReply::read(char* data, qint64 maxSize) { return reply_ ? reply_->read(data, maxSize) : -1; }

QByteArray QtNetworkReply::readAll() { return reply_ ? reply_->readAll() : QByteArray(); }

int QtNetworkReply::error() const {
  return reply_ ? int(reply_->error()) : int(QNetworkReply::OperationCanceledError);
}

QString QtNetworkReply::errorString() const { return reply_ ? reply_->errorString() : QString(); }

QUrl QtNetworkReply::url() const { return reply_ ? reply_->url() : QUrl(); }

bool QtNetworkReply::isFinished() const { return !reply_ || reply_->isFinished(); }

bool QtNetworkReply::isRunning() const { return reply_ && reply_->isRunning(); }

void QtNetworkReply::abort() {
  if (reply_) reply_->abort();
}

void QtNetworkReply::followRedirect() {
  // Under UserVerifiedRedirectPolicy Qt waits for this signal before it goes on, so this is called
  // in answer to redirected.
  if (reply_) emit reply_->redirectAllowed();
}
