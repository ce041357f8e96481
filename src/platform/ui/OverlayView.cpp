#include "platform/ui/OverlayView.h"

#include <QMouseEvent>

#include "platform/ui/Animator.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Window.h"

namespace {
int g_shown = 0;

// What a touch outside the box does to an overlay that closes on one.
void closeAsOutsideTouch(OverlayView* overlay) {
  if (overlay->onOutsideTouch) overlay->onOutsideTouch();
  overlay->dismissOverlay(true);
}
}  // namespace

OverlayView::OverlayView(QWidget* parent) : View(parent) {
  setBackgroundColor(QColor(0, 0, 0, 0));
  setAttribute(Qt::WA_DeleteOnClose);
}

int OverlayView::shownCount() { return g_shown; }

void OverlayView::showOver(QWidget* host, bool animated) {
  if (!host) host = Window::current() ? Window::current()->rootView() : nullptr;
  if (host) {
    setParent(host);
    setGeometry(host->rect());
  } else {
    setParent(nullptr);
    setWindowFlags(Qt::FramelessWindowHint);
    resize(Window::kWidth, Window::kHeight);
  }
  if (!shown_) {
    shown_ = true;
    ++g_shown;
  }
  layoutBox();
  raise();
  // Escape on top of everything closes the overlay as a touch outside its
  // box does (alerts and custom alerts say otherwise when they show).
  EscapeKey::setAction(this, [this] {
    if (closesOutside_ && shown_) closeAsOutsideTouch(this);
  });
  if (animated) Animator::fadeIn(this, 0.2);
  else show();
}

void OverlayView::dismissOverlay(bool animated) {
  if (!shown_) return;
  shown_ = false;
  --g_shown;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (animated) {
    QPointer<OverlayView> self(this);
    Animator::fadeOut(this, 0.2, [self](bool) {
      if (self) self->deleteLater();
    });
  } else {
    hide();
    deleteLater();
  }
}

void OverlayView::mousePressEvent(QMouseEvent* e) {
  e->accept();
  if (!closesOutside_ || !shown_) return;
  if (box_ && box_->geometry().contains(e->position().toPoint())) return;
  closeAsOutsideTouch(this);
}
