#include "app/StartupSequence.h"

#include "platform/Log.h"
#include "platform/ui/Window.h"

StartupSequence& StartupSequence::beforeFirstFrame(const char* name, Run run) {
  before_.append({name, std::move(run)});
  return *this;
}

StartupSequence& StartupSequence::afterFirstFrame(const char* name, Run run) {
  after_.append({name, std::move(run)});
  return *this;
}

bool StartupSequence::walk(const QList<Step>& steps, const QPointer<QObject>& owner, const std::function<void()>& between) {
  for (const Step& step : steps) {
    if (!owner) return false;
    qCInfo(lcApp).noquote() << "start-up:" << step.name;
    step.run();
    if (between) between();
  }
  return bool(owner);
}

void StartupSequence::run(QObject* owner, const std::function<Window*()>& windowOf) {
  const QPointer<QObject> guard(owner);
  // The steps after the first frame are handed to the window as soon as a
  // step has made it: what the views ask of its first frame comes after them.
  bool handed = after_.isEmpty();
  auto handOver = [&] {
    if (handed || !guard) return;
    if (Window* window = windowOf()) {
      handed = true;
      window->afterFirstFrame([steps = after_, guard] { walk(steps, guard, nullptr); });
    }
  };
  walk(before_, guard, handOver);
  if (!handed && guard) qCWarning(lcApp) << "start-up: no window; the steps after the first frame do not run";
}
