/*
 * Shows short messages as dark pills built by one helper. A toast replaces earlier pills in its
 * view, while alerts wait in a queue and appear one at a time. When a fade ends, its callback
 * deletes the pill and, for alerts, starts the next.
 */
#include "platform/ui/Toast.h"

#include <QPointer>
#include <QQueue>
#include <QStringList>

#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/Window.h"

namespace {
Label* makePill(QWidget* host, const QString& text, int fontSize, int padX, int padY, int maxW) {
  auto* l = new Label(host);
  l->setObjectName("Toast");
  l->setText(text);
  l->setFont(UIFont::systemFont(fontSize));
  l->setTextColor(Qt::white);
  l->setTextAlignment(Qt::AlignHCenter);
  l->setNumberOfLines(0);
  l->setBackgroundColor(QColor(38, 50, 56, 215));
  const QSize s = l->sizeThatFits(QSize(maxW, 0));
  // Padding comes on top of the capped text width: a toast in a view 400 wide gets maxW 340, so
  // its pill is at most 384 wide.
  l->resize(qMin(s.width(), maxW) + 2 * padX, s.height() + 2 * padY);
  l->setCornerRadius(qMin(l->height() / 2.0, 18.0));
  return l;
}
}  // namespace

void Toast::showToast(const QString& text, QWidget* view, bool animated, double seconds) {
  if (!view) view = Window::current() ? Window::current()->rootView() : nullptr;
  if (!view || text.isEmpty()) return;
  // Deletion is deferred, so the child list does not change during the loop.
  for (QObject* o : view->children())
    if (o->objectName() == "Toast") static_cast<QWidget*>(o)->deleteLater();
  Label* l = makePill(view, text, 16, 22, 10, qMin(480, view->width() - 60));
  l->move((view->width() - l->width()) / 2, view->height() - l->height() - qMax(40, view->height() / 8));
  if (animated) Animator::fadeIn(l, 0.25);
  else l->show();
  l->raise();
  // A later toast may delete this pill before its fade ends; the guarded pointer then reads null.
  QPointer<Label> guard(l);
  Animator::animateWithDelay(animated ? 0.3 : 0.0, qMax(0.1, seconds), [&] { Animator::setAlpha(l, 0); },
                             [guard](bool) {
                               if (guard) guard->deleteLater();
                             });
}

QString Toast::currentText(QWidget* view) {
  if (!view) return QString();
  for (QObject* o : view->children())
    if (o->objectName() == "Toast")
      if (auto* l = qobject_cast<Label*>(o)) return l->text();
  return QString();
}

namespace {
QStringList g_queue;
bool g_showing = false;

void showNext() {
  if (g_showing || g_queue.isEmpty()) return;
  QWidget* host = Window::current() ? Window::current()->rootView() : nullptr;
  if (!host) {
    // With no root view to draw on, waiting messages are dropped, not kept for later.
    g_queue.clear();
    return;
  }
  g_showing = true;
  Label* l = makePill(host, g_queue.first(), 18, 28, 18, 360);
  l->setCornerRadius(14);
  l->move((host->width() - l->width()) / 2, (host->height() - l->height()) / 2);
  Animator::fadeIn(l, 0.2);
  l->raise();
  QPointer<Label> guard(l);
  Animator::animateWithDelay(0.3, 1.5, [&] { Animator::setAlpha(l, 0); }, [guard](bool) {
    if (guard) guard->deleteLater();
    // The message heads the queue until its fade ends, and the flag must drop before showNext
    // runs, or that call would return at once.
    if (!g_queue.isEmpty()) g_queue.removeFirst();
    g_showing = false;
    showNext();
  });
}
}  // namespace

void AlertCenter::postAlertWithMessage(const QString& text) {
  if (text.isEmpty()) return;
  g_queue << text;
  showNext();
}

QStringList AlertCenter::pendingMessages() { return g_queue; }
