/*
 * Turns a method name and a parameter map into a signed XML-RPC call, and turns the answer back
 * into a map plus two result codes. A request picks its endpoint when it is constructed; send()
 * then takes the family session, builds the signed text and hands both to the connection manager.
 * On the way back checkHttpResponse() decodes the body first and then reads the codes from the
 * decoded map. The object itself has no lock; only the choice of endpoint, which all requests
 * share, is guarded by a mutex.
 */
#include "api/ApiBaseHelper.h"

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>

#include "Utils/ApplicationHub.h"
#include "Utils/DeviceIdentity.h"
#include "api/ApiDeployment.h"
#include "api/ApiMethods.h"
#include "api/QivBizUtil.h"
#include "api/SecurityUtil.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/net/XmlRpcConnectionManager.h"
#include "platform/services/Analytics.h"
#include "store/FamilySession.h"
#include "store/QivConfigUtil.h"

const QString ApiBaseHelper::kRequestType = QStringLiteral("request");
const QString ApiBaseHelper::kResponseType = QStringLiteral("response");

namespace {
// Makes the look-up and the store in chooseServerURL() one step, since requests may be created on
// more than one thread.
QMutex g_endpointMutex;
}  // namespace

// --- creation -----------------------------------------------------------------

ApiBaseHelper::ApiBaseHelper(const QString& type) {
  // With any other type text neither branch runs: the codes stay 0 and there is no endpoint, so
  // sending answers false.
  if (type == kRequestType) {
    isRequest_ = true;
    retcode_ = 0;
    const QUrl url(chooseServerURL(), QUrl::StrictMode);
    // An address without a scheme or a host, such as "/api.php" alone, leaves serverurl_ empty.
    // send() then refuses the call unless setServerurl() supplies an address.
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) serverurl_ = url;
  } else if (type == kResponseType) {
    // An answer starts as a failure, so one that cannot be decoded, or that lacks a "retcode", is
    // not mistaken for a success with code 0.
    retcode_ = -1;
  }
}

// The delegated constructor runs first and sets isRequest_, which decides here whether "method"
// joins the parameters.
ApiBaseHelper::ApiBaseHelper(const QString& type, const QString& methodName,
                             const QString& retvalueKey)
    : ApiBaseHelper(type) {
  retvalueKey_ = retvalueKey;
  msgtype_ = methodName;
  if (isRequest_) addParam(methodName, QStringLiteral("method"));
}

// The first choice is remembered in the hub, so later requests of the run use the same address
// even if "debugUrl" changes meanwhile. Without a hub nothing is remembered and each call chooses
// afresh.
QString ApiBaseHelper::chooseServerURL() {
  QMutexLocker lock(&g_endpointMutex);
  ApplicationHub* hub = ApplicationHub::shared();
  if (hub) {
    const QString selected = hub->selectedAPIAddress();
    if (!selected.isEmpty()) return selected;
  }
  QString chosen = UserDefaults::standard().stringForKey(QStringLiteral("debugUrl"));
  if (chosen.isEmpty()) chosen = ApiDeployment::productionEndpoint();
  if (hub) hub->setSelectedAPIAddress(chosen);
  return chosen;
}

// --- building and sending -------------------------------------------------------

void ApiBaseHelper::addParam(const QVariant& value, const QString& key) {
  // An invalid value is stored as an empty text, so the key still goes out and is still part of
  // what is signed.
  params_.insert(key, value.isValid() ? value : QVariant(QString()));
}

void ApiBaseHelper::addDevicePara() {
  addParam(QivConfigUtil::getSystemVersion(), QStringLiteral("osVersion"));
  addParam(DeviceIdentity::macString(), QStringLiteral("ma"));
  addParam(DeviceIdentity::idfaString(), QStringLiteral("idfa"));
  addParam(DeviceIdentity::idfvString(), QStringLiteral("idfv"));
}

