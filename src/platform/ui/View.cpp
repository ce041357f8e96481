/*
 * Draws a widget's background, border and fade, and gives any widget the same frame, tag, stacking
 * and alpha handling. Setters store a value and call update(); the next paintEvent() reads it
 * through paintBackground(), which takes its opacity from paintAlpha() and its rounded shape from
 * outline(). Alpha is applied in one of two places, the view's own drawing or a FadeEffect, and
 * updateOpacityEffect() picks again when alpha changes or child widgets come and go. The current
 * press is one pointer shared by the whole program.
 */
#include "platform/ui/View.h"

#include <QChildEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariant>

#include "platform/ui/FadeEffect.h"

namespace {
// Turns null by itself when the widget is deleted, so touchedView() cannot return a dangling
// pointer.
QPointer<QWidget> g_touched;
constexpr const char* kTag = "uiTag";
constexpr const char* kAlpha = "uiAlpha";
}  // namespace

// A view made inside another is shown with it, as subviews are on the tablet
// (a Qt child made after its parent is on screen would stay hidden).
View::View(QWidget* parent) : QWidget(parent) {
  if (parent) setVisible(true);
}

// A resize event delivered while this constructor runs reaches View's own empty layoutSubviews(),
// as a subclass's override is not in place yet.
View::View(const QRectF& frame, QWidget* parent) : QWidget(parent) {
  setFrameOf(this, frame);
  if (parent) setVisible(true);
}

void View::setFrameOf(QWidget* w, const QRectF& f) {
  if (!w) return;
  // Position and size are rounded separately: x 10.4 with width 20.4 gives 10 and 20, so the right
  // edge lies at 30, though 30.8 would round to 31. Negative sizes become 0.
  w->setGeometry(QRect(qRound(f.x()), qRound(f.y()), qMax(0, qRound(f.width())), qMax(0, qRound(f.height()))));
}

void View::setTagOf(QWidget* w, int tag) {
  if (w) w->setProperty(kTag, tag);
}

// An untagged widget reads as 0, so a search for tag 0 stops at the first untagged one.
int View::tagOf(const QWidget* w) { return w ? w->property(kTag).toInt() : 0; }

QWidget* View::viewWithTag(QWidget* root, int tag) {
  if (!root) return nullptr;
  if (tagOf(root) == tag) return root;
  for (QObject* o : root->children()) {
    if (auto* w = qobject_cast<QWidget*>(o)) {
      if (QWidget* found = viewWithTag(w, tag)) return found;
    }
  }
  return nullptr;
}

void View::addSubviewTo(QWidget* parent, QWidget* child) {
  if (!parent || !child) return;
  // isHidden() is also true for a widget never shown; the attribute tells that apart from a
  // deliberate hide(). Read before setParent(), which itself hides the widget.
  const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
  if (child->parentWidget() != parent) child->setParent(parent);
  child->raise();
  if (!hidden) child->show();
}

void View::removeFromSuperview(QWidget* w) {
  if (!w || !w->parentWidget()) return;
  const bool hidden = w->isHidden();
  w->setParent(nullptr);
  // Keeps the hiding explicit, so that addSubviewTo() does not show the widget when it is added
  // again.
  if (hidden) w->hide();
}

void View::setAlphaOf(QWidget* w, qreal a) {
  if (!w) return;
  a = qBound<qreal>(0, a, 1);
  if (auto* v = qobject_cast<View*>(w)) {
    v->setAlpha(a);
    return;
  }
  w->setProperty(kAlpha, a);
  if (a >= 1.0) {
    // Qt deletes the installed effect here; the property still answers alphaOf().
    w->setGraphicsEffect(nullptr);
  } else {
    auto* eff = qobject_cast<FadeEffect*>(w->graphicsEffect());
    if (!eff) {
      eff = new FadeEffect(w);
      w->setGraphicsEffect(eff);
    }
    eff->setOpacity(a);
  }
}

qreal View::alphaOf(const QWidget* w) {
  if (auto* v = qobject_cast<const View*>(w)) return v->alpha();
  const QVariant a = w ? w->property(kAlpha) : QVariant();
  return a.isValid() ? a.toReal() : 1.0;
}

