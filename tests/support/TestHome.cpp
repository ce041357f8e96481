/*
 * Gives each test its own temporary folder for paths, settings and database, and holds the
 * event-loop wait and the fixture readers.
 */
#include "TestHome.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/WLDBManager.h"

TestHome::TestHome() {
  WLDBManager::resetShareInstance();  // the next use opens this home's database
  Paths::setHome(dir_.path());
  UserDefaults::resetStandard();
  Clock::reset();
}

TestHome::~TestHome() {
  // dir_ is removed only after this body, so the database and settings are let go while the folder
  // still exists.
  WLDBManager::resetShareInstance();
  UserDefaults::resetStandard();
  Paths::setHome(QString());
  Clock::reset();
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!pred()) {
    // Asked once more, as the condition may have come true since the last check; with a timeout of
    // 0 no events run.
    if (deadline.hasExpired()) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

QString fixturePath(const QString& relative) {
  return QStringLiteral(WENLO_FIXTURES_DIR) + "/" + relative;
}

QByteArray readFixture(const QString& relative) {
  QFile f(fixturePath(relative));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
