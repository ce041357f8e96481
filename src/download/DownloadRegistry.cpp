#include "download/DownloadRegistry.h"

#include <utility>

bool DownloadRegistry::insert(const QString& songId, const Task& task) {
  if (!task || byId_.contains(songId)) return false;
  byId_.insert(songId, task);
  order_.append(task);
  return true;
}

DownloadRegistry::Task DownloadRegistry::take(const QString& songId) {
  const Task task = byId_.take(songId);
  if (task) order_.removeOne(task);
  return task;
}

DownloadRegistry::Task DownloadRegistry::takeFirst() {
  if (order_.isEmpty()) return nullptr;
  const Task task = order_.takeFirst();
  removeTask(task);
  return task;
}

void DownloadRegistry::removeTask(const Task& task) {
  // A task is registered once, under the id it came with.
  for (auto it = byId_.begin(); it != byId_.end(); ++it) {
    if (it.value() == task) {
      byId_.erase(it);
      return;
    }
  }
}

void DownloadRegistry::clear() {
  // The tasks go after both views are empty: a task's end may look the
  // registry up.
  const QList<Task> tasks = std::exchange(order_, {});
  byId_.clear();
}
