#pragma once
#include <QNetworkReply>
#include <QString>

// A failed HTTP exchange in the terms the app's request delegates read: an
// error domain and a code.
//  - "NSURLErrorDomain" -1009: no network; -1001: time-out;
//  - "HTTP" with the status code: the server answered 400 or more;
//  - "kCFErrorDomainCFNetwork": any other connection error, with the code of
//    its kind (-1003 host not found, -1004 refused, -1005 connection lost,
//    -1200 TLS, -999 cancelled, -1011 a redirect to another origin refused,
//    -1 anything else).
class NetworkError {
 public:
  static const QString kURLDomain;      // "NSURLErrorDomain"
  static const QString kHTTPDomain;     // "HTTP"
  static const QString kCFNetworkDomain;  // "kCFErrorDomainCFNetwork"
  enum : qint64 { NoNetwork = -1009, TimedOut = -1001, RedirectRefused = -1011 };

  NetworkError() = default;
  NetworkError(QString domain, qint64 code, QString description = {})
      : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

  static NetworkError http(int status);
  static NetworkError noNetwork();
  static NetworkError timedOut();
  // The server sent the exchange on to another origin, which was not followed.
  static NetworkError redirectRefused();
  // Maps a transport failure of Qt's network stack. timedOut: our own
  // inactivity limit fired; offline: the system reports no network.
  static NetworkError fromReplyError(QNetworkReply::NetworkError error, bool timedOut, bool offline,
                                     const QString& description = {});

  const QString& domain() const { return domain_; }
  qint64 code() const { return code_; }
  const QString& localizedDescription() const { return description_; }

  bool isNoNetwork() const { return domain_ == kURLDomain && code_ == NoNetwork; }
  bool isTimedOut() const { return domain_ == kURLDomain && code_ == TimedOut; }
  bool isHttp() const { return domain_ == kHTTPDomain; }
  bool isConnection() const { return domain_ == kCFNetworkDomain; }

 private:
  QString domain_;
  qint64 code_ = 0;
  QString description_;
};
