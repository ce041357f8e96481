/*
 * Runs an HTTP server on its own thread that answers signed XML-RPC calls and can be told to
 * misbehave. A call is parsed, recorded, matched with a misbehaviour, held or delayed, and only
 * then checked and passed to its registered handler, whose answer goes out as JSON, enciphered or
 * plain. Worker threads share the records, accounts, values and misbehaviours under mutex_, while
 * holding and stopping go through counters and a flag that waiting threads poll. Routes must be in
 * place before listening starts, and stop() must raise the flag before it joins the thread.
 */
#include "SandboxServer.h"

#include <httplib.h>

#include <QJsonDocument>
#include <chrono>

#include "api/ApiBaseHelper.h"
#include "api/QivBizUtil.h"
#include "api/SecurityUtil.h"
#include "platform/Log.h"
#include "platform/net/XmlRpc.h"

namespace {

constexpr const char* kTextType = "text/plain; charset=utf-8";

// The length is passed along, so bodies with zero bytes survive the conversion both ways.
std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }
QByteArray fromStd(const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); }

// The raw body is left out; the decoded parameters stand for it.
QVariantMap callToMap(const SandboxCall& c) {
  return {{"xml_method", c.xmlMethod},     {"method", c.method},
          {"params", c.params},            {"user_agent", QString::fromUtf8(c.userAgent)},
          {"content_type", QString::fromUtf8(c.contentType)},
          {"signature_valid", c.signatureValid}};
}

// A key that is absent gives the same value as a default Misbehaviour. The byte limits and "times"
// need their explicit -1, since a missing value would otherwise read as 0, and 0 is a real byte
// position.
Misbehaviour misbehaviourFromJson(const QVariantMap& m) {
  Misbehaviour how;
  how.hold = m.value("hold").toBool();
  how.delayMs = m.value("delay_ms").toInt();
  how.dropConnection = m.value("drop").toBool();
  how.httpStatus = m.value("http_status").toInt();
  how.httpBody = m.value("http_body").toString().toUtf8();
  how.location = m.value("location").toString().toUtf8();
  how.emptyBody = m.value("empty_body").toBool();
  how.fault = m.value("fault").toBool();
  how.brokenBody = m.value("broken_body").toBool();
  // Set only when the key is present, so that forcing a retcode of 0 differs from forcing none.
  if (m.contains("retcode")) how.retcode = m.value("retcode").toInt();
  if (m.contains("enciphered")) how.enciphered = m.value("enciphered").toBool();
  how.bytesPerSecond = m.value("bytes_per_second").toLongLong();
  how.stallAfterBytes = m.value("stall_after_bytes", -1).toLongLong();
  how.dropAfterBytes = m.value("drop_after_bytes", -1).toLongLong();
  how.closeAtByte = m.value("close_at_byte", -1).toLongLong();
  how.times = m.value("times", -1).toInt();
  return how;
}

}  // namespace

SandboxServer::SandboxServer() = default;

// The thread must be joined before the members go: destroying a joinable std::thread ends the
// program.
SandboxServer::~SandboxServer() { stop(); }

// After start(0), the port is known only once binding has succeeded, so ask for the address after
// that.
QString SandboxServer::baseUrl() const { return QStringLiteral("http://%1:%2").arg(host_).arg(port_); }

QString SandboxServer::apiUrl() const { return baseUrl() + QStringLiteral("/api.php"); }

