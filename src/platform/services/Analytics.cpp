#include "platform/services/Analytics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/net/HttpClient.h"
#include "platform/StorageTrouble.h"

namespace {
QMutex g_analyticsMutex;
QString g_analyticsAppKey;
QString g_channel;
QUrl g_reportUrl;
int g_batchSize = 20;
QHash<QString, qint64> g_pageStarts;

// Records made but not yet in their queue file, each with the file of the
// home in use when it was made. A worker appends them, so that an event costs
// the one who records it no file access; whoever reads or sends the queue
// writes them out first.
QList<std::pair<QString, QByteArray>> g_unwritten;
bool g_writerQueued = false;
// Whether this process is uploading a batch (its ".sending" file is in use).
bool g_uploading = false;

// Under g_analyticsMutex. A queue file grown past its limit keeps its newest records,
// as many as fill three quarters of it (so that it is not cut at every record).
void keepNewestLocked(const QString& path) {
  if (QFileInfo(path).size() <= Analytics::kQueueLimitBytes) return;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray all = f.readAll();
  f.close();
  const qsizetype from = all.size() - Analytics::kQueueLimitBytes * 3 / 4;
  const qsizetype lineEnd = all.indexOf('\n', from - 1);
  const QByteArray kept = lineEnd < 0 ? QByteArray() : all.mid(lineEnd + 1);
  qCInfo(lcPlatform) << "analytics queue cut to its newest records:" << all.size() << "->" << kept.size() << "bytes";
  AtomicFile::write(path, kept);
}

// Under g_analyticsMutex.
void writeOutLocked() {
  const QList<std::pair<QString, QByteArray>> lines = std::exchange(g_unwritten, {});
  QFile f;
  bool writable = false;
  QStringList written;
  for (const auto& [path, line] : lines) {
    if (path != f.fileName()) {
      f.close();
      if (!written.contains(path)) written << path;
      f.setFileName(path);
      // What the family listened to is for its owner alone.
      writable = f.open(QIODevice::Append, QFile::ReadOwner | QFile::WriteOwner);
      if (!writable) StorageTrouble::report(path, QStringLiteral("analytics queue not writable: ") + f.errorString());
    }
    if (writable) f.write(line);
  }
  f.close();
  for (const QString& path : written) keepNewestLocked(path);
}

void writeOut() {
  QMutexLocker lock(&g_analyticsMutex);
  g_writerQueued = false;
  writeOutLocked();
}

void append(QVariantMap record) {
  record.insert("ts", Clock::now().toString("yyyy-MM-dd HH:mm:ss"));
  const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact) + '\n';
  QMutexLocker lock(&g_analyticsMutex);
  g_unwritten.append({Analytics::queueFilePath(), line});
  if (g_writerQueued) return;
  g_writerQueued = true;
  // What a worker had no time to write is written as the app ends.
  static const bool writtenAtExit = [] {
    qAddPostRoutine(writeOut);
    return true;
  }();
  Q_UNUSED(writtenAtExit);
  Dispatch::global(
      [] {
        writeOut();
        int batch = 0;
        {
          QMutexLocker lock(&g_analyticsMutex);
          if (!g_reportUrl.isValid() || g_reportUrl.isEmpty()) return;
          batch = g_batchSize;
        }
        if (Analytics::pendingRecords().size() >= batch) Analytics::flush();
      },
      Dispatch::Priority::Low);
}
// Under g_analyticsMutex. Puts the batch that was being sent back in front of anything
// queued meanwhile.
void putBack(const QString& sending) {
  QFile old(sending), cur(Analytics::queueFilePath());
  QByteArray merged;
  if (old.open(QIODevice::ReadOnly)) merged = old.readAll();
  if (cur.open(QIODevice::ReadOnly)) merged += cur.readAll();
  old.close();
  cur.close();
  // The queue as it was stays when the merged one cannot be saved.
  if (AtomicFile::write(Analytics::queueFilePath(), merged)) QFile::remove(sending);
  keepNewestLocked(Analytics::queueFilePath());
}

