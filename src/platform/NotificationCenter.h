#pragma once
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

// A named notification: its name, the object that posted it (may be null) and
// a user-info map.
struct Notification {
  QString name;
  const void* object = nullptr;
  QVariantMap userInfo;
};

// Named broadcast notifications. Observers are keyed by an owner QObject and
// are dropped when the owner is destroyed. Delivery happens synchronously on
// the posting thread.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // Observe name (empty = every name), optionally only when posted by sender.
  void addObserver(QObject* owner, const QString& name, Handler handler,
                   const void* sender = nullptr);
  void removeObserver(QObject* owner);
  void removeObserver(QObject* owner, const QString& name);

  void post(const QString& name, const void* sender = nullptr,
            const QVariantMap& userInfo = {});
  void post(const Notification& n) { post(n.name, n.object, n.userInfo); }

  int observerCount() const;

 private:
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
