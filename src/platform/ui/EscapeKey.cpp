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
  // Empty: always a layer.
  std::function<bool()> active;
  // Forgets the view when it goes; one per view, removed with the entry.
  QMetaObject::Connection gone;
};

QHash<const QWidget*, Layer>& layers() {
  static QHash<const QWidget*, Layer> a;
  return a;
}

Layer& entry(QWidget* view) {
  auto& all = layers();
  auto it = all.find(view);
  if (it == all.end()) {
    it = all.insert(view, Layer());
    it->gone = QObject::connect(view, &QObject::destroyed, [view] { layers().remove(view); });
  }
  return *it;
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
  if (it == layers().cend() || (it->active && !it->active())) return nullptr;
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
// answers those that close or confirm what is on top. All of them take this
// one path, whether the window is active or not (a key reaches the window
// under the pointer before it was ever clicked).
class KeyWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* receiver, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!e->spontaneous() || !receiver->isWidgetType() || !answers(k->key())) return false;
        // A held key arrives again and again, not always marked as a repeat:
        // the X server's repeats are a release and a press at the same
        // moment, or (detectable auto-repeat) presses without a release
        // between them. The event itself is seen once for each widget it is
        // handed to; the copies of one press carry its time stamp. Only the
        // first press acts; its repeats go where it went.
        Held& h = held_[k->key()];
        const quint64 at = k->timestamp();
        if (h.down && at == h.downAt) return h.taken;
        // (Events made by the program itself carry no time: 0.)
        const bool repeat = k->isAutoRepeat() || h.down || (h.released && at != 0 && at == h.upAt);
        h.down = true;
        h.downAt = at;
        if (repeat) return h.taken;
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        h.taken = mods == Qt::NoModifier && act(k->key());
        return h.taken;
      }
      case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!e->spontaneous() || !answers(k->key())) return false;
        Held& h = held_[k->key()];
        h.down = false;
        h.released = true;
        h.upAt = k->timestamp();
        return false;
      }
      case QEvent::ApplicationStateChange:
        // A release that went to another program is not waited for.
        for (Held& h : held_) h.down = false;
        return false;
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
  static bool answers(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
  }
  // What a first press does; false when it is left to the widget with the
  // keyboard (nothing to close or confirm, a field that takes the space).
  static bool act(int key) {
    QWidget* root = currentRoot();
    switch (key) {
      case Qt::Key_Escape:
        return EscapeKey::press(root);
      case Qt::Key_Return:
      case Qt::Key_Enter:
        return EscapeKey::pressDefault(root);
      case Qt::Key_Space: {
        Button* b = spaceButton();
        if (!b || !b->isVisible() || !b->isEnabled() || takesText(keyboardWidget()) || questionOnTop(root) ||
            outOfReach(root, b))
          return false;
        b->sendActionsForEvent(Button::Event::TouchUpInside);
        return true;
      }
      default:
        return false;
    }
  }
  // One key's last press and release, and whether the app took that press.
  struct Held {
    bool down = false;
    bool released = false;
    bool taken = false;
    quint64 downAt = 0;
    quint64 upAt = 0;
  };
  QHash<int, Held> held_;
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

void setActiveWhile(QWidget* view, std::function<bool()> when) {
  if (view) entry(view).active = std::move(when);
}

void clear(QWidget* view) {
  auto it = layers().find(view);
  if (it == layers().end()) return;
  QObject::disconnect(it->gone);
  layers().erase(it);
}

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
  static bool watching = false;
  if (watching || !window) return;
  qApp->installEventFilter(new KeyWatch(qApp));
  watching = true;
}

}  // namespace EscapeKey
