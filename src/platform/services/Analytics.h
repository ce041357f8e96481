#pragma once
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// The usage-analytics client: events with an optional label and timed page
// views. Records are appended to a queue file in the caches folder and sent in
// batches (a JSON array POSTed) to the configured report address; with no
// address set, nothing leaves the device. The queue keeps its newest records
// within kQueueLimitBytes; a batch that a run ending mid-upload left aside
// goes back in front of the queue at the next start or upload. Safe to call
// from any thread.
class Analytics {
 public:
  static constexpr qint64 kQueueLimitBytes = 256 * 1024;

  // Start with the app key, the reporting policy and the channel name.
  static void startWithAppkey(const QString& appKey, int reportPolicy, const QString& channel);
  static void event(const QString& eventId);
  static void event(const QString& eventId, const QString& label);
  static void beginLogPageView(const QString& pageName);
  static void endLogPageView(const QString& pageName);

  // Where batches go (empty = off) and how many records make a batch.
  static void setReportUrl(const QUrl& url);
  static void setBatchSize(int records);
  // Sends what is queued now (when an address is set).
  static void flush();

  // The queued records, oldest first (tests and the debug console).
  static QList<QVariantMap> pendingRecords();
  static QString queueFilePath();
  // Forget everything queued and every setting (tests).
  static void reset();
};
