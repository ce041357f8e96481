#pragma once
#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// A small HTTP file server on a free loopback port for the tests that download
// or stream. It serves one body at "/file" and every path below "/files/"
// (Range requests answered with 206 and "Content-Range"), "/redirect" sends
// there, and it can misbehave: drop the connection after some bytes, stall,
// answer 500, ignore Range or answer a wrong range, or never stop: after the
// body, bytes go on until the client hangs up (Endless, with no length; or
// LongAnnounced, announcing `bytes` as its length). Chunked sends the body
// without a length; CloseAt and StallAt end (at once, or after the stall)
// every answer at byte `bytes` of the body, whatever range was asked for,
// with the whole length announced. It records the Range
// header of every request to "/file" and the largest number of transfers it
// served at the same time.
class LoopbackFileServer {
 public:
  enum class Mode {
    Normal, DropAfter, StallAfter, Status500, IgnoreRange, WrongRangeStart, Endless, LongAnnounced,
    Chunked, CloseAt, StallAt
  };

  // Bytes sent so far by the answers that never stop.
  qint64 endlessBytesSent() const { return endlessSent_.load(); }

  explicit LoopbackFileServer(QByteArray body = {}) : body_(std::move(body)) {
    server_.Get(R"(/file.*)", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/file");
    });
    // One request per connection, so that stopping never waits for an idle
    // keep-alive connection to time out.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackFileServer() {
    stopping_ = true;
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  QString url(const QString& path = QStringLiteral("/file")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
  }
  int port() const { return port_; }

  void setBody(const QByteArray& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = body;
  }
  // How the next requests are answered. `times` > 0: only that many
  // requests misbehave, the later ones are served normally.
  void setMode(Mode mode, qint64 bytes = 0, int times = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
    modeBytes_ = bytes;
    modeTimes_ = times;
    thenMode_ = Mode::Normal;
    thenBytes_ = 0;
  }
  // How requests are answered once the `times` of setMode have run out
  // (Normal unless set here).
  void setThenMode(Mode mode, qint64 bytes = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    thenMode_ = mode;
    thenBytes_ = bytes;
  }
  // How long a stalled answer stands still before the connection drops.
  void setStallLength(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    stallMs_ = ms;
  }
  // Hold every answer's headers this long after the request arrives.
  void setHeadersDelay(int ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    headersDelayMs_ = ms;
  }
  // Serve slowly: `chunk` bytes every `delayMs` milliseconds.
  void setPace(qint64 chunk, int delayMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    paceChunk_ = chunk;
    paceDelayMs_ = delayMs;
  }

