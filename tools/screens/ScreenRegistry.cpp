#include "ScreenRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QWidget>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {
QMap<QString, ScreenSpec>& registry() {
  static QMap<QString, ScreenSpec> r;
  return r;
}
}  // namespace

bool ScreenRegistry::add(const QString& name, const QString& description,
                         std::function<QWidget*(ScreenContext&)> make) {
  registry().insert(name, ScreenSpec{name, description, std::move(make)});
  return true;
}

QList<ScreenSpec> ScreenRegistry::all() { return registry().values(); }

const ScreenSpec* ScreenRegistry::find(const QString& name) {
  auto it = registry().constFind(name);
  return it == registry().constEnd() ? nullptr : &it.value();
}

void ScreenContext::showRoot(ViewController* vc) {
  window_->setRootViewController(vc);
  window_->makeKeyAndVisible();
  keep(vc);
}

void ScreenContext::settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

ScreenContext::~ScreenContext() {
  for (const auto& o : kept_)
    if (o) delete o.data();
}