// The order matters: the common parameters are merged, the token is blanked where needed, and only
// then is the map signed, so the signature is computed over the values that are sent.
QString ApiBaseHelper::buildParams() {
  const QVariantMap common = QivBizUtil::getApiCommonParamsDict();
  // A common parameter replaces one of the same name that the caller added.
  for (auto it = common.begin(); it != common.end(); ++it) params_.insert(it.key(), it.value());
  // A call that opens a new session carries nothing of the one signed in:
  // the new account must not be tied to the previous family's token. The
  // phone's code and its check are steps of a registration; a code asked for
  // to bind a phone to the account signed in is that account's own.
  static const QStringList opensSession{QStringLiteral("qiv.register"),           QStringLiteral("qiv.genLoginToken"),
                                        QStringLiteral("qiv.snsLogin"),           QStringLiteral("qiv.sendMobileVerifyCode"),
                                        QStringLiteral("qiv.isValidPassport")};
  // For example, "qiv.sendMobileVerifyCode" with codeType "bind-mobile" keeps the token of the
  // account, while with another codeType it goes out with an empty one.
  const bool bindsAPhone = params_.value(QStringLiteral("codeType")).toString() == QLatin1String("bind-mobile");
  // This has to follow the merge, which could otherwise put a token back.
  if (opensSession.contains(msgtype_) && !bindsAPhone) params_.insert(QStringLiteral("token"), QString());
  // Just the time stamp and the signature are taken from the returned map. Both have to come from
  // the same call, as a pair.
  const QVariantMap signedParams = QivBizUtil::getSignatureParams(params_);
  params_.insert(QStringLiteral("timestamp"), signedParams.value(QStringLiteral("timestamp")));
  params_.insert(QStringLiteral("sign"), signedParams.value(QStringLiteral("sign")));
  return SecurityUtil::encodeBase64String(jsonText(params_));
}

bool ApiBaseHelper::sendRequestWithXMLDelegate(XmlRpcConnectionDelegate* delegate) {
  return send(delegate, 30.0, true);
}

bool ApiBaseHelper::sendRequestWithXMLDelegate(XmlRpcConnectionDelegate* delegate,
                                               double timeoutInterval) {
  return send(delegate, timeoutInterval, false);
}

// A true answer means that the call was handed to the connection manager, not that it succeeded;
// the outcome reaches the delegate.
bool ApiBaseHelper::send(XmlRpcConnectionDelegate* delegate, double timeoutInterval,
                         bool withUserAgent) {
  if (msgtype_.isEmpty() || !serverurl_) return false;
  // A call of the account belongs to the family session it goes out under:
  // what comes back after that family has gone reaches nobody. The session is
  // taken before the token is read, so that a change of family between the
  // two (the status poll sends from a thread of its own) leaves the call with
  // an ended session rather than with the next family's.
  const quint64 session = FamilySession::current();
  XmlRpcRequest request(*serverurl_);
  request.setMethod(msgtype_, buildParams());
  request.setTimeoutInterval(timeoutInterval);
  if (withUserAgent) request.setUserAgent(DeviceIdentity::userAgent());
  // The check is passed as a function, so it can be made again when the answer arrives. Catalogue
  // calls carry no session and are delivered whichever family is signed in by then.
  if (ApiMethods::kindOf(msgtype_) == ApiMethods::Kind::Account) request.setSession(session, &FamilySession::isCurrent);
  XmlRpcConnectionManager::sharedManager().spawnConnectionWithXMLRPCRequest(request, delegate);
  return true;
}

// --- decoding ------------------------------------------------------------------

QVariant ApiBaseHelper::parseJsonText(const QString& text) {
  const qsizetype nul = text.indexOf(QChar(0));
  return parseJsonBytes((nul < 0 ? text : text.left(nul)).toUtf8());
}

// A syntax error gives the same invalid value as absent data; callers tell success by the type of
// the result.
QVariant ApiBaseHelper::parseJsonBytes(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) return {};
  if (doc.isObject()) return doc.object().toVariantMap();
  if (doc.isArray()) return doc.array().toVariantList();
  return {};
}

