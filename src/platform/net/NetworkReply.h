#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <utility>

// One HTTP exchange under way, as the app's transfers read it. The network
// stack behind it lives in the network library (NetworkLibrary), loaded with
// the first exchange; this is what the programs see of it. Lives on the
// thread that sent it; deleting it aborts the exchange.
class NetworkReply : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~NetworkReply() override;

  // The HTTP status of the answer; 0 while no status line came (or none
  // will: a transport failure).
  virtual int status() const = 0;
  virtual QByteArray rawHeader(const QByteArray& name) const = 0;
  virtual QList<std::pair<QByteArray, QByteArray>> rawHeaderPairs() const = 0;
  // The announced body length; -1 when the answer does not say.
  virtual qint64 contentLength() const = 0;

  virtual qint64 bytesAvailable() const = 0;
  virtual qint64 read(char* data, qint64 maxSize) = 0;
  virtual QByteArray readAll() = 0;

  // The transport's error code (the values of Qt's network replies, 0 for
  // none) and its text.
  virtual int error() const = 0;
  virtual QString errorString() const = 0;
  virtual QUrl url() const = 0;
  virtual bool isFinished() const = 0;
  virtual bool isRunning() const = 0;
  virtual void abort() = 0;
  // For requests that ask before a redirect is followed: the one announced
  // by redirected() may go on.
  virtual void followRedirect() = 0;

 signals:
  void metaDataChanged();
  void readyRead();
  void downloadProgress(qint64 received, qint64 total);
  void uploadProgress(qint64 sent, qint64 total);
  void redirected(const QUrl& url);
  void finished();
};