// Returns false when the address cannot be bound. running_ then stays false, and a later call
// begins again with a new httplib server. Calling it on a running server changes nothing, even
// with another port.
bool SandboxServer::start(quint16 port, const QString& host) {
  if (running_) return true;
  http_ = std::make_unique<httplib::Server>();
  // One request per connection: stopping never waits for idle keep-alive
  // connections of clients.
  http_->set_keep_alive_max_count(1);
  http_->set_keep_alive_timeout(1);
  http_->set_payload_max_length(64 * 1024 * 1024);
  // Reset for a restart; left true from an earlier stop(), it would cut short all holds and
  // delays.
  stopping_ = false;
  installRoutes();
  // httplib tries patterns in the order they were added, so the routes of installRoutes() win over
  // a hook's for the same address.
  for (const auto& hook : SandboxRegistry::routes()) hook(*http_, *this);
  http_->Get("/mobile.php", [this](const httplib::Request& req, httplib::Response& res) {
    const SandboxRegistry::PageHandler page =
        SandboxRegistry::mobilePage(QString::fromStdString(req.get_param_value("mod")));
    if (!page) {
      res.status = 404;
      res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>找不到</title></head>"
                      "<body><h1>这个页面不存在</h1></body></html>",
                      "text/html; charset=utf-8");
      return;
    }
    page(req, res, *this);
  });

  host_ = host;
  const std::string h = host.toStdString();
  // Port 0 lets the system choose a free port, which is then kept for baseUrl().
  if (port == 0) {
    const int bound = http_->bind_to_any_port(h);
    if (bound <= 0) return false;
    port_ = quint16(bound);
  } else {
    if (!http_->bind_to_port(h, port)) return false;
    port_ = port;
  }
  running_ = true;
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  // Until its loop runs, the server cannot be stopped: wait for it.
  for (int i = 0; i < 5000 && !http_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void SandboxServer::stop() {
  if (!running_) return;
  // Raised before the join, because httplib waits for its running handlers: a held answer would
  // otherwise keep stop() waiting until someone released it.
  stopping_ = true;
  http_->stop();
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

void SandboxServer::interruptibleSleep(int ms) const {
  // The steady clock keeps the wait right when the system time is changed. Sleeping in slices of
  // 10 ms lets stop() end a long delay early.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stopping_ && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// True means the response is filled in and the caller must leave it alone; false means that no
// status was asked for.
bool SandboxServer::answerWithStatus(const Misbehaviour& how, httplib::Response& res) {
  if (how.httpStatus <= 0) return false;
  res.status = how.httpStatus;
  if (!how.location.isEmpty()) res.set_header("Location", toStd(how.location));
  if (!how.httpBody.isEmpty()) res.set_content(toStd(how.httpBody), kTextType);
  return true;
}

void SandboxServer::waitBeforeAnswering(const Misbehaviour& how) const {
  // The first held answer gets number 0 and waits until released_ is 1; in general, number n goes
  // once released_ exceeds n. Stopping frees them all.
  if (how.hold) {
    // Held answers take numbers in the order they arrive and go in that order.
    const quint64 number = arrivals_++;
    ++held_;
    while (!stopping_ && released_ <= number) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    --held_;
  }
  // The delay starts only after the hold has ended, so a released answer with both still waits
  // delayMs.
  if (how.delayMs > 0) interruptibleSleep(how.delayMs);
}

void SandboxServer::releaseHeld() {
  // Every answer held so far goes; one that arrives later is held again.
  quint64 released = released_;
  // A failed exchange loads the current value into released, so the test is repeated with fresh
  // numbers and released_ never moves back. With arrivals_ at 3 and released_ at 1, it becomes 3
  // and frees numbers 1 and 2.
  while (released < arrivals_ && !released_.compare_exchange_weak(released, arrivals_)) {
  }
}

void SandboxServer::releaseOldestHeld() {
  // Moves on by one: with arrivals_ at 3 and released_ at 1, only number 1 goes. When none is
  // waiting nothing changes, so a release cannot be saved up for a later arrival.
  quint64 released = released_;
  while (released < arrivals_ && !released_.compare_exchange_weak(released, released + 1)) {
  }
}

// --- misbehaviour -------------------------------------------------------------------

void SandboxServer::setMisbehaviour(const QString& key, const Misbehaviour& how) {
  QMutexLocker lock(&mutex_);
  // Replaces an earlier setting for the key, along with what was left of its count.
  misbehaviours_.insert(key, how);
}

void SandboxServer::clearMisbehaviour(const QString& key) {
  QMutexLocker lock(&mutex_);
  if (key.isEmpty())
    misbehaviours_.clear();
  else
    misbehaviours_.remove(key);
}

std::optional<Misbehaviour> SandboxServer::takeMisbehaviour(const QString& key) {
  QMutexLocker lock(&mutex_);
  auto it = misbehaviours_.find(key);
  if (it == misbehaviours_.end()) return std::nullopt;
  // Copied before the count is touched, because the entry may be erased on the next line. With
  // times at 2, the first take leaves 1 and the second erases the entry; -1 is never counted down.
  Misbehaviour how = it.value();
  if (it->times > 0 && --it->times == 0) misbehaviours_.erase(it);
  return how;
}

std::optional<Misbehaviour> SandboxServer::takeFileMisbehaviour(const QString& path) {
  // Goes from the narrow key to the wide one: "/files/audio/1002.mp3", then "/files/audio", then
  // "files". The search ends at the first match, so only that entry's count is used up.
  std::optional<Misbehaviour> how = takeMisbehaviour(path);
  if (!how) how = takeMisbehaviour(path.section(QLatin1Char('/'), 0, 2));
  if (!how) how = takeMisbehaviour(QStringLiteral("files"));
  return how;
}

// --- records and state ------------------------------------------------------------

void SandboxServer::record(const SandboxCall& call) {
  QMutexLocker lock(&mutex_);
  calls_.append(call);
  // Keeps the latest 500 calls, so a long-running server does not grow without end.
  if (calls_.size() > 500) calls_.removeFirst();
}

QList<SandboxCall> SandboxServer::receivedCalls() const {
  QMutexLocker lock(&mutex_);
  return calls_;
}

std::optional<SandboxCall> SandboxServer::lastCall(const QString& method) const {
  QMutexLocker lock(&mutex_);
  // Searches from the newest call back. Either name of the call may match, and an empty method
  // takes the latest call of any kind.
  for (auto it = calls_.crbegin(); it != calls_.crend(); ++it)
    if (method.isEmpty() || it->method == method || it->xmlMethod == method) return *it;
  return std::nullopt;
}

void SandboxServer::clearReceivedCalls() {
  QMutexLocker lock(&mutex_);
  calls_.clear();
  // File requests are cleared too, but events, accounts and values stay.
  fileRequests_.clear();
}

QList<SandboxFileRequest> SandboxServer::receivedFileRequests() const {
  QMutexLocker lock(&mutex_);
  return fileRequests_;
}

void SandboxServer::recordFileRequest(const SandboxFileRequest& request) {
  QMutexLocker lock(&mutex_);
  fileRequests_.append(request);
  if (fileRequests_.size() > 500) fileRequests_.removeFirst();
}

void SandboxServer::addAccount(const QString& token, const QVariantMap& member) {
  QMutexLocker lock(&mutex_);
  accounts_.insert(token, member);
}

std::optional<QVariantMap> SandboxServer::accountForToken(const QString& token) const {
  QMutexLocker lock(&mutex_);
  auto it = accounts_.constFind(token);
  // An empty token never signs anyone in, even if an account was stored under it.
  if (token.isEmpty() || it == accounts_.constEnd()) return std::nullopt;
  return it.value();
}

void SandboxServer::appendEvent(const QVariantMap& event) {
  QMutexLocker lock(&mutex_);
  events_.append(event);
}

QList<QVariantMap> SandboxServer::events() const {
  QMutexLocker lock(&mutex_);
  return events_;
}

QVariant SandboxServer::value(const QString& key) const {
  QMutexLocker lock(&mutex_);
  // An unknown key gives an invalid QVariant.
  return values_.value(key);
}

void SandboxServer::setValue(const QString& key, const QVariant& value) {
  QMutexLocker lock(&mutex_);
  values_.insert(key, value);
}

// --- answering --------------------------------------------------------------------

QVariantMap SandboxServer::dispatch(const SandboxCall& call) {
  // No lock is held while the handler runs. It may call back into this server, for instance
  // accountForToken(), which takes mutex_ itself.
  const auto handler = SandboxRegistry::method(call.method);
  if (!handler)
    return {{"retcode", kUnknownMethod}, {"message", QStringLiteral("未知的方法 %1").arg(call.method)}};
  QVariantMap answer = handler(call, *this);
  // Only a missing code is filled in; a handler's own error code stays.
  if (!answer.contains("retcode")) answer.insert("retcode", 0);
  return answer;
}

QByteArray SandboxServer::encodeAnswer(const QVariantMap& answer, bool enciphered) const {
  const QString json = ApiBaseHelper::jsonText(answer);
  if (!enciphered) return json.toUtf8();
  const auto cipher = SecurityUtil::encryptAESData(json);
  // A failed encryption gives an empty body instead of falling back to plain text.
  return cipher ? cipher->toBase64() : QByteArray();
}

void SandboxServer::installRoutes() {
  http_->Post("/api.php", [this](const httplib::Request& req, httplib::Response& res) {
    SandboxCall call;
    call.rawBody = fromStd(req.body);
    call.userAgent = fromStd(req.get_header_value("User-Agent"));
    call.contentType = fromStd(req.get_header_value("Content-Type"));

    const auto parsed = XmlRpc::parseCall(call.rawBody);
    if (!parsed) {
      // Leaves before record(), so a call that cannot be parsed does not show up among the
      // received calls.
      res.set_content(toStd(XmlRpc::encodeFault(kBadRequest, "malformed XML-RPC call")), "text/xml");
      return;
    }
    call.xmlMethod = parsed->method;
    std::optional<QString> json;
    // The JSON travels encoded in the first XML-RPC parameter. If it is missing or cannot be
    // decoded, the parameters stay empty and the call is refused with kBadRequest further down.
    if (!parsed->params.isEmpty()) json = SecurityUtil::decodeBase64String(parsed->params.first().toString());
    const QVariant decoded = json ? ApiBaseHelper::parseJsonText(*json) : QVariant();
    call.params = decoded.toMap();
    // The payload's name decides which handler runs; the XML-RPC name stands in when the payload
    // has none.
    call.method = call.params.value("method", call.xmlMethod).toString();
    // The signature covers the parameters without "sign", so it is taken out of a copy. The
    // recorded call keeps it.
    QVariantMap unsignedParams = call.params;
    const QString sign = unsignedParams.take("sign").toString();
    call.signatureValid = !sign.isEmpty() && sign == QivBizUtil::getSignature(unsignedParams);
    // Recorded before the misbehaviour and the checks, so tests also see calls that are dropped,
    // held or refused.
    record(call);

    // The XML-RPC name is tried first, then the payload's, then "*". Only the entry found is
    // counted down, so "*" keeps its count while a method has its own.
    std::optional<Misbehaviour> how = takeMisbehaviour(call.xmlMethod);
    if (!how && call.method != call.xmlMethod) how = takeMisbehaviour(call.method);
    if (!how) how = takeMisbehaviour(QStringLiteral("*"));
    const Misbehaviour m = how.value_or(Misbehaviour{});

    waitBeforeAnswering(m);
    if (m.dropConnection) {
      // A part of the answer, then the connection closes mid-body.
      res.set_content_provider(1024, kTextType, [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) sink.write("{\"retcode\":0,\"c", 16);
        // The first round answers true and its bytes go out. The next, at a later offset, answers
        // false, and httplib gives up the connection short of the 1024 bytes it announced.
        return offset == 0;
      });
      return;
    }
    if (answerWithStatus(m, res)) return;
    if (m.emptyBody) {
      res.set_content("", kTextType);
      return;
    }
    if (m.fault) {
      res.set_content(toStd(XmlRpc::encodeFault(4, "sandbox fault")), "text/xml");
      return;
    }
    if (m.brokenBody) {
      // The byte 0xff cannot occur in UTF-8, and the JSON behind it breaks off after the key.
      res.set_content(std::string("<<broken answer>>\x01\xff{\"retcode\":"), kTextType);
      return;
    }

    QVariantMap answer;
    // The first failed check decides the answer, and the handler runs only when all have passed: a
    // readable object, a valid signature, then the clock.
    if (decoded.typeId() != QMetaType::QVariantMap) {
      answer = {{"retcode", kBadRequest}, {"message", QStringLiteral("参数无法解析")}};
    } else if (!call.signatureValid) {
      answer = {{"retcode", kSignatureError}, {"message", QStringLiteral("签名错误")}};
    } else if (clockSkewLimit_ > 0 &&
               std::abs(qint64(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) -
                        call.params.value("timestamp").toLongLong()) > clockSkewLimit_) {
      // The difference counts in both directions: with a limit of 300, a timestamp 300 seconds off
      // passes and 301 is refused. A missing timestamp reads as 0. A limit of 0 turns the check
      // off.
      answer = {{"retcode", kClockError}, {"message", QStringLiteral("系统时间不正确")}};
    } else {
      answer = dispatch(call);
    }
    // Overrides the code alone: the handler has already run, so its effects and the other fields
    // of its answer remain.
    if (m.retcode) answer.insert("retcode", *m.retcode);
    // The misbehaviour's choice of form applies to this answer only; without one, the server-wide
    // setting holds.
    res.set_content(toStd(encodeAnswer(answer, m.enciphered.value_or(enciphered_.load()))), kTextType);
  });

  http_->Post("/_sandbox/misbehave", [this](const httplib::Request& req, httplib::Response& res) {
    const QVariantMap m = ApiBaseHelper::parseJsonText(QString::fromStdString(req.body)).toMap();
    // The key goes into the table that file requests use too, so "method" may also hold a path or
    // "files".
    const QString key = m.value("method").toString();
    if (key.isEmpty()) {
      res.status = 400;
      res.set_content("a \"method\" is needed", kTextType);
      return;
    }
    setMisbehaviour(key, misbehaviourFromJson(m));
    res.set_content("ok", kTextType);
  });
  http_->Delete("/_sandbox/misbehave", [this](const httplib::Request&, httplib::Response& res) {
    // Without a key this clears the whole table. Requests already waiting work on their own copy
    // and stay held.
    clearMisbehaviour();
    res.set_content("ok", kTextType);
  });
  http_->Post("/_sandbox/release", [this](const httplib::Request&, httplib::Response& res) {
    releaseHeld();
    res.set_content("ok", kTextType);
  });
  http_->Get("/_sandbox/calls", [this](const httplib::Request&, httplib::Response& res) {
    QVariantList list;
    for (const SandboxCall& c : receivedCalls()) list.append(callToMap(c));
    res.set_content(QJsonDocument::fromVariant(list).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json");
  });
  http_->Get("/_sandbox/files", [this](const httplib::Request&, httplib::Response& res) {
    QVariantList list;
    for (const SandboxFileRequest& r : receivedFileRequests())
      list.append(QVariantMap{{"path", r.path}, {"range", r.range}});
    res.set_content(QJsonDocument::fromVariant(list).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json");
  });
  // The analytics service's install-tracking ping: recorded as a call named
  // "ping" whose parameters are the query (and "app_key", the path's key).
  http_->Get(R"(/ping/([^/]*)/?)", [this](const httplib::Request& req, httplib::Response& res) {
    SandboxCall call;
    call.xmlMethod = call.method = QStringLiteral("ping");
    call.userAgent = fromStd(req.get_header_value("User-Agent"));
    // When a name occurs twice in the query, the later value replaces the earlier one.
    for (const auto& [name, value] : req.params)
      call.params.insert(QString::fromStdString(name), QString::fromStdString(value));
    // Inserted after the query, so the key from the path wins over a query parameter named
    // "app_key".
    call.params.insert(QStringLiteral("app_key"), QString::fromStdString(req.matches[1].str()));
    record(call);
    // It misbehaves as told under "ping" (a redirect, a status, a wait).
    if (const std::optional<Misbehaviour> how = takeMisbehaviour(QStringLiteral("ping"))) {
      waitBeforeAnswering(*how);
      // Only hold, delay and status count for a ping; with none of them it still ends in "ok".
      if (answerWithStatus(*how, res)) return;
    }
    res.set_content("ok", kTextType);
  });
  http_->Get("/_sandbox/methods", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(SandboxRegistry::methodNames().join('\n').toStdString(), kTextType);
  });
}
