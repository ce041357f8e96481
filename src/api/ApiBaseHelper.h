#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>
#include <utility>

#include "platform/net/NetworkError.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/net/XmlRpcResponse.h"

// One call to the server's API endpoint. A sender creates it with the type
// "request" (in practice one of the Api...Helper subclasses, which fix the
// method name), adds its parameters and sends it with a delegate:
//
//   ApiWenloGetCatListHelper call("request");
//   call.sendRequestWithXMLDelegate(this);
//
// The common parameters, "timestamp" and "sign" are added, the JSON text of
// the parameters goes base64-encoded as the one string parameter of an
// XML-RPC call, and the answer reaches the delegate on the sending thread.
// The delegate decodes it with a second object of the same class made with
// "response":
//
//   ApiWenloGetCatListHelper answer("response");
//   answer.setResponse(response);
//   if (answer.checkHttpResponse() == 0 && answer.retcode() == 0) use(answer.result());
//
// A call of the account (ApiMethods) carries the family session it was sent
// under; its answer reaches the delegate only while that session runs.
//
// A non-zero "retcode" is broadcast as the notification "XMLRPCRequestError"
// whose user info holds the code under "retcode".
class ApiBaseHelper {
 public:
  static const QString kRequestType;        // "request"
  static const QString kResponseType;       // "response"

  explicit ApiBaseHelper(const QString& type);
  virtual ~ApiBaseHelper() = default;
  ApiBaseHelper(const ApiBaseHelper&) = default;
  ApiBaseHelper& operator=(const ApiBaseHelper&) = default;

  // --- fields ------------------------------------------------------------
  const QString& msgtype() const { return msgtype_; }
  void setMsgtype(const QString& name) { msgtype_ = name; }
  const std::optional<QUrl>& serverurl() const { return serverurl_; }
  void setServerurl(const std::optional<QUrl>& url) { serverurl_ = url; }
  const QVariantMap& paramsDictionary() const { return params_; }
  void setParamsDictionary(const QVariantMap& params) { params_ = params; }
  const std::optional<XmlRpcResponse>& response() const { return response_; }
  void setResponse(const XmlRpcResponse& response) { response_ = response; }
  void setResponse(std::nullopt_t) { response_.reset(); }
  // The decoded JSON (a map or a list); invalid while absent.
  const QVariant& result() const { return result_; }
  QVariantMap resultMap() const { return result_.toMap(); }
  void setResult(const QVariant& result) { result_ = result; }
  qint64 retcode() const { return retcode_; }
  void setRetcode(qint64 code) { retcode_ = code; }
  qint64 retvalue() const { return retvalue_; }
  void setRetvalue(qint64 value) { retvalue_ = value; }

  // --- building and sending ----------------------------------------------
  // Sets one parameter (replacing an earlier one); pass "" rather than nothing.
  void addParam(const QVariant& value, const QString& key);
  // osVersion, ma, idfa, idfv (the status request only).
  void addDevicePara();
  // Merges the common parameters, "timestamp" and "sign" into the map and
  // answers the base64 text of its JSON. The map keeps the merged content.
  QString buildParams();
  // Sends with a 30 s time-out and the app's User-Agent header. Answers false
  // and sends nothing without a method name or an endpoint.
  bool sendRequestWithXMLDelegate(XmlRpcConnectionDelegate* delegate);
  // Sends with the given time-out and the HTTP stack's default User-Agent.
  bool sendRequestWithXMLDelegate(XmlRpcConnectionDelegate* delegate, double timeoutInterval);

  // --- decoding ------------------------------------------------------------
  // Decodes the answer body into result(); false only without a response.
  bool DeCoderResponse();
  // 2 when there is nothing to decode, else 0; copies "retcode" and
  // broadcasts a non-zero one. Request classes extend it.
  virtual int checkHttpResponse();

  // --- shared pieces -------------------------------------------------------
  // The JSON reader of answers: reads up to the first NUL, allows trailing
  // white space, accepts only an object or a list; invalid otherwise.
  static QVariant parseJsonText(const QString& text);
  // The same reader on UTF-8 bytes that end where the text ends (no NUL cut).
  static QVariant parseJsonBytes(const QByteArray& bytes);
  // Compact JSON; only quote, backslash and control characters escaped.
  static QString jsonText(const QVariantMap& map);
  // A "retcode"-like field read as a signed 32-bit integer from a number or
  // a text; nothing for a null, a list or a map.
  static std::optional<qint32> int32Value(const QVariant& value);
  // The endpoint of new requests: the selected address of this run, else the
  // "debugUrl" user default, else the production endpoint (which then becomes
  // the selected address).
  static QString chooseServerURL();

  // Failure reporting shared by every delegate: the analytics events
  // ("http_request_code" with the status, "no_network", "request_time_out" or
  // "net_error", then "http_request_errortime" with the half-hour slot).
  static QList<std::pair<QString, QString>> analyticsEventsForError(const NetworkError& error);
  static void reportRequestFailure(const NetworkError& error);

 protected:
  // For request classes: fixes the method name; a "request" also carries it as
  // "method". retvalueKey names the answer field copied into retvalue.
  ApiBaseHelper(const QString& type, const QString& methodName, const QString& retvalueKey = {});
  bool isRequest() const { return isRequest_; }

 private:
  bool send(XmlRpcConnectionDelegate* delegate, double timeoutInterval, bool withUserAgent);

  QString msgtype_;
  std::optional<QUrl> serverurl_;
  QVariantMap params_;
  std::optional<XmlRpcResponse> response_;
  QVariant result_;
  qint64 retcode_ = 0;
  qint64 retvalue_ = 0;
  bool isRequest_ = false;
  QString retvalueKey_;
};
