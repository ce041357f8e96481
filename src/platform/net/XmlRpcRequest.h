#pragma once
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

// One XML-RPC call: endpoint, method name and parameters, the time-out and an
// optional User-Agent header (absent = the HTTP stack's default).
class XmlRpcRequest {
 public:
  explicit XmlRpcRequest(const QUrl& url = {}) : url_(url) {}

  const QUrl& URL() const { return url_; }
  void setURL(const QUrl& url) { url_ = url; }
  const QString& method() const { return method_; }
  void setMethod(const QString& method) { method_ = method; }
  void setMethod(const QString& method, const QVariant& parameter) {
    method_ = method;
    parameters_ = {parameter};
  }
  const QVariantList& parameters() const { return parameters_; }
  void setParameters(const QVariantList& parameters) { parameters_ = parameters; }

  double timeoutInterval() const { return timeoutInterval_; }  // seconds
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  const std::optional<QString>& userAgent() const { return userAgent_; }
  void setUserAgent(const QString& agent) { userAgent_ = agent; }

  QByteArray body() const;  // the encoded methodCall document

  // The sender's session the call belongs to, stamped as it is sent (0: the
  // call belongs to none), and how to tell whether that session still runs.
  // Once it has ended, the connection hands the delegate nothing of the call
  // (no answer, no failure): only requestDidFinishWithoutAnswer.
  quint64 session() const { return session_; }
  void setSession(quint64 session, std::function<bool(quint64)> stillRuns) {
    session_ = session;
    sessionRuns_ = std::move(stillRuns);
  }
  bool sessionEnded() const { return sessionRuns_ && !sessionRuns_(session_); }

 private:
  QUrl url_;
  QString method_;
  QVariantList parameters_;
  double timeoutInterval_ = 30.0;
  std::optional<QString> userAgent_;
  quint64 session_ = 0;
  std::function<bool(quint64)> sessionRuns_;
};
