#pragma once
#include <QList>
#include <QPointer>
#include <functional>

class QObject;
class Window;

// The start-up as one list of named steps in two phases. The steps before the
// first frame run at once, in their order; those after it run in their order
// once the window's first frame is out (or its fallback time has passed), and
// not once the owner is gone. Each step is traced as "start-up: <name>"
// (wenlo.app, info) as it begins.
class StartupSequence {
 public:
  using Run = std::function<void()>;

  StartupSequence& beforeFirstFrame(const char* name, Run run);
  StartupSequence& afterFirstFrame(const char* name, Run run);

  // Walks the steps before the first frame; those after it go to the window
  // windowOf() answers as soon as a step has made it, ahead of what later
  // steps ask of that frame.
  void run(QObject* owner, const std::function<Window*()>& windowOf);

 private:
  struct Step {
    const char* name;
    Run run;
  };
  // Runs steps in order while owner lives, between() after each; answers
  // whether owner still lives.
  static bool walk(const QList<Step>& steps, const QPointer<QObject>& owner, const std::function<void()>& between);

  QList<Step> before_;
  QList<Step> after_;
};