// Under g_analyticsMutex. A batch file that no upload of this process is sending was
// left by one that ended mid-upload: its records go back in front of the queue.
void recoverStaleBatchLocked() {
  const QString sending = Analytics::queueFilePath() + ".sending";
  if (g_uploading || !QFile::exists(sending)) return;
  qCInfo(lcPlatform) << "analytics: a batch left by an earlier run goes back in the queue";
  putBack(sending);
}
}  // namespace

QString Analytics::queueFilePath() { return Paths::caches() + "/analytics-queue.jsonl"; }

void Analytics::startWithAppkey(const QString& appKey, int reportPolicy, const QString& channel) {
  {
    QMutexLocker lock(&g_analyticsMutex);
    g_analyticsAppKey = appKey;
    g_channel = channel;
    recoverStaleBatchLocked();
  }
  append({{"type", "launch"}, {"appkey", appKey}, {"policy", reportPolicy}, {"channel", channel}});
}

void Analytics::event(const QString& eventId) { append({{"type", "event"}, {"id", eventId}}); }

void Analytics::event(const QString& eventId, const QString& label) {
  append({{"type", "event"}, {"id", eventId}, {"label", label}});
}

void Analytics::beginLogPageView(const QString& pageName) {
  QMutexLocker lock(&g_analyticsMutex);
  g_pageStarts.insert(pageName, Clock::currentMSecsSinceEpoch());
}

void Analytics::endLogPageView(const QString& pageName) {
  qint64 start = -1;
  {
    QMutexLocker lock(&g_analyticsMutex);
    start = g_pageStarts.take(pageName);
    if (!start) start = -1;
  }
  if (start < 0) return;  // an end without a begin is not a page view
  append({{"type", "page"}, {"page", pageName}, {"ms", Clock::currentMSecsSinceEpoch() - start}});
}

void Analytics::setReportUrl(const QUrl& url) {
  QMutexLocker lock(&g_analyticsMutex);
  g_reportUrl = url;
}

void Analytics::setBatchSize(int records) {
  QMutexLocker lock(&g_analyticsMutex);
  g_batchSize = qMax(1, records);
}

QList<QVariantMap> Analytics::pendingRecords() {
  QMutexLocker lock(&g_analyticsMutex);
  writeOutLocked();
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
    QMutexLocker lock(&g_analyticsMutex);
    url = g_reportUrl;
    if (!url.isValid() || url.isEmpty()) return;
    if (g_uploading) return;  // one upload at a time
    writeOutLocked();
    recoverStaleBatchLocked();
    // Move the queue aside so that records arriving during the upload start a
    // new queue; a failed upload puts the batch back.
    sending = queueFilePath() + ".sending";
    if (QFile::exists(sending) || !QFile::rename(queueFilePath(), sending)) return;
    g_uploading = true;
    QFile f(sending);
    if (!f.open(QIODevice::ReadOnly)) {
      g_uploading = false;
      putBack(sending);
      return;
    }
    QJsonArray batch;
    while (!f.atEnd()) {
      const QJsonDocument doc = QJsonDocument::fromJson(f.readLine().trimmed());
      if (doc.isObject()) batch.append(doc.object());
    }
    QJsonObject envelope{{"appkey", g_analyticsAppKey}, {"channel", g_channel}, {"records", batch}};
    body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
  }
  // What the family listened to goes to the report address alone: the
  // client follows no redirect to another origin.
  Dispatch::mainSync([url, body, sending] {
    HttpRequest request;
    request.url = url;
    request.verb = "POST";
    request.body = body;
    request.headers = {{"Content-Type", "application/json"}};
    HttpClient::send(request, [sending](const HttpResult& result) {
      QMutexLocker lock(&g_analyticsMutex);
      g_uploading = false;
      if (!result.error) {
        QFile::remove(sending);
      } else {
        qCInfo(lcPlatform) << "analytics upload failed; kept for later:" << result.error->domain()
                           << result.error->code();
        putBack(sending);
      }
    });
  });
}

void Analytics::reset() {
  QMutexLocker lock(&g_analyticsMutex);
  g_analyticsAppKey.clear();
  g_channel.clear();
  g_reportUrl = QUrl();
  g_batchSize = 20;
  g_pageStarts.clear();
  g_unwritten.clear();
  g_uploading = false;
  QFile::remove(queueFilePath());
  QFile::remove(queueFilePath() + ".sending");
}
