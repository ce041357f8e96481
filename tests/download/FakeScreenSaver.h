#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

// Stands in for the desktop's org.freedesktop.ScreenSaver service on a private
// test bus and counts the calls it gets.
class FakeScreenSaver : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
 public:
  std::atomic<int> inhibits{0};
  std::atomic<int> uninhibits{0};
  std::atomic<uint> held{0};  // cookie of the inhibition held, 0 none
  QString lastApp() const {
    QMutexLocker lock(&mutex_);
    return app_;
  }

 public slots:
  uint Inhibit(const QString& app, const QString& reason) {
    {
      QMutexLocker lock(&mutex_);
      app_ = app;
    }
    ++inhibits;
    held = 40 + uint(inhibits.load());
    return held.load();
  }
  void UnInhibit(uint cookie) {
    ++uninhibits;
    if (cookie == held.load()) held = 0;
  }

 private:
  mutable QMutex mutex_;
  QString app_;
};
