#include "platform/services/Analytics.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"

namespace {
QMutex g_mutex;
QString g_appKey;
QString g_channel;
QUrl g_reportUrl;
int g_batchSize = 20;
QHash<QString, qint64> g_pageStarts;

void append(QVariantMap record) {
  record.insert("ts", Clock::now().toString("yyyy-MM-dd HH:mm:ss"));
  bool sendNow = false;
  {
    QMutexLocker lock(&g_mutex);
    QFile f(Analytics::queueFilePath());
    if (f.open(QIODevice::Append)) {
      f.write(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
      f.write("\n");
    } else {
      qCWarning(lcPlatform) << "analytics queue not writable:" << f.errorString();
    }
    sendNow = g_reportUrl.isValid() && !g_reportUrl.isEmpty();
  }
  if (sendNow && Analytics::pendingRecords().size() >= g_batchSize) Analytics::flush();
}
}  // namespace

QString Analytics::queueFilePath() { return Paths::caches() + "/analytics-queue.jsonl"; }

void Analytics::startWithAppkey(const QString& appKey, int reportPolicy, const QString& channel) {
  {
    QMutexLocker lock(&g_mutex);
    g_appKey = appKey;
    g_channel = channel;
  }
  append({{"type", "launch"}, {"appkey", appKey}, {"policy", reportPolicy}, {"channel", channel}});
}

void Analytics::event(const QString& eventId) { append({{"type", "event"}, {"id", eventId}}); }

void Analytics::event(const QString& eventId, const QString& label) {
  append({{"type", "event"}, {"id", eventId}, {"label", label}});
}

void Analytics::beginLogPageView(const QString& pageName) {
  QMutexLocker lock(&g_mutex);
  g_pageStarts.insert(pageName, Clock::currentMSecsSinceEpoch());
}

void Analytics::endLogPageView(const QString& pageName) {
  qint64 start = -1;
  {
    QMutexLocker lock(&g_mutex);
    start = g_pageStarts.take(pageName);
    if (!start) start = -1;
  }
  if (start < 0) return;  // an end without a begin is not a page view
  append({{"type", "page"}, {"page", pageName}, {"ms", Clock::currentMSecsSinceEpoch() - start}});
}

void Analytics::setReportUrl(const QUrl& url) {
  QMutexLocker lock(&g_mutex);
  g_reportUrl = url;
}

void Analytics::setBatchSize(int records) {
  QMutexLocker lock(&g_mutex);
  g_batchSize = qMax(1, records);
}

QList<QVariantMap> Analytics::pendingRecords() {
  QMutexLocker lock(&g_mutex);
  QList<QVariantMap> out;
  QFile f(queueFilePath());
  if (!f.open(QIODevice::ReadOnly)) return out;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    if (line.isEmpty()) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) out.append(doc.object().toVariantMap());
  }
  return out;
}

void Analytics::flush() {
  QUrl url;
  QByteArray body;
  QString sending;
  {
    QMutexLocker lock(&g_mutex);
    url = g_reportUrl;
    if (!url.isValid() || url.isEmpty()) return;
    // Move the queue aside so that records arriving during the upload start a
    // new queue; a failed upload puts the batch back.
    sending = queueFilePath() + ".sending";
    if (QFile::exists(sending)) return;  // one upload at a time
    if (!QFile::rename(queueFilePath(), sending)) return;
    QFile f(sending);
    if (!f.open(QIODevice::ReadOnly)) return;
    QJsonArray batch;
    while (!f.atEnd()) {
      const QJsonDocument doc = QJsonDocument::fromJson(f.readLine().trimmed());
      if (doc.isObject()) batch.append(doc.object());
    }
    QJsonObject envelope{{"appkey", g_appKey}, {"channel", g_channel}, {"records", batch}};
    body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
  }
  Dispatch::mainSync([url, body, sending] {
    static QNetworkAccessManager* nam = new QNetworkAccessManager();
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setTransferTimeout(30000);
    QNetworkReply* reply = nam->post(req, body);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, sending] {
      QMutexLocker lock(&g_mutex);
      if (reply->error() == QNetworkReply::NoError) {
        QFile::remove(sending);
      } else {
        qCInfo(lcPlatform) << "analytics upload failed; kept for later:" << reply->errorString();
        // Put the unsent batch in front of anything queued meanwhile.
        QFile old(sending), cur(Analytics::queueFilePath());
        QByteArray merged;
        if (old.open(QIODevice::ReadOnly)) merged = old.readAll();
        if (cur.open(QIODevice::ReadOnly)) merged += cur.readAll();
        old.close();
        cur.close();
        QFile out(Analytics::queueFilePath());
        if (out.open(QIODevice::WriteOnly)) out.write(merged);
        QFile::remove(sending);
      }
      reply->deleteLater();
    });
  });
}

void Analytics::reset() {
  QMutexLocker lock(&g_mutex);
  g_appKey.clear();
  g_channel.clear();
  g_reportUrl = QUrl();
  g_batchSize = 20;
  g_pageStarts.clear();
  QFile::remove(queueFilePath());
  QFile::remove(queueFilePath() + ".sending");
}
