/*
 * Turns HTTP statuses and Qt transport failures into a pair of domain and code. The small
 * factories supply their own text, and fromReplyError() sorts a reply's error in a set order:
 * time-out first, then no network, then a connection code.
 */
#include "platform/net/NetworkError.h"

const QString NetworkError::kURLDomain = QStringLiteral("NSURLErrorDomain");
const QString NetworkError::kHTTPDomain = QStringLiteral("HTTP");
const QString NetworkError::kCFNetworkDomain = QStringLiteral("kCFErrorDomainCFNetwork");

NetworkError NetworkError::http(int status) {
  return NetworkError(kHTTPDomain, status, QStringLiteral("HTTP status %1").arg(status));
}

NetworkError NetworkError::noNetwork() {
  return NetworkError(kURLDomain, NoNetwork, QStringLiteral("The network is not reachable."));
}

NetworkError NetworkError::timedOut() {
  return NetworkError(kURLDomain, TimedOut, QStringLiteral("The request timed out."));
}

NetworkError NetworkError::redirectRefused() {
  return NetworkError(kCFNetworkDomain, RedirectRefused,
                      QStringLiteral("The server redirected the request to another origin."));
}

NetworkError NetworkError::fromReplyError(QNetworkReply::NetworkError error, bool timedOut,
                                          bool offline, const QString& description) {
  // The flag wins over the error, so a cancelled exchange with timedOut set is reported as -1001,
  // not -999.
  if (timedOut || error == QNetworkReply::TimeoutError) return NetworkError::timedOut();
  switch (error) {
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::BackgroundRequestNotAllowedError: return noNetwork();
    default: break;
  }
  // Being offline takes precedence over the kind of failure: a host not found becomes -1009
  // instead of -1003. A cancellation keeps its own code.
  if (offline && error != QNetworkReply::OperationCanceledError) return noNetwork();
  // Kinds without a case below stay at -1; description is used only on this path.
  qint64 code = -1;
  switch (error) {
    case QNetworkReply::HostNotFoundError: code = -1003; break;
    case QNetworkReply::ConnectionRefusedError: code = -1004; break;
    case QNetworkReply::RemoteHostClosedError: code = -1005; break;
    case QNetworkReply::SslHandshakeFailedError: code = -1200; break;
    case QNetworkReply::OperationCanceledError: code = -999; break;
    case QNetworkReply::TooManyRedirectsError: code = -1007; break;
    case QNetworkReply::ProtocolUnknownError: code = -1002; break;
    default: break;
  }
  return NetworkError(kCFNetworkDomain, code, description);
}