QString ApiBaseHelper::jsonText(const QVariantMap& map) {
  return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// Whole numbers wrap, while fractions and texts saturate: the integer 4294967297 gives 1, but the
// text "4294967297" gives 2147483647.
std::optional<qint32> ApiBaseHelper::int32Value(const QVariant& value) {
  constexpr qint64 lo = std::numeric_limits<qint32>::min();
  constexpr qint64 hi = std::numeric_limits<qint32>::max();
  switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    // Keeps the low 32 bits and reads them as signed, so 4294967295 becomes -1.
    case QMetaType::ULong: return qint32(quint32(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = value.toDouble();
      if (std::isnan(d)) return 0;
      // Cuts toward zero and then clamps: -2.9 gives -2 and 3e9 gives 2147483647. Clamping comes
      // before the cast because converting an out-of-range double to an integer is undefined in
      // C++.
      return qint32(qBound(double(lo), std::trunc(d), double(hi)));
    }
    case QMetaType::QString: {
      // Leading white space, an optional sign, then digits; the rest is
      // ignored; saturates on overflow.
      const QString s = value.toString();
      // For example, "  -12abc" gives -12, and a text without leading digits, the empty one
      // included, gives 0 rather than nothing.
      qsizetype i = 0;
      while (i < s.size() && s.at(i).isSpace()) ++i;
      bool negative = false;
      if (i < s.size() && (s.at(i) == '-' || s.at(i) == '+')) negative = s.at(i++) == '-';
      qint64 v = 0;
      for (; i < s.size() && s.at(i) >= '0' && s.at(i) <= '9'; ++i) {
        v = v * 10 + (s.at(i).unicode() - '0');
        // The cap is one above the largest value, 2147483648, so that a minus sign can still reach
        // -2147483648. Capping at each digit also keeps the next multiplication far inside 64
        // bits, however long the text is.
        if (v > hi + 1) v = hi + 1;
      }
      if (negative) v = -v;
      return qint32(qBound(lo, v, hi));
    }
    default: return std::nullopt;
  }
}

// True says only that there was a response. When the body cannot be read, result_ becomes invalid
// and the answer is still true.
bool ApiBaseHelper::DeCoderResponse() {
  if (!response_) return false;
  // The body stays bytes from the socket to the JSON reader.
  const QByteArray& body = response_->bodyBytes();
  // A body in braces is taken as plain JSON; anything else, a plain list included, goes through
  // base64 and AES.
  if (body.startsWith('{') && body.endsWith('}')) {
    // The braces are tested on the whole body but reading stops at the first NUL: {"a":1}, a NUL
    // and a further } are read as {"a":1}.
    const qsizetype nul = body.indexOf('\0');
    result_ = parseJsonBytes(nul < 0 ? body : body.left(nul));
    return true;
  }
  const std::optional<QByteArray> json = SecurityUtil::decodeBase64AndAESBytes(body);
  result_ = json ? parseJsonBytes(*json) : QVariant();
  return true;
}

// 0 does not mean success: an undecodable body or a list also gives 0, with retcode_ untouched.
// Callers therefore test retcode() as well.
int ApiBaseHelper::checkHttpResponse() {
  if (!response_) return 2;
  DeCoderResponse();
  if (result_.typeId() != QMetaType::QVariantMap) return 0;
  const QVariantMap map = result_.toMap();
  if (const auto it = map.constFind(QStringLiteral("retcode")); it != map.constEnd()) {
    // A "retcode" of null, or a list or map in its place, leaves the earlier code and posts
    // nothing. The text "5" is stored as 5 and broadcast.
    if (const auto code = int32Value(it.value())) {
      retcode_ = *code;
      if (retcode_ != 0)
        NotificationCenter::defaultCenter().post(Notifications::XMLRPCRequestError, nullptr,
                                                 {{QStringLiteral("retcode"), retcode_}});
    }
  }
  // Read independently of "retcode", so a refused call can still fill retvalue_.
  if (!retvalueKey_.isEmpty()) {
    if (const auto it = map.constFind(retvalueKey_); it != map.constEnd())
      if (const auto value = int32Value(it.value())) retvalue_ = *value;
  }
  return 0;
}

// --- failure reporting -------------------------------------------------------------

QList<std::pair<QString, QString>> ApiBaseHelper::analyticsEventsForError(const NetworkError& error) {
  // At most one event names the cause, and the first matching test wins. An error of none of these
  // kinds is reported by its half-hour slot alone.
  QList<std::pair<QString, QString>> events;
  const QString codeEvent = QStringLiteral("http_request_code");
  if (error.isHttp())
    events.append({codeEvent, QString::number(error.code())});
  else if (error.isNoNetwork())
    events.append({codeEvent, QStringLiteral("no_network")});
  else if (error.isTimedOut())
    events.append({codeEvent, QStringLiteral("request_time_out")});
  else if (error.isConnection())
    events.append({codeEvent, QStringLiteral("net_error")});
  events.append({QStringLiteral("http_request_errortime"), QivConfigUtil::timeIntervalHalfhour()});
  return events;
}

void ApiBaseHelper::reportRequestFailure(const NetworkError& error) {
  qCDebug(lcApi) << "request failed:" << error.domain() << error.code();
  for (const auto& [event, label] : analyticsEventsForError(error)) Analytics::event(event, label);
}
