/*
 * Implements a push button that keeps pictures, titles and colours in hashes keyed by state bits.
 * Mouse events drive tracking_ and highlighted_, and a touch ends in sendActionsForEvent, which
 * emits the signals and runs the registered targets. Painting asks state for the current bits,
 * lets pick choose an entry from each hash, and lays out picture and title as one block. Named
 * pictures are drawn only when needed and kept in a cache for the image and one for the
 * background.
 */
#include "platform/ui/Button.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/ImageLoader.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/Window.h"

namespace {
// A finger may wander this far outside and still count as inside.
constexpr int kTouchSlop = 40;
}

Button::Button(QWidget* parent) : View(parent), font_(UIFont::systemFont(15)) {
  // Gives pick a normal colour to fall back to, so a title without colours of its own is white.
  colors_.insert(Normal, QColor(255, 255, 255));
  setFocusPolicy(Qt::NoFocus);
}

Button::Button(const QRectF& frame, QWidget* parent) : Button(parent) { setFrame(frame); }

// For an enabled button that is pressed and selected, the state is 1 + 4 = 5: the keys 5, 1, 4 and
// 0 are tried in turn. With no normal entry either, the result is a default-constructed value.
template <typename T>
T Button::pick(const QHash<int, T>& map, int st) const {
  // The tablet's fall-back order: exact state, then the single flags, then normal.
  auto it = map.find(st);
  if (it != map.end()) return *it;
  if (!enabled_) {
    it = map.find(Disabled);
    if (it != map.end()) return *it;
  }
  if (st & Highlighted) {
    it = map.find(Highlighted);
    if (it != map.end()) return *it;
  }
  if (st & Selected) {
    it = map.find(Selected);
    if (it != map.end()) return *it;
  }
  return map.value(Normal);
}

int Button::state() const {
  int s = Normal;
  if (highlighted_) s |= Highlighted;
  if (selected_) s |= Selected;
  if (!enabled_) s |= Disabled;
  return s;
}

void Button::put(QHash<int, Picture>& map, int st, Picture picture) {
  // A null picture is removed instead of stored, so that pick falls back to another state and
  // contains on the map means there is a picture to show.
  if (picture.isNull()) map.remove(st);
  else map.insert(st, std::move(picture));
}

QPixmap Button::pixmapOf(const Picture& picture) {
  if (!picture.pixmap.isNull() || picture.name.isEmpty()) return picture.pixmap;
  return UIImage::named(picture.name);
}

QSizeF Button::naturalSizeOf(const Picture& picture) {
  if (picture.isNull()) return QSizeF();
  // In points, not pixels: a pixmap 80 pixels wide with a pixel ratio of 2 counts as 40.
  if (!picture.pixmap.isNull()) return picture.pixmap.deviceIndependentSize();
  return QSizeF(UIImage::naturalSize(picture.name));
}

void Button::setImage(const QPixmap& image, int st) {
  put(images_, st, Picture{image, QString()});
  update();
}
void Button::setImageNamed(const QString& name, int st) {
  put(images_, st, Picture{QPixmap(), name});
  update();
}
QString Button::imageNameForState(int st) const { return pick(images_, st).name; }
QPixmap Button::imageForState(int st) const { return pixmapOf(pick(images_, st)); }
void Button::setBackgroundImage(const QPixmap& image, int st) {
  put(backgrounds_, st, Picture{image, QString()});
  update();
}
void Button::setBackgroundImageNamed(const QString& name, int st) {
  put(backgrounds_, st, Picture{QPixmap(), name});
  update();
}
// The result is set for the normal state only. A failed or empty load leaves the present picture
// in place.
void Button::loadImage(const QString& url, Qt::AspectRatioMode mode, bool asBackground,
                       const std::function<QPixmap(const QPixmap&)>& adjust) {
  // The answer can come after the button is gone, so the callback checks this pointer first.
  QPointer<Button> self(this);
  ImageLoader::shared()->load(
      url, this,
      [self, asBackground, adjust](const QPixmap& image, const QString& error) {
        if (!self || !error.isEmpty() || image.isNull()) return;
        const QPixmap shown = adjust ? adjust(image) : image;
        if (asBackground)
          self->setBackgroundImage(shown);
        else
          self->setImage(shown);
      },
      ImageFit::of(this, mode));
}
void Button::loadImageSizedToButton(const QString& url, Qt::AspectRatioMode mode) {
  QPointer<Button> self(this);
  loadImage(url, mode, false, [self, mode](const QPixmap& image) {
    if (!self) return image;
    // At the pixels of the button's frame on the screen, drawn at its size:
    // scaled to the frame's pixels without them, the picture would show at
    // the frame's size divided by the screen's pixel ratio.
    const ImageFit fit = ImageFit::of(self, mode);
    if (fit.isNull()) return image;
    QPixmap sized = image.scaled(fit.pixels(), mode, Qt::SmoothTransformation);
    // With the ratio set, 200 pixels at a pixel ratio of 2 take up 100 points.
    sized.setDevicePixelRatio(fit.pixelRatio);
    return sized;
  });
}

