#pragma once
#include <httplib.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>
#include <mutex>
#include <thread>

// Another web site than the maker's, on a free loopback port (a different
// origin from the stand-in server): serves the pages a test gives it by path
// (any other path gets an empty page) and records every request it got (GET or
// POST), its path with the query, its Referer and its body, so that a test can
// tell what the app handed to a third party.
class HostileSite {
 public:
  struct Request {
    QString target;   // path and "?query" as sent
    QString referer;  // the Referer header, if any
    QString method;   // "GET" or "POST"
    QByteArray body;  // what a POST sent
  };

  HostileSite() {
    const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      QString target = QString::fromStdString(req.path);
      // httplib splits the query off: put it back as it was sent.
      const std::string& raw = req.target;
      if (const auto q = raw.find('?'); q != std::string::npos) target += QString::fromStdString(raw.substr(q));
      QByteArray body;
      QByteArray type = "text/html; charset=utf-8";
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.append({target, QString::fromStdString(req.get_header_value("Referer")),
                          QString::fromStdString(req.method), QByteArray::fromStdString(req.body)});
        const auto it = pages_.constFind(QString::fromStdString(req.path));
        if (it != pages_.constEnd()) {
          body = it->first;
          type = it->second;
        } else {
          body = "<html><head><title>other</title></head><body>other site</body></html>";
        }
      }
      res.set_content(body.constData(), size_t(body.size()), type.constData());
    };
    server_.Get(R"(/.*)", serve);
    server_.Post(R"(/.*)", serve);
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HostileSite() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  QString url(const QString& pathAndQuery) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(pathAndQuery);
  }
  void setPage(const QString& path, const QByteArray& body, const QByteArray& type = "text/html; charset=utf-8") {
    std::lock_guard<std::mutex> lock(mutex_);
    pages_.insert(path, {body, type});
  }
  QList<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Every request whose path is path (query left out).
  QStringList targetsFor(const QString& path) const {
    QStringList out;
    for (const Request& r : requests())
      if (r.target.section(QLatin1Char('?'), 0, 0) == path) out << r.target;
    return out;
  }
  // Whether any request carried text in its address, its Referer or its body.
  bool sawText(const QString& text) const {
    for (const Request& r : requests())
      if (r.target.contains(text) || r.referer.contains(text) || r.body.contains(text.toUtf8())) return true;
    return false;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  QHash<QString, std::pair<QByteArray, QByteArray>> pages_;
  QList<Request> requests_;
};
