/*
 * Puts a QNetworkReply behind the app's own NetworkReply interface. QNetworkReply is only declared
 * here, so code that includes this header does not pull in Qt's reply header through it.
 */
#pragma once
#include <QPointer>

#include "platform/net/NetworkReply.h"

class QNetworkReply;

// The app's reply over one of Qt's network replies, which it owns.
class QtNetworkReply : public NetworkReply {
  Q_OBJECT
 public:
  QtNetworkReply(QNetworkReply* reply, QObject* parent);
  ~QtNetworkReply() override;

  int status() const override;
  QByteArray rawHeader(const QByteArray& name) const override;
  QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const override;
  qint64 contentLength() const override;
  qint64 bytesAvailable() const override;
  qint64 read(char* data, qint64 maxSize) override;
  QByteArray readAll() override;
  int error() const override;
  QString errorString() const override;
  QUrl url() const override;
  bool isFinished() const override;
  bool isRunning() const override;
  void abort() override;
  void followRedirect() override;

 private:
  // Turns null if the Qt reply is deleted first, so the methods test it before use.
  QPointer<QNetworkReply> reply_;
};
