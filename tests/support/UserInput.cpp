#include "UserInput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "platform/ui/Window.h"

namespace {

// The graphics view that shows a top-level widget embedded in its scene.
QGraphicsView* stageOf(const QWidget* top) {
  QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
  if (!proxy || !proxy->scene() || proxy->scene()->views().isEmpty()) return nullptr;
  return proxy->scene()->views().constFirst();
}

struct Target {
  QWindow* window = nullptr;
  QPointF local;   // in the window's coordinates
  QPointF global;  // on the screen
};

Target targetOf(const QWidget* view, const QPointF& local) {
  Target t;
  t.local = UserInput::windowPoint(view, local);
  t.window = UserInput::windowOf(view);
  if (t.window) t.global = t.window->mapToGlobal(t.local);
  return t;
}

// The input's clock (ms), as the X server stamps its events, keys and the
// pointer alike: it runs with the time and moves on with every event, and a
// person's pause moves it on at once (pauses: the time they added).
ulong pauses = 0;
ulong inputClock() {
  static ulong last = 0;
  last = qMax(last + 1, pauses + ulong(QWindowSystemInterfacePrivate::eventTime.elapsed()));
  return last;
}

void mouse(QWidget* view, const QPointF& local, Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type) {
  const Target t = targetOf(view, local);
  if (!t.window) return;
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
      t.window, inputClock(), t.local, t.global, state, button, type, QGuiApplication::keyboardModifiers());
  QCoreApplication::processEvents();
}

// The text a key types, as the platform sends it with the key.
QString keyText(Qt::Key k, Qt::KeyboardModifiers modifiers) {
  if (k == Qt::Key_Return || k == Qt::Key_Enter) return QStringLiteral("\r");
  if (k == Qt::Key_Escape) return QString(QChar(0x1b));
  if (k == Qt::Key_Backspace) return QString(QChar(0x08));
  if (k == Qt::Key_Tab) return QStringLiteral("\t");
  if (k < Qt::Key_Space || k > Qt::Key_AsciiTilde || (modifiers & (Qt::ControlModifier | Qt::AltModifier))) return {};
  const QChar c(k);
  return QString(modifiers & Qt::ShiftModifier ? c : c.toLower());
}

}  // namespace

namespace UserInput {

QPointF windowPoint(const QWidget* view, const QPointF& local) {
  // Up through the stages: a widget on a stage lies in a top-level widget
  // embedded in a graphics scene, which a graphics view shows scaled.
  const QWidget* w = view;
  QPointF p = local;
  for (;;) {
    const QWidget* top = w->window();
    p = w->mapTo(top, p);
    QGraphicsView* stage = stageOf(top);
    if (!stage) return p;
    const QPointF scenePoint = top->graphicsProxyWidget()->mapToScene(p);
    p = stage->viewportTransform().map(scenePoint);
    w = stage->viewport();
  }
}

QWindow* windowOf(const QWidget* view) {
  const QWidget* w = view;
  while (QGraphicsView* stage = stageOf(w->window())) w = stage;
  return w->window()->windowHandle();
}

void wheelAt(QWidget* over, const QPointF& local, const QPoint& angle, const QPoint& pixels,
             Qt::KeyboardModifiers modifiers, Qt::ScrollPhase phase) {
  const Target t = targetOf(over, local);
  if (!t.window) return;
  QWindowSystemInterface::handleWheelEvent(t.window, t.local, t.global, pixels, angle, modifiers, phase);
  QWindowSystemInterface::flushWindowSystemEvents();
  QCoreApplication::processEvents();
}

void wheel(QWidget* over, const QPoint& angle, const QPoint& pixels, Qt::KeyboardModifiers modifiers,
           Qt::ScrollPhase phase) {
  wheelAt(over, QRectF(over->rect()).center(), angle, pixels, modifiers, phase);
}

void wheelNotches(QWidget* over, int notches, Qt::KeyboardModifiers modifiers) {
  const int step = notches < 0 ? -1 : 1;
  for (int i = 0; i != notches; i += step) wheel(over, QPoint(0, -120 * step), QPoint(), modifiers);
}

void swipe(QWidget* over, const QPoint& pixels, int moves) {
  wheel(over, QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollBegin);
  for (int i = 0; i < moves; ++i) wheel(over, pixels * 6 / 5, pixels, Qt::NoModifier, Qt::ScrollUpdate);
  wheel(over, QPoint(), QPoint(), Qt::NoModifier, Qt::ScrollEnd);
}

void press(QWidget* view, const QPointF& local, Qt::MouseButton button) {
  // A pointer comes to the place before it presses there, as a mouse does:
  // the window has sent its enter and hover events by the press. A press out
  // of nowhere sends them while the kinetic scroller of a list holds the press
  // back, and the press it replays then lands at a stale place.
  mouse(view, local, QGuiApplication::mouseButtons(), Qt::NoButton, QEvent::MouseMove);
  mouse(view, local, QGuiApplication::mouseButtons() | button, button, QEvent::MouseButtonPress);
}

void release(QWidget* view, const QPointF& local, Qt::MouseButton button) {
  mouse(view, local, QGuiApplication::mouseButtons() & ~Qt::MouseButtons(button), button,
        QEvent::MouseButtonRelease);
}

void clickAt(QWidget* view, const QPointF& local, Qt::MouseButton button) {
  press(view, local, button);
  release(view, local, button);
}

void click(QWidget* view, Qt::MouseButton button) { clickAt(view, QRectF(view->rect()).center(), button); }

void pause(int ms) { pauses += ulong(qMax(0, ms)); }

void focusElsewhere() {
  QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
}

void key(QWidget* anyView, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  QWindow* w = windowOf(anyView);
  if (!w) return;
  // Two presses of a person never share the moment of a release, which is
  // how the X server marks a held key's repeats.
  using Sys = QWindowSystemInterface;
  const QString text = keyText(k, modifiers);
  Sys::handleKeyEvent<Sys::SynchronousDelivery>(w, inputClock(), QEvent::KeyPress, k, modifiers, text);
  Sys::handleKeyEvent<Sys::SynchronousDelivery>(w, inputClock(), QEvent::KeyRelease, k, modifiers, text);
  QCoreApplication::processEvents();
}

void holdKey(QWidget* anyView, Qt::Key k, int repeats, bool pairs) {
  QWindow* w = windowOf(anyView);
  if (!w) return;
  using Sys = QWindowSystemInterface;
  const QString text = keyText(k, Qt::NoModifier);
  auto send = [&](ulong at, QEvent::Type type) {
    Sys::handleKeyEvent<Sys::SynchronousDelivery>(w, at, type, k, Qt::NoModifier, text);
  };
  send(inputClock(), QEvent::KeyPress);
  QTest::qWait(500);  // the keyboard's delay before it repeats
  for (int i = 0; i < repeats; ++i) {
    const ulong at = inputClock();
    if (pairs) send(at, QEvent::KeyRelease);
    send(at, QEvent::KeyPress);
    QTest::qWait(35);
  }
  send(inputClock(), QEvent::KeyRelease);
  QCoreApplication::processEvents();
}

}  // namespace UserInput

void StagedWindowTest::SetUp() {
  // As the app's start does it; the offscreen screen is smaller than the
  // layout, so the window scales it on its stage.
  Window::setStartScale(0.75);
  window = new Window();
  Window::setStartScale(0);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_LT(window->layoutScale(), 1.0);
}

void StagedWindowTest::TearDown() { delete window; }