QPixmap Button::backgroundImageForState(int st) const { return pixmapOf(pick(backgrounds_, st)); }

// Each cache holds a single drawing, replaced when name, size or scale changes. A picture given as
// a pixmap bypasses it and is returned as it is.
QPixmap Button::paintedAt(const Picture& picture, const QSizeF& size, const QPainter& painter, Drawn& kept) const {
  if (picture.name.isEmpty()) return picture.pixmap;
  // Rounded to whole points and at least 1 by 1, so a collapsed button does not ask for an empty
  // picture.
  const QSize points(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
  const qreal deviceScale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const qreal scale = qMax(Window::pixelScaleOf(this), deviceScale);
  // A picture named "a" at 40 by 30 points and scale 2 has the key "a@40x30*2".
  const QString key = QStringLiteral("%1@%2x%3*%4").arg(picture.name).arg(points.width()).arg(points.height()).arg(scale);
  if (kept.key != key) {
    kept.pixmap = UIImage::named(picture.name, points, scale);
    kept.key = key;
  }
  return kept.pixmap;
}

void Button::setTitle(const QString& t, int st) {
  // Unlike a null picture, an empty title is stored: set for one state, it hides the title there
  // instead of falling back.
  titles_.insert(st, t);
  update();
}
QString Button::titleForState(int st) const { return pick(titles_, st); }
void Button::setTitleColor(const QColor& c, int st) {
  colors_.insert(st, c);
  update();
}
QColor Button::titleColorForState(int st) const { return pick(colors_, st); }
void Button::setTitleFont(const QFont& f) {
  font_ = f;
  update();
}
void Button::setSelected(bool on) {
  if (selected_ == on) return;
  selected_ = on;
  update();
}
void Button::setEnabled(bool on) {
  enabled_ = on;
  // A touch under way still ends, but as TouchCancel, since the release checks enabled_.
  if (!on) setHighlightedInternal(false);
  update();
}
void Button::setAdjustsImageWhenHighlighted(bool on) {
  dimsWhenHighlighted_ = on;
  update();
}
void Button::setContentEdgeInsets(const QMargins& m) {
  contentInsets_ = m;
  update();
}
void Button::setImageEdgeInsets(const QMargins& m) {
  imageInsets_ = m;
  update();
}
void Button::setTitleEdgeInsets(const QMargins& m) {
  titleInsets_ = m;
  update();
}
void Button::setContentHorizontalAlignment(Qt::Alignment a) {
  hAlign_ = a & Qt::AlignHorizontal_Mask;
  update();
}

void Button::addTarget(QObject* context, Action action, Event event) {
  // The flag tells an action registered without a context, which stays callable, from one whose
  // context has been destroyed, which is skipped; the pointer is null in both cases.
  targets_.append(Target{context, context != nullptr, std::move(action), event});
}

void Button::removeAllTargets() { targets_.clear(); }

void Button::sendActionsForEvent(Event event) {
  QPointer<Button> self(this);
  if (event == Event::TouchUpInside) emit touchUpInside(this);
  if (event == Event::TouchDown) emit touchDown(this);
  // Actions may add or remove targets while the loop runs. The copy keeps the walk steady, so a
  // target removed by an earlier action still runs this time.
  const QList<Target> copy = targets_;
  for (const Target& t : copy) {
    // An action may delete the button, which ends the round.
    if (!self) return;
    if (t.event != event || !t.action) continue;
    if (t.hasContext && !t.context) continue;
    t.action(this);
  }
}

void Button::setHighlightedInternal(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  update();
}

void Button::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !enabled_) {
    // Left to the parent widget; tracking_ stays false, so the moves and the release are ignored
    // too.
    e->ignore();
    return;
  }
  tracking_ = true;
  View::noteTouchBegan(this);
  setHighlightedInternal(true);
  // Sent last, after the button's own state is up to date, because an action may change or delete
  // the button.
  sendActionsForEvent(Event::TouchDown);
}

void Button::mouseMoveEvent(QMouseEvent* e) {
  if (!tracking_) return;
  // The highlight goes and comes back as the finger leaves and returns. For a button 100 wide, x
  // from -40 to 139 counts as inside.
  setHighlightedInternal(rect().adjusted(-kTouchSlop, -kTouchSlop, kTouchSlop, kTouchSlop).contains(e->position().toPoint()));
}

