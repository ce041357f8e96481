#include "account/ResendCountdown.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include "platform/Dispatch.h"

ResendCountdown::ResendCountdown(QObject* parent, int intervalMs)
    : QObject(parent), intervalMs_(intervalMs), alive_(std::make_shared<std::atomic<bool>>(true)) {
  thread_ = new QThread();
  thread_->setObjectName(QStringLiteral("resend-countdown"));
  timer_ = new QTimer();
  timer_->setInterval(intervalMs_);
  timer_->moveToThread(thread_);
  QObject::connect(timer_, &QTimer::timeout, timer_, [this] { tick(); }, Qt::DirectConnection);
  thread_->start();
}

ResendCountdown::~ResendCountdown() {
  alive_->store(false);
  QTimer* timer = timer_;
  QMetaObject::invokeMethod(timer, [timer] {
    timer->stop();
    delete timer;
  }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  delete thread_;
}

QString ResendCountdown::secondsText(qint64 timeout) {
  return QString::asprintf("%.2d", int(timeout % 61));
}

void ResendCountdown::start(qint64 from) {
  timeout_.store(from);
  running_ = true;
  QTimer* timer = timer_;
  QMetaObject::invokeMethod(timer, [this, timer] {
    timer->start();
    tick();  // the first step at once
  });
}

void ResendCountdown::stop() {
  timeout_.store(0);
  running_ = false;
  QTimer* timer = timer_;
  QMetaObject::invokeMethod(timer, [timer] { timer->stop(); });
}

void ResendCountdown::tick() {
  auto alive = alive_;
  const qint64 left = timeout_.load();
  if (left <= 0) {
    if (QThread::currentThread() == timer_->thread()) timer_->stop();
    running_ = false;
    Dispatch::main([this, alive] {
      if (alive->load() && onFinished) onFinished();
    });
    return;
  }
  const QString text = secondsText(left);
  Dispatch::main([this, alive, text] {
    if (alive->load() && onStep) onStep(text);
  });
  timeout_.fetch_sub(1);
}
