#include "platform/ui/EscapeKey.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextEdit>
#include <QWidget>

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace {

// What a view says: its Escape action (empty: a barrier) and its default
// action for Enter (may be empty).
struct Layer {
  std::function<void()> escape;
  std::function<void()> enter;
};

QHash<const QWidget*, Layer>& layers() {
  static QHash<const QWidget*, Layer> a;
  return a;
}

Layer& entry(QWidget* view) {
  auto& all = layers();
  if (!all.contains(view))
    QObject::connect(view, &QObject::destroyed, [view] { layers().remove(view); });
  return all[view];
}

// Whether a child view takes part in the stacking the keys look at: hidden
// views and views on their way out (fading, no longer touchable) do not.
bool takesPart(const QWidget* child) {
  return !child->isHidden() && !child->isWindow() && !child->testAttribute(Qt::WA_TransparentForMouseEvents);
}

// Depth first from the top: later children lie above earlier ones, and a
// view's children above the view. Answers the view found (action or barrier).
const QWidget* topmost(const QWidget* w, Layer* found) {
  const QObjectList& kids = w->children();
  for (qsizetype i = kids.size() - 1; i >= 0; --i) {
    QObject* o = kids.at(i);
    if (!o->isWidgetType()) continue;
    auto* child = static_cast<const QWidget*>(o);
    if (!takesPart(child)) continue;
    if (const QWidget* hit = topmost(child, found)) return hit;
  }
  auto it = layers().constFind(w);
  if (it == layers().cend()) return nullptr;
  *found = it.value();
  return w;
}

QPointer<Button>& spaceButton() {
  static QPointer<Button> b;
  return b;
}

// The widget that has the keyboard, also inside the window's scaling stage.
QWidget* keyboardWidget() {
  QWidget* w = QApplication::focusWidget();
  while (auto* stage = qobject_cast<QGraphicsView*>(w)) {
    QGraphicsItem* item = stage->scene() ? stage->scene()->focusItem() : nullptr;
    auto* proxy = item && item->isWidget() ? qgraphicsitem_cast<QGraphicsProxyWidget*>(item) : nullptr;
    if (!proxy || !proxy->widget()) break;
    QWidget* inner = proxy->widget()->focusWidget();
    w = inner ? inner : proxy->widget();
  }
  return w;
}

bool takesText(const QWidget* w) {
  if (!w) return false;
  if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return !t->isReadOnly();
  // Web pages (forms, the chat's page) take what is typed.
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const char* name = p->metaObject()->className();
    if (qstrcmp(name, "QWebEngineView") == 0 || qstrcmp(name, "QQuickWidget") == 0 ||
        QByteArray(name).contains("RenderWidgetHostView"))
      return true;
  }
  return false;
}

QWidget* currentRoot() {
  Window* w = Window::current();
  return w ? w->rootView() : nullptr;
}

// An alert or picker with a default button is on top: it has the keys, and
// nothing under it is played or paused.
bool questionOnTop(QWidget* root) {
  Layer layer;
  return root && topmost(root, &layer) && layer.enter;
}

// Whether a layer lies above target (later in the stacking order) over the
// point at (in root's coordinates): a finger there would touch the layer,
// not the target. Walks as topmost() does and stops at target.
enum class Cover { NotYet, ReachedTarget, Covered };
Cover coverAbove(const QWidget* w, const QWidget* target, const QWidget* root, const QPoint& at) {
  if (w == target) return Cover::ReachedTarget;
  const QObjectList& kids = w->children();
  for (qsizetype i = kids.size() - 1; i >= 0; --i) {
    QObject* o = kids.at(i);
    if (!o->isWidgetType()) continue;
    auto* child = static_cast<const QWidget*>(o);
    if (!takesPart(child)) continue;
    const Cover c = coverAbove(child, target, root, at);
    if (c != Cover::NotYet) return c;
  }
  if (w != root && layers().contains(w) && QRect(w->mapTo(root, QPoint(0, 0)), w->size()).contains(at))
    return Cover::Covered;
  return Cover::NotYet;
}

