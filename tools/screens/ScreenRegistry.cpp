/*
 * Keeps the screens by name and gives their builders the means to show a controller and wait for
 * it. SCREEN fills the registry during static initialisation, before main looks anything up. A
 * context then serves one builder: showRoot also hands the controller to keep, and the destructor
 * deletes what was kept.
 */
#include "ScreenRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QWidget>
#include <memory>
#include <optional>

#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace {
QMap<QString, ScreenSpec>& registry() {
  // Built at first use, so registrations from other files work in whatever order their statics are
  // initialised.
  static QMap<QString, ScreenSpec> r;
  return r;
}
}  // namespace

bool ScreenRegistry::add(const QString& name, const QString& description,
                         std::function<QWidget*(ScreenContext&)> make) {
  // A second screen with the same name replaces the first.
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

void ScreenContext::settleUntilPageTitle(WebView* view, const QString& title) {
  for (int i = 0; i < 100; ++i) {
    if (view && view->pageWidget() && view->url().isValid()) {
      // The answer may come after this wait gave up: it lands in state of its own.
      auto now = std::make_shared<std::optional<QString>>();
      view->evaluateJavaScript(QStringLiteral("document.title"), [now](const QVariant& v) { *now = v.toString(); });
      // Waits up to 50 x 20 = 1000 ms for the answer; an unanswered try compares unequal to title
      // and the loop goes on.
      for (int j = 0; j < 50 && !now->has_value(); ++j) settle(20);
      if (*now == title) break;
    }
    settle(100);
  }
  settle(600);
}

ScreenContext::~ScreenContext() {
  // The QPointer is null once its object has been deleted elsewhere, so nothing is deleted twice.
  for (const auto& o : kept_)
    if (o) delete o.data();
}
