/*
 * Runs a press-and-hold check on one counter, rate, which a 10 ms timer moves up while the press
 * lasts and down after release. GateView forwards its mouse events to touchesBegan and
 * touchesEnded, which set the direction; a press on the circle also starts the timer. On each tick
 * roundAnimation draws the ring from rate, steps it and lets check decide. Reaching 41 ends in
 * leave(true), a press beside the box in leave(false), and whichever comes first sets a flag that
 * turns away later presses and ticks.
 */
#include "account/SureParentsViewController.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/EscapeKey.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

namespace {
const QRectF kBox(337, 209, 350, 350);
// Relative to the box's own corner, while kBox is in the gate view's coordinates.
const QPointF kCircleCentre(175, 175);

// The gate's own view: every press and release in it, including those on
// the box, circle and label (which let them through), go to the gate.
class GateView : public View {
 public:
  GateView(SureParentsViewController* gate) : View(QRectF(0, 0, 1024, 768)), gate_(gate) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (gate_) gate_->touchesBegan(e->position());
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (gate_) gate_->touchesEnded();
  }

 private:
  QPointer<SureParentsViewController> gate_;
};
}  // namespace

DrawRoundView::DrawRoundView(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  setBackgroundColor(UIColor::clear());
}

void DrawRoundView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(UIColor::rgbF(0.27, 0.82, 0.84));
  p.drawEllipse(QRectF(rect()));
}

SureParentsViewController::SureParentsViewController(std::function<void()> callback, QObject* parent)
    : ViewController(parent), callback(std::move(callback)) {}

SureParentsViewController::~SureParentsViewController() { stopTimer(); }

void SureParentsViewController::loadView() {
  auto* v = new GateView(this);
  v->setBackgroundColor(UIColor::grey(0, 0.5));
  // Escape closes the gate as a touch beside its box does (the action does not run).
  QPointer<SureParentsViewController> self(this);
  // The point (-1, -1) lies outside both circle and box, so touchesBegan goes on to leave(false).
  EscapeKey::setAction(v, [self] {
    if (self) self->touchesBegan(QPointF(-1, -1));
  });
  setView(v);
}

void SureParentsViewController::viewDidLoad() {
  auto* root = static_cast<View*>(view());
  showView = new View(kBox, root);
  showView->setObjectName(QStringLiteral("showView"));
  showView->setBackgroundColor(UIColor::white());
  showView->setCornerRadius(10);
  showView->setUserInteractionEnabled(false);
  touchView = new DrawRoundView(QRectF(kCircleCentre.x() - 50, kCircleCentre.y() - 50, 100, 100), showView);
  touchView->setObjectName(QStringLiteral("touchView"));
  touchView->setTag(300);
  auto* label = new Label(QRectF(0, 0, 350, 60), showView);
  label->setObjectName(QStringLiteral("gateLabel"));
  label->setText(QStringLiteral("家长验证，长按圆圈解锁"));
  label->setFont(UIFont::systemFont(17));
  label->setTextColor(UIColor::gray());
  label->setTextAlignment(Qt::AlignHCenter);
  label->setBackgroundColor(UIColor::clear());
  rate = 0;
  isBiger = true;
}

void SureParentsViewController::touchesBegan(const QPointF& position) {
  if (passed_ || closed_ || !touchView) return;
  // Where the touch lies relative to the ring's current frame.
  const QPointF inCircle = position - kBox.topLeft() - QPointF(touchView->geometry().topLeft());
  // A square test, not a round one: at rest it takes x from 462 to 562 and y from 334 to 434 in
  // the gate's view, bounds excluded. A hit while the ring shrinks finds the timer running and
  // only turns growth on again.
  if (inCircle.x() > 0 && inCircle.x() < 100 && inCircle.y() > 0 && inCircle.y() < 100) {
    isBiger = true;
    if (!timer) {
      timer = new QTimer(this);
      timer->setInterval(kTickMs);
      connect(timer, &QTimer::timeout, this, &SureParentsViewController::roundAnimation);
      timer->start();
    }
  }
  if (position.x() > kBox.left() && position.x() < kBox.right() && position.y() > kBox.top() &&
      position.y() < kBox.bottom())
    return;
  stopTimer();
  leave(false);
}

void SureParentsViewController::touchesEnded() {
  if (rate <= 40) isBiger = false;
}

// Draws before stepping: rate 0 gives side 100, rate 25 gives 350, the box's width, and the 41st
// tick of an unbroken hold draws 500, moves rate to 41 and passes after about 0.41 s.
void SureParentsViewController::roundAnimation() {
  if (!touchView || passed_ || closed_) return;
  const qreal side = rate * 10 + 100;
  touchView->setFrame(QRectF(kCircleCentre.x() - side / 2, kCircleCentre.y() - side / 2, side, side));
  if (isBiger) ++rate;
  else if (rate != 0) --rate;
  check();
}

// Rate 0 after a step means the ring has shrunk back, or was released before its first tick, so
// the timer rests until the next press.
void SureParentsViewController::check() {
  if (rate >= 1 && rate <= 40) return;
  stopTimer();
  if (rate > 40) leave(true);
}

// Also reached from inside the timer's own timeout, hence deleteLater instead of delete. The null
// pointer lets the next press on the circle make a new timer.
void SureParentsViewController::stopTimer() {
  if (!timer) return;
  timer->stop();
  timer->deleteLater();
  timer = nullptr;
}

void SureParentsViewController::leave(bool runCallback) {
  if (passed_ || closed_) return;
  (runCallback ? passed_ : closed_) = true;
  if (auto* v = qobject_cast<View*>(view())) v->setBackgroundColor(UIColor::clear());
  // The action runs once the gate has gone; the gate may be deleted by then.
  std::function<void()> action = runCallback ? callback : std::function<void()>();
  dismissViewControllerAnimated(true, [action] {
    if (action) action();
  });
}
