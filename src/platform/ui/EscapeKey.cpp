#include "platform/ui/EscapeKey.h"

#include <QHash>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace {

// An empty action is a barrier.
QHash<const QWidget*, std::function<void()>>& actions() {
  static QHash<const QWidget*, std::function<void()>> a;
  return a;
}

void remember(QWidget* view, std::function<void()> action) {
  if (!view) return;
  auto& all = actions();
  if (!all.contains(view))
    QObject::connect(view, &QObject::destroyed, [view] { actions().remove(view); });
  all.insert(view, std::move(action));
}

// Depth first from the top: later children lie above earlier ones, and a
// view's children above the view. Answers the view found (action or barrier).
const QWidget* topmost(const QWidget* w, std::function<void()>* action) {
  const QObjectList& kids = w->children();
  for (qsizetype i = kids.size() - 1; i >= 0; --i) {
    QObject* o = kids.at(i);
    if (!o->isWidgetType()) continue;
    auto* child = static_cast<const QWidget*>(o);
    // Hidden views and views on their way out (fading, no longer touchable) do not count.
    if (child->isHidden() || child->isWindow() || child->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    if (const QWidget* found = topmost(child, action)) return found;
  }
  auto it = actions().constFind(w);
  if (it == actions().cend()) return nullptr;
  *action = it.value();
  return w;
}

}  // namespace

namespace EscapeKey {

void setAction(QWidget* view, std::function<void()> action) {
  if (!action) return;
  remember(view, std::move(action));
}

void tapsButton(Button* button) {
  QPointer<Button> b(button);
  setAction(button, [b] {
    if (b && b->isEnabled()) b->sendActionsForEvent(Button::Event::TouchUpInside);
  });
}

void setBarrier(QWidget* view) {
  if (view && !actions().contains(view)) remember(view, {});
}

void clear(QWidget* view) { actions().remove(view); }

bool press(QWidget* root) {
  if (!root || !root->isVisible()) return false;
  std::function<void()> action;
  if (!topmost(root, &action) || !action) return false;
  action();
  return true;
}

void install(QWidget* window) {
  static QPointer<QShortcut> key;
  if (key || !window) return;
  key = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  key->setContext(Qt::ApplicationShortcut);
  QObject::connect(key, &QShortcut::activated, [] {
    if (Window* w = Window::current()) press(w->rootView());
  });
}

}  // namespace EscapeKey