// The button is off the screen (moved away under a full-screen page) or a
// layer (an overlay, a sheet, a presented page) covers it: a finger could
// not press it.
bool outOfReach(QWidget* root, const QWidget* button) {
  if (!root || !button || !root->isAncestorOf(button)) return false;
  const QPoint centre = button->mapTo(root, button->rect().center());
  return !root->rect().contains(centre) || coverAbove(root, button, root, centre) == Cover::Covered;
}

// Sees the keys and mouse buttons as the windowing system delivers them (the
// stage passes them on to the views as sent events, which are left alone) and
// answers those that close or confirm what is on top.
class KeyWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* receiver, QEvent* e) override {
    switch (e->type()) {
      case QEvent::ShortcutOverride: {
        // A held Escape arrives again and again, not always marked as a
        // repeat: the X server's repeats are a release and a press at the
        // same moment, or (detectable auto-repeat) presses without a release
        // between them. Only the first press reaches the key's shortcut; the
        // copies of one press carry its time stamp.
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape) return false;
        const quint64 at = k->timestamp();
        if (escapeDown_ && at == escapeDownAt_) {
          // Another copy of the last press: it goes where that one went.
          if (!repeating_) return false;
        } else {
          repeating_ = k->isAutoRepeat() || escapeDown_ || at == escapeUpAt_;
          escapeDown_ = true;
          escapeDownAt_ = at;
          if (!repeating_) return false;
        }
        e->accept();
        return true;
      }
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Escape && e->spontaneous()) {
          escapeDown_ = false;
          escapeUpAt_ = k->timestamp();
        }
        return false;
      }
      case QEvent::ApplicationStateChange:
        // A release that went to another program is not waited for.
        escapeDown_ = false;
        return false;
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!e->spontaneous() || !receiver->isWidgetType() || k->isAutoRepeat()) return false;
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier) return false;
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
          if (!EscapeKey::pressDefault(currentRoot())) return false;
        } else if (k->key() == Qt::Key_Space) {
          Button* b = spaceButton();
          if (!b || !b->isVisible() || !b->isEnabled() || takesText(keyboardWidget()) ||
              questionOnTop(currentRoot()) || outOfReach(currentRoot(), b))
            return false;
          b->sendActionsForEvent(Button::Event::TouchUpInside);
        } else {
          return false;
        }
        return true;
      }
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::BackButton || !e->spontaneous()) return false;
        EscapeKey::press(currentRoot());
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool escapeDown_ = false;
  quint64 escapeDownAt_ = 0;
  quint64 escapeUpAt_ = 0;
  bool repeating_ = false;
};

}  // namespace

namespace EscapeKey {

void setAction(QWidget* view, std::function<void()> action) {
  if (!action || !view) return;
  entry(view).escape = std::move(action);
}

void tapsButton(Button* button) {
  QPointer<Button> b(button);
  setAction(button, [b] {
    if (b && b->isEnabled()) b->sendActionsForEvent(Button::Event::TouchUpInside);
  });
}

void setBarrier(QWidget* view) {
  if (view && !layers().contains(view)) entry(view);
}

void setDefaultAction(QWidget* view, std::function<void()> action) {
  if (!view) return;
  entry(view).enter = std::move(action);
}

void clear(QWidget* view) { layers().remove(view); }

bool press(QWidget* root) {
  if (!root || !root->isVisible()) return false;
  Layer layer;
  if (!topmost(root, &layer) || !layer.escape) return false;
  layer.escape();
  return true;
}

bool pressDefault(QWidget* root) {
  if (!root || !root->isVisible()) return false;
  Layer layer;
  if (!topmost(root, &layer) || !layer.enter) return false;
  layer.enter();
  return true;
}

void setSpaceButton(Button* button) { spaceButton() = button; }

void install(QWidget* window) {
  static QPointer<QShortcut> key;
  if (key || !window) return;
  key = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  key->setContext(Qt::ApplicationShortcut);
  // A held key closes one layer, not one after another as it repeats.
  key->setAutoRepeat(false);
  QObject::connect(key, &QShortcut::activated, [] { press(currentRoot()); });
  static bool watching = false;
  if (!watching) qApp->installEventFilter(new KeyWatch(qApp));
  watching = true;
}

}  // namespace EscapeKey
