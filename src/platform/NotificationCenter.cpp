/*
 * Keeps a list of handlers under a mutex and calls the matching ones directly, on the posting
 * thread. Registrations all pass through observe, which also has an owner's entries removed when
 * it is destroyed. Delivery works on a copy of the matches with the mutex released, so handlers
 * can call back in here.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::addObserver(QObject* owner, NotificationName name, Handler handler,
                                     const void* sender) {
  observe(owner, name.text(), std::move(handler), sender);
}

void NotificationCenter::addObserverOfEveryName(QObject* owner, Handler handler) {
  observe(owner, QString(), std::move(handler), nullptr);
}

void NotificationCenter::observe(QObject* owner, const QString& name, Handler handler, const void* sender) {
  if (!owner || !handler) return;
  bool watch = false;
  {
    QMutexLocker lock(&mutex_);
    // The id is what post looks up later to learn whether this very registration still stands.
    entries_.push_back({nextId_++, owner, name, sender,
                        std::make_shared<Handler>(std::move(handler))});
    if (!watchedOwners_.contains(owner)) {
      watchedOwners_.append(owner);
      watch = true;
    }
  }
  if (watch) {
    // Direct, so the entries go during the owner's destruction, on the thread destroying it, and
    // not in a later event.
    QObject::connect(owner, &QObject::destroyed, owner, [this, owner] { removeObserver(owner); },
                     Qt::DirectConnection);
  }
}

void NotificationCenter::removeObserver(QObject* owner) {
  QMutexLocker lock(&mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [owner](const Entry& e) { return e.owner == owner; }),
                 entries_.end());
  watchedOwners_.removeAll(owner);
}

// The owner stays in watchedOwners_: its destroyed connection still stands and serves its other
// entries.
void NotificationCenter::removeObserver(QObject* owner, NotificationName notification) {
  const QString name = notification.text();
  QMutexLocker lock(&mutex_);
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.owner == owner && e.name == name; }),
                 entries_.end());
}

void NotificationCenter::post(NotificationName notification, const void* sender, const QVariantMap& userInfo) {
  const QString name = notification.text();
  // Snapshot the matching handlers so that a handler may add or remove
  // observers while the notification is being delivered.
  std::vector<std::pair<quint64, std::shared_ptr<Handler>>> targets;
  {
    QMutexLocker lock(&mutex_);
    for (const Entry& e : entries_) {
      // An empty name or a null sender in an entry matches whatever is posted.
      if ((e.name.isEmpty() || e.name == name) && (!e.sender || e.sender == sender))
        targets.emplace_back(e.id, e.handler);
    }
  }
  Notification n{name, sender, userInfo};
  for (auto& [id, handler] : targets) {
    bool stillThere;
    {
      // Checked anew before each call: if the first handler removes the second's entry, the second
      // is skipped.
      QMutexLocker lock(&mutex_);
      stillThere = std::any_of(entries_.begin(), entries_.end(),
                               [id = id](const Entry& e) { return e.id == id; });
    }
    // The shared pointer in targets keeps a handler alive even when it removes its own entry while
    // running.
    if (stillThere) (*handler)(n);
  }
}

int NotificationCenter::observerCount() const {
  QMutexLocker lock(&mutex_);
  return int(entries_.size());
}