void View::setBackgroundColor(const QColor& c) {
  if (background_ == c) return;
  background_ = c;
  update();
}

void View::setCornerRadius(qreal r) {
  cornerRadius_ = r;
  update();
}

void View::setRoundedCorners(int corners) {
  corners_ = corners;
  update();
}

QPainterPath View::outline(const QRectF& r) const {
  QPainterPath path;
  // At most half the shorter side: radius 20 on a 100 by 30 view becomes 15, giving round ends.
  const qreal rad = qMin(cornerRadius_, qMin(r.width(), r.height()) / 2);
  if (rad <= 0) {
    path.addRect(r);
    return path;
  }
  auto corner = [&](int c) { return (corners_ & c) ? rad : 0.0; };
  const qreal tl = corner(TopLeftCorner), tr = corner(TopRightCorner);
  const qreal bl = corner(BottomLeftCorner), br = corner(BottomRightCorner);
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // Qt counts angles anticlockwise from the right, so each -90 sweep follows the clockwise path,
  // here from the top to the right side.
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

void View::setBorder(qreal width, const QColor& color) {
  borderWidth_ = width;
  borderColor_ = color;
  update();
}

void View::setAlpha(qreal a) {
  a = qBound<qreal>(0, a, 1);
  if (qFuzzyCompare(alpha_, a)) return;
  alpha_ = a;
  updateOpacityEffect();
  // The effect asks for its own repaint, which keeps its picture; a repaint
  // of the view itself would make it paint the whole subtree again.
  if (!graphicsEffect()) update();
}

void View::updateOpacityEffect() {
  // A view with subviews fades as a whole through an effect that blends one
  // picture of it; a leaf view multiplies its alpha into its own drawing.
  bool hasChildWidgets = false;
  for (QObject* o : children())
    if (o->isWidgetType()) {
      hasChildWidgets = true;
      break;
    }
  if (alpha_ < 1.0 && hasChildWidgets) {
    auto* eff = qobject_cast<FadeEffect*>(graphicsEffect());
    if (!eff) {
      eff = new FadeEffect(this);
      setGraphicsEffect(eff);
    }
    eff->setOpacity(alpha_);
  } else if (graphicsEffect()) {
    setGraphicsEffect(nullptr);
  }
}

// Without this an alpha of 0.5 would be applied twice under an effect and show as 0.25.
qreal View::paintAlpha() const { return graphicsEffect() ? 1.0 : alpha_; }

void View::childEvent(QChildEvent* e) {
  QWidget::childEvent(e);
  // The first child widget gained or the last one lost changes which way the view fades.
  if (alpha_ < 1.0 && (e->added() || e->removed()) && e->child()->isWidgetType()) updateOpacityEffect();
}

void View::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  layoutSubviews();
}

void View::paintBackground(QPainter& p) const {
  const qreal a = paintAlpha();
  if (a <= 0) return;
  const bool fill = background_.alpha() > 0;
  const bool border = borderWidth_ > 0 && borderColor_.alpha() > 0;
  if (!fill && !border) return;
  p.save();
  p.setOpacity(a);
  if (cornerRadius_ > 0) {
    p.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so a border of 4 is drawn 2 inside the edge and is not
    // clipped.
    const qreal inset = border ? borderWidth_ / 2 : 0;
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(border ? QPen(borderColor_, borderWidth_) : Qt::NoPen);
    p.setBrush(fill ? QBrush(background_) : Qt::NoBrush);
    p.drawPath(outline(r));
  } else {
    if (fill) p.fillRect(rect(), background_);
    if (border) {
      p.setPen(QPen(borderColor_, borderWidth_));
      p.setBrush(Qt::NoBrush);
      const qreal inset = borderWidth_ / 2;
      p.drawRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
    }
  }
  // The opacity ends here; a subclass's later drawing fades only if it applies paintAlpha()
  // itself.
  p.restore();
}

void View::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintBackground(p);
}

void View::noteTouchBegan(QWidget* w) { g_touched = w; }

void View::noteTouchEnded(QWidget* w) {
  // A late end from an earlier widget leaves a newer press in place.
  if (g_touched == w) g_touched = nullptr;
}

QWidget* View::touchedView() { return g_touched; }
