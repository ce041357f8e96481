#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class Downloader;

// The registered download tasks: by the text id of their item, and in the
// order they were registered (the downloading list and downloaders.tmp keep
// it). Both views change only here and together, so every task of the order
// is found under the id it was registered with, and nothing else is: an item
// counts as downloading exactly while a task is registered under its id.
// Used on the main thread only.
class DownloadRegistry {
 public:
  using Task = std::shared_ptr<Downloader>;

  bool contains(const QString& songId) const { return byId_.contains(songId); }
  // The task registered under an id, or null.
  Task value(const QString& songId) const { return byId_.value(songId); }
  qsizetype size() const { return order_.size(); }
  bool isEmpty() const { return order_.isEmpty(); }
  // The tasks in the order they were registered.
  const QList<Task>& ordered() const { return order_; }

  // Registers a task under an id, last in the order. Nothing changes (false)
  // for a null task, or when the id has a task already.
  bool insert(const QString& songId, const Task& task);
  // Takes the task registered under an id out; null when there is none.
  Task take(const QString& songId);
  // Takes the first task of the order out, whatever its item's id is by now;
  // null when there is none.
  Task takeFirst();
  void clear();

 private:
  void removeTask(const Task& task);

  QHash<QString, Task> byId_;
  QList<Task> order_;
};
