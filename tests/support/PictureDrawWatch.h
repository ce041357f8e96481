#pragma once
#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include "platform/Dispatch.h"
#include "platform/ui/UIImage.h"

// Which pictures are drawn from their recipes during a test, and on which
// thread; let go (once the workers are done) when the test ends.
class DrawWatch {
 public:
  DrawWatch() {
    UIImage::setWatch({[this](const QString& name) {
                         const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
                         {
                           QMutexLocker lock(&mutex_);
                           draws_.append({name, main});
                         }
                         if (!main) onWorker.release();
                       },
                       {}});
  }
  ~DrawWatch() {
    Dispatch::waitForGlobal(10000);
    UIImage::setWatch({});
  }
  // How often a picture was drawn, and how often on the main thread.
  int draws(const QString& name, bool onMainThreadOnly = false) {
    QMutexLocker lock(&mutex_);
    int n = 0;
    for (const auto& [drawn, main] : draws_) n += drawn == name && (main || !onMainThreadOnly);
    return n;
  }
  bool drawnOnAWorker(const QString& name) { return draws(name) > draws(name, true); }
  // Released as a worker draws a picture.
  QSemaphore onWorker;

 private:
  QMutex mutex_;
  QList<QPair<QString, bool>> draws_;
};