void Button::mouseReleaseEvent(QMouseEvent* e) {
  if (!tracking_ || e->button() != Qt::LeftButton) return;
  // Cleared before the actions run, so a touchesCancelled that one of them causes finds no touch
  // to end.
  tracking_ = false;
  View::noteTouchEnded(this);
  setHighlightedInternal(false);
  const bool inside =
      rect().adjusted(-kTouchSlop, -kTouchSlop, kTouchSlop, kTouchSlop).contains(e->position().toPoint());
  sendActionsForEvent(inside && enabled_ ? Event::TouchUpInside : Event::TouchCancel);
}

void Button::leaveEvent(QEvent* e) { View::leaveEvent(e); }

// Ends the touch without touchUpInside. With tracking_ cleared, the mouse release that follows
// does nothing.
void Button::touchesCancelled() {
  if (!tracking_) return;
  tracking_ = false;
  View::noteTouchEnded(this);
  setHighlightedInternal(false);
  sendActionsForEvent(Event::TouchCancel);
}

void Button::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintButton(p);
}

void Button::paintButton(QPainter& p) {
  paintBackground(p);
  p.setOpacity(paintAlpha());
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  // Rounded corners clip the pictures, as a clipped layer does.
  if (cornerRadius() > 0) p.setClipPath(outline(QRectF(rect())));
  const int st = state();
  const bool dim = highlighted_ && dimsWhenHighlighted_;
  // A picture meant for the pressed state already shows the press and is not darkened as well.
  const bool hasOwnHighlight = images_.contains(st) || (st & Highlighted && images_.contains(Highlighted));
  auto dimmed = [&](const QPixmap& src) -> QPixmap {
    if (!dim || hasOwnHighlight) return src;
    // The darkened copy is kept until the source pixmap changes, so repaints during a press do not
    // compute it again.
    if (dimKey_ != src.cacheKey()) {
      dimmed_ = UIImage::darkened(src, 0.3);
      dimKey_ = src.cacheKey();
    }
    return dimmed_;
  };
  const Picture bgPicture = pick(backgrounds_, st);
  if (!bgPicture.isNull()) {
    const QPixmap bg = paintedAt(bgPicture, size(), p, drawnBackground_);
    // The source rectangle is in pixels and takes in the whole pixmap, which is stretched over the
    // button whatever its pixel ratio.
    p.drawPixmap(QRectF(rect()), dim ? UIImage::darkened(bg, 0.3) : bg, QRectF(QPointF(0, 0), bg.size()));
  }

  const QRectF content = QRectF(rect()).adjusted(contentInsets_.left(), contentInsets_.top(), -contentInsets_.right(),
                                                 -contentInsets_.bottom());
  const Picture picture = pick(images_, st);
  const QString title = titleForState(st);
  QSizeF imgSize = naturalSizeOf(picture);
  // A picture larger than the button shrinks to fit, keeping its shape.
  if (imgSize.width() > content.width() || imgSize.height() > content.height())
    imgSize = imgSize.scaled(content.size(), Qt::KeepAspectRatio);
  const QFontMetricsF fm(font_);
  // The title gets at most the width the picture leaves. With content 200 wide, a picture of 40
  // and a title of 60, the block is 100 wide and starts 50 from the content's left edge when
  // centred.
  const qreal titleW = title.isEmpty() ? 0 : qMin(fm.horizontalAdvance(title), content.width() - imgSize.width());
  const qreal total = imgSize.width() + titleW;
  qreal x = content.x() + (content.width() - total) / 2;
  if (hAlign_ & Qt::AlignLeft) x = content.x();
  else if (hAlign_ & Qt::AlignRight) x = content.right() - total;
  if (!picture.isNull()) {
    QRectF ir(x, content.y() + (content.height() - imgSize.height()) / 2, imgSize.width(), imgSize.height());
    // Insets move the picture without resizing it: left 10 and right 4 shift it by 6 to the right.
    ir.translate(imageInsets_.left() - imageInsets_.right(), imageInsets_.top() - imageInsets_.bottom());
    const QPixmap drawn = dimmed(paintedAt(picture, imgSize, p, drawnImage_));
    p.drawPixmap(ir, drawn, QRectF(QPointF(0, 0), drawn.size()));
  }
  if (!title.isEmpty()) {
    QRectF tr(x + imgSize.width(), content.y(), titleW, content.height());
    tr.translate(titleInsets_.left() - titleInsets_.right(), titleInsets_.top() - titleInsets_.bottom());
    QColor c = titleColorForState(st);
    // Darkens the title only if no colour was set for the highlighted state.
    if (dim && !colors_.contains(Highlighted)) c = c.darker(130);
    p.setFont(font_);
    p.setPen(c);
    // The extra point keeps a title that just fits from being shortened through rounding.
    p.drawText(tr, Qt::AlignCenter, fm.elidedText(title, Qt::ElideRight, tr.width() + 1));
  }
}
