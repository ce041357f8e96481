#pragma once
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
    qInstallMessageHandler(previous_);
    QMutexLocker lock(&mutex());
    current() = nullptr;
  }
  QStringList lines() const {
    QMutexLocker lock(&mutex());
    return lines_;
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
        current()->lines_ << msg;
        previous = current()->previous_;
      }
    }
    if (previous) previous(type, ctx, msg);
  }
  QtMessageHandler previous_ = nullptr;
  QStringList lines_;
};
