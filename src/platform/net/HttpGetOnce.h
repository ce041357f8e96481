#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>
#include <utility>

class QTcpSocket;
class QTimer;

// One HTTP/1.1 GET, sent exactly once: for a transfer whose requests the
// caller counts (a stream that resumes from where it broke). Qt's network
// access sends a request again by itself when the server closes the
// connection right after answering, which would ask a failing server more
// often than the caller decided.
//
// Redirects are followed (at most kRedirects, never from https to http). The
// body is handed over as it comes, with the chunked encoding undone. A
// transfer that stands still stillMs ends with an error.
class HttpGetOnce : public QObject {
  Q_OBJECT
 public:
  using Headers = QList<std::pair<QByteArray, QByteArray>>;
  HttpGetOnce(const QUrl& url, const Headers& headers, int stillMs, QObject* parent = nullptr);
  ~HttpGetOnce() override;

  // Stops it: no signal comes after this.
  void abort();
  int status() const { return status_; }
  // A header of the final answer (case-insensitive name), empty if absent.
  QByteArray header(const QByteArray& name) const;
  // The body's announced length, or -1.
  qint64 contentLength() const { return length_; }

  static constexpr int kRedirects = 5;

 signals:
  // The final answer's status and headers are known.
  void answered();
  void received(const QByteArray& bytes);
  // The exchange ended: `whole` if the body came as announced (its length,
  // its last chunk, or a close where no length was told).
  void finished(bool whole, const QString& error);

 private:
  void start();
  void sendRequest();
  void readAnswer();
  bool readHeaders();
  void readBody();
  void end(bool whole, const QString& error);
  void closed();

  QUrl url_;
  Headers headers_;
  int stillMs_;
  QTcpSocket* socket_ = nullptr;
  QTimer* still_ = nullptr;
  QByteArray buffer_;
  int status_ = 0;
  Headers answerHeaders_;
  bool inBody_ = false;
  bool chunked_ = false;
  qint64 length_ = -1;
  qint64 left_ = -1;  // bytes left of the body, or of the current chunk
  bool chunkEnds_ = false;  // after a chunk's bytes comes its line break
  bool lastChunk_ = false;
  int redirects_ = 0;
  bool ended_ = false;
};
