/*
 * Lets a test check what was logged while a block of code ran, by putting its own Qt message
 * handler in front of the installed one. The handler is a static function, so it reaches the
 * living object through current(), which has room for one capture at a time. One mutex guards that
 * pointer and the collected lines, as any thread may log.
 */
#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it lives (and still lets them through).
class ConfigLogCapture {
 public:
  ConfigLogCapture() {
    QMutexLocker lock(&mutex());
    current() = this;
    previous_ = qInstallMessageHandler(&ConfigLogCapture::handler);
  }
  ~ConfigLogCapture() {
    // The old handler returns first, so no new message enters handler() while the pointer is being
    // cleared.
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&mutex());
    current() = nullptr;
  }
  QStringList lines() const {
    QMutexLocker lock(&mutex());
    return lines_;
  }
  // When each line came, in milliseconds of the monotonic clock (as
  // QElapsedTimer::msecsSinceReference counts them).
  QList<qint64> times() const {
    QMutexLocker lock(&mutex());
    return times_;
  }
  bool contains(const QString& part) const {
    for (const QString& l : lines())
      if (l.contains(part)) return true;
    return false;
  }
  int count(const QString& part) const {
    int n = 0;
    for (const QString& l : lines())
      if (l.contains(part)) ++n;
    return n;
  }

 private:
  static QMutex& mutex() {
    static QMutex m;
    return m;
  }
  static ConfigLogCapture*& current() {
    static ConfigLogCapture* c = nullptr;
    return c;
  }
  static void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    QtMessageHandler previous = nullptr;
    {
      QMutexLocker lock(&mutex());
      if (current()) {
        QElapsedTimer now;
        now.start();
        current()->lines_ << msg;
        current()->times_ << now.msecsSinceReference();
        previous = current()->previous_;
      }
    }
    // Called after the lock is released, so slow output does not hold up other threads.
    if (previous) previous(type, ctx, msg);
  }
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
  QList<qint64> times_;
};
