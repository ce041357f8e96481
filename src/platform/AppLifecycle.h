#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// The program's life cycle as the app sees it: "background" is the main
// window being minimised or hidden, "foreground" its return, "terminate" a
// close, a quit or a terminate signal. Each transition is reported once.
class AppLifecycle : public QObject {
  Q_OBJECT
 public:
  enum class State { Active, Background, Terminated };

  static AppLifecycle* shared();
  // Watches window for minimise/hide/restore and the application for quit.
  void watch(QWidget* window);
  State state() const { return state_; }

  // Background time: always granted on this platform; the expiry handler is
  // never needed, but the id is handed back so callers can end the task.
  int beginBackgroundTask();
  void endBackgroundTask(int id);
  int runningBackgroundTasks() const { return tasks_; }

  // Tests and the window system adapters report transitions through these.
  void enterBackground();
  void enterForeground();
  void terminate();

 signals:
  void didEnterBackground();
  void willEnterForeground();
  void willTerminate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  AppLifecycle() = default;
  QPointer<QWidget> window_;
  State state_ = State::Active;
  int tasks_ = 0;
  int nextTask_ = 1;
};
