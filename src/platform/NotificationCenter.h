#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

#include "platform/Notifications.h"

// A named notification: its name (the text of one of Notifications), the
// object that posted it (may be null) and a user-info map.
struct Notification {
  QString name;
  const void* object = nullptr;
  QVariantMap userInfo;
};

// Named broadcast notifications. Names are the constants of Notifications.
// Observers are keyed by an owner QObject and are dropped when the owner is
// destroyed. Delivery happens synchronously on the posting thread.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observe name, optionally only when posted by sender.
  void addObserver(QObject* owner, NotificationName name, Handler handler,
                   const void* sender = nullptr);
  // Observe every name.
  void addObserverOfEveryName(QObject* owner, Handler handler);
  void removeObserver(QObject* owner);
  void removeObserver(QObject* owner, NotificationName name);

  void post(NotificationName name, const void* sender = nullptr,
            const QVariantMap& userInfo = {});

  int observerCount() const;

 private:
  // name: empty for every name.
  void observe(QObject* owner, const QString& name, Handler handler, const void* sender);

  struct Entry {
    quint64 id;
    QObject* owner;
    QString name;
    const void* sender;
    std::shared_ptr<Handler> handler;
  };
  mutable QMutex mutex_;
  std::vector<Entry> entries_;
  quint64 nextId_ = 1;
  QList<QObject*> watchedOwners_;
};