  int requestCount() const { return requests_.load(); }
  int maxConcurrent() const { return maxActive_.load(); }
  int active() const { return active_.load(); }
  QStringList paths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  QStringList ranges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
  }

 private:
  void serve(const httplib::Request& req, httplib::Response& res) {
    // Ranges are answered here, not by the library.
    const_cast<httplib::Request&>(req).ranges.clear();
    Mode mode;
    qint64 modeBytes, paceChunk;
    int paceDelay, stallMs, headersDelay;
    QByteArray body;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++requests_;
      ranges_ << QString::fromStdString(req.get_header_value("Range"));
      paths_ << QString::fromStdString(req.path);
      mode = mode_;
      modeBytes = modeBytes_;
      if (modeTimes_ > 0 && --modeTimes_ == 0) {
        mode_ = thenMode_;
        modeBytes_ = thenBytes_;
      }
      paceChunk = paceChunk_;
      paceDelay = paceDelayMs_;
      stallMs = stallMs_;
      body = body_;
      headersDelay = headersDelayMs_;
    }
    for (int waited = 0; waited < headersDelay && !stopping_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (mode == Mode::Status500) {
      res.status = 500;
      res.set_content("<html><body>Internal Server Error</body></html>", "text/html");
      return;
    }
    if (mode == Mode::Endless || mode == Mode::LongAnnounced) {
      serveEndless(res, body, mode == Mode::LongAnnounced ? modeBytes : -1);
      return;
    }
    if (mode == Mode::Chunked) {
      serveChunked(res, body);
      return;
    }
    const qint64 size = body.size();
    qint64 first = 0;
    const std::string range = req.get_header_value("Range");
    if (!range.empty() && mode != Mode::IgnoreRange && range.rfind("bytes=", 0) == 0) {
      first = std::stoll(range.substr(6));
      if (first >= size) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
      }
      if (mode == Mode::WrongRangeStart) first = first / 2;
      res.status = 206;
      res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                          std::to_string(size - 1) + "/" + std::to_string(size));
    } else {
      res.status = 200;
    }
    const qint64 length = size - first;
    const int now = ++active_;
    int seen = maxActive_.load();
    while (now > seen && !maxActive_.compare_exchange_weak(seen, now)) {
    }
    // A transfer counts as active until its last bytes start on their way:
    // the client cannot have them, and start another one, any earlier.
    auto counted = std::make_shared<std::atomic<bool>>(true);
    auto release = [this, counted] {
      if (counted->exchange(false)) --active_;
    };
    res.set_content_provider(
        size_t(length), "audio/mpeg",
        [this, body, first, length, mode, modeBytes, paceChunk, paceDelay, stallMs, release, sent = qint64(0)](
            size_t offset, size_t want, httplib::DataSink& sink) mutable -> bool {
          qint64 n = qint64(want);
          if (paceChunk > 0) n = std::min(n, paceChunk);
          if (mode == Mode::DropAfter || mode == Mode::StallAfter) n = std::min(n, modeBytes - sent);
          if (mode == Mode::CloseAt || mode == Mode::StallAt) n = std::min(n, modeBytes - (first + qint64(offset)));
          if (n <= 0) {
            if (mode == Mode::StallAfter || mode == Mode::StallAt) {
              for (int i = 0; i < stallMs / 10 && !stopping_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;  // drops the connection
          }
          if (paceDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceDelay));
          if (stopping_) return false;
          if (qint64(offset) + n >= length) release();
          sink.write(body.constData() + first + offset, size_t(n));
          sent += n;
          return true;
        },
        [release](bool) { release(); });
  }

  // The body in pieces, with no length.
  void serveChunked(httplib::Response& res, const QByteArray& body) {
    res.status = 200;
    res.set_chunked_content_provider("audio/mpeg", [this, body, at = qint64(0)](size_t, httplib::DataSink& sink) mutable {
      if (stopping_) return false;
      if (at >= body.size()) {
        sink.done();
        return true;
      }
      const qint64 n = std::min<qint64>(4096, body.size() - at);
      if (!sink.write(body.constData() + at, size_t(n))) return false;
      at += n;
      return true;
    });
  }

  // The body, then the same bytes again and again until the client hangs up
  // or the server stops.
  void serveEndless(httplib::Response& res, const QByteArray& body, qint64 announced) {
    res.status = 200;
    const QByteArray chunk = body.isEmpty() ? QByteArray(64 * 1024, 'x') : body;
    auto provide = [this, chunk](size_t, httplib::DataSink& sink) -> bool {
      if (stopping_) return false;
      if (!sink.write(chunk.constData(), size_t(chunk.size()))) return false;
      endlessSent_ += chunk.size();
      return true;
    };
    if (announced > 0)
      res.set_content_provider(size_t(announced), "application/octet-stream",
                               [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    else
      res.set_chunked_content_provider("application/octet-stream", provide);
  }

  httplib::Server server_;
  std::thread thread_;
  std::atomic<qint64> endlessSent_{0};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  QByteArray body_;
  Mode mode_ = Mode::Normal;
  qint64 modeBytes_ = 0;
  int modeTimes_ = 0;
  Mode thenMode_ = Mode::Normal;
  qint64 thenBytes_ = 0;
  qint64 paceChunk_ = 0;
  int paceDelayMs_ = 0;
  int stallMs_ = 30000;
  int headersDelayMs_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<int> active_{0};
  std::atomic<int> maxActive_{0};
  QStringList ranges_;
  QStringList paths_;
};
