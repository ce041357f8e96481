/*
 * Keeps the screen awake by holding an inhibition cookie from the desktop's screen saver service.
 * Requests only set the wanted state and queue one zero-delay timer; applyNow() then compares that
 * state with the cookie and makes at most one bus call. A cookie of 0 means that nothing is held.
 */
#include "platform/ScreenSaverInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTimer>

#include "platform/Log.h"

namespace {
const char* kService = "org.freedesktop.ScreenSaver";
const char* kPath = "/org/freedesktop/ScreenSaver";
const char* kInterface = "org.freedesktop.ScreenSaver";
const char* kPrivateBusName = "wenlo-screensaver-bus";
constexpr int kCallTimeoutMs = 2000;

QString g_busAddress;  // empty: the session bus

QDBusConnection screenSaverBus() {
  if (g_busAddress.isEmpty()) return QDBusConnection::sessionBus();
  return QDBusConnection(QString::fromLatin1(kPrivateBusName));
}
}  // namespace

ScreenSaverInhibitor& ScreenSaverInhibitor::shared() {
  static ScreenSaverInhibitor instance;
  return instance;
}

void ScreenSaverInhibitor::useBusAddress(const QString& address) {
  ScreenSaverInhibitor& me = shared();
  const bool wanted = me.wanted_;
  // The held inhibition is released while g_busAddress still names the old bus, because its cookie
  // means nothing on another one. The wanted state is put back afterwards and applied on the new
  // bus.
  me.wanted_ = false;
  me.applyNow();
  if (!g_busAddress.isEmpty()) QDBusConnection::disconnectFromBus(QString::fromLatin1(kPrivateBusName));
  g_busAddress = address;
  if (!address.isEmpty()) QDBusConnection::connectToBus(address, QString::fromLatin1(kPrivateBusName));
  me.unavailable_ = false;
  me.wanted_ = wanted;
  me.scheduleApply();
}

void ScreenSaverInhibitor::setIdleTimerDisabled(bool disabled) {
  // Returns only when the wish, the cookie and the queue already agree; after a failed inhibit the
  // cookie is still 0, so a repeated request goes on to applyNow(), which stops at unavailable_.
  if (wanted_ == disabled && !scheduled_ && (cookie_ != 0) == disabled) return;
  wanted_ = disabled;
  scheduleApply();
}

void ScreenSaverInhibitor::scheduleApply() {
  if (scheduled_) return;
  if (!QCoreApplication::instance()) {
    applyNow();
    return;
  }
  scheduled_ = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [this] {
    // applyNow() may have been called directly since the timer was queued; it cleared the flag, so
    // nothing is left to do.
    if (scheduled_) applyNow();
  });
}

void ScreenSaverInhibitor::applyNow() {
  scheduled_ = false;
  if (wanted_ == (cookie_ != 0) || (wanted_ && unavailable_)) return;
  QDBusConnection connection = screenSaverBus();
  if (!connection.isConnected()) {
    qCDebug(lcPlatform) << "screen saver: no session bus, the screen may sleep";
    unavailable_ = true;
    cookie_ = 0;
    return;
  }
  QDBusInterface saver(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                       QString::fromLatin1(kInterface), connection);
  saver.setTimeout(kCallTimeoutMs);
  if (wanted_) {
    QDBusReply<unsigned int> reply =
        saver.call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(),
                   QStringLiteral("Downloading stories"));
    // A cookie of 0 is taken as a failure, since it could not be told from holding nothing.
    if (reply.isValid() && reply.value() != 0) {
      cookie_ = reply.value();
    } else {
      // Not asked again in this run: the desktop has no such service.
      qCDebug(lcPlatform) << "screen saver: cannot inhibit:" << reply.error().message();
      unavailable_ = true;
    }
  } else {
    saver.call(QStringLiteral("UnInhibit"), cookie_);
    cookie_ = 0;
  }
}
