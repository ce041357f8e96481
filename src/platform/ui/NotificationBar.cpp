/*
 * Slides a 40 px strip of text over the top or bottom edge of a view and takes it away again with
 * no further call. show() builds the bar as a child of the view, parked just outside the edge, and
 * slideIn() animates its geometry and arms a one-shot timer. That timer runs slideOut(), whose
 * finished animation deletes the bar. The text is a child label, while paintEvent() draws the
 * strip and the spinner around it.
 */
#include "platform/ui/NotificationBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
constexpr int kSpinnerSize = 20;
constexpr int kSpokes = 12;
}  // namespace

// The view owns the bar as its parent and the bar also deletes itself, so a caller that keeps the
// pointer should hold it in a QPointer. With the default time it lives about 250 + 2600 + 250 =
// 3100 ms, loading or not.
NotificationBar* NotificationBar::show(QWidget* view, const QString& text, bool loading,
                                       bool atBottom, int visibleMs) {
  if (!view) return nullptr;
  auto* bar = new NotificationBar(view, text, loading, atBottom, visibleMs);
  bar->slideIn();
  return bar;
}

NotificationBar::NotificationBar(QWidget* view, const QString& text, bool loading, bool atBottom,
                                 int visibleMs)
    : QWidget(view), loading_(loading), atBottom_(atBottom), visibleMs_(visibleMs) {
  setObjectName(QStringLiteral("NotificationBar"));
  // Clicks pass through the bar to whatever it covers.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 0, 16, 0);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("notificationText"));
  // Texts come from the server too: never markup, pictures or links.
  label_->setTextFormat(Qt::PlainText);
  label_->setText(text);
  label_->setAlignment(Qt::AlignCenter);
  QFont font = label_->font();
  font.setPixelSize(16);
  label_->setFont(font);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  label_->setPalette(pal);
  layout->addWidget(label_);
  if (loading) {
    spinTimer_ = new QTimer(this);
    spinTimer_->setInterval(80);
    // Twelve steps of 80 ms make one turn in 960 ms.
    connect(spinTimer_, &QTimer::timeout, this, [this] {
      spinStep_ = (spinStep_ + 1) % kSpokes;
      update();
    });
    spinTimer_->start();
  }
  // The bar starts outside the edge so that it does not flash in its final place before the
  // animation begins. The base show() has to be named in full because the static show() hides it.
  setGeometry(hiddenGeometry());
  raise();
  QWidget::show();
}

QString NotificationBar::text() const { return label_->text(); }

QRect NotificationBar::shownGeometry() const {
  const QWidget* view = parentWidget();
  const int w = view->width();
  return atBottom_ ? QRect(0, view->height() - kHeight, w, kHeight) : QRect(0, 0, w, kHeight);
}

// For a view 600 px high, a bottom bar moves between y = 560 (shown) and y = 600 (hidden), a top
// bar between 0 and -40.
QRect NotificationBar::hiddenGeometry() const {
  const QRect shown = shownGeometry();
  return shown.translated(0, atBottom_ ? kHeight : -kHeight);
}

void NotificationBar::slideIn() {
  auto* in = new QPropertyAnimation(this, "geometry", this);
  in->setDuration(kAnimationMs);
  in->setStartValue(hiddenGeometry());
  in->setEndValue(shownGeometry());
  in->setEasingCurve(QEasingCurve::OutCubic);
  in->start(QAbstractAnimation::DeleteWhenStopped);
  // The timer starts together with the slide, so the slide's own time is added to let visibleMs_
  // count from the bar's arrival. With this as context, the call is dropped if the view deletes
  // the bar first.
  QTimer::singleShot(kAnimationMs + visibleMs_, this, [this] { slideOut(); });
}

void NotificationBar::slideOut() {
  auto* out = new QPropertyAnimation(this, "geometry", this);
  out->setDuration(kAnimationMs);
  out->setStartValue(geometry());
  out->setEndValue(hiddenGeometry());
  out->setEasingCurve(QEasingCurve::InCubic);
  // deleteLater waits for the event loop, so the bar does not die inside the signal of an
  // animation that is its own child.
  connect(out, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  out->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotificationBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(40, 40, 40, 220));
  p.setPen(QColor(255, 255, 255, 40));
  // The hairline runs along the side that faces the view's content.
  const int edge = atBottom_ ? 0 : height() - 1;
  p.drawLine(0, edge, width(), edge);
  if (!loading_) return;
  // A ring of spokes just before the text, the leading one brightest.
  const int textWidth = label_->fontMetrics().horizontalAdvance(label_->text());
  // The label fills the layout and centres its text, so the text's left end has to be worked out
  // from the label's middle. The lower limit of 12 keeps the ring, 10 px in radius, inside the bar
  // when the text is long.
  const double textLeft = label_->geometry().center().x() - textWidth / 2.0;
  const QPointF centre(qMax(12.0, textLeft - 10 - kSpinnerSize / 2.0), height() / 2.0);
  for (int i = 0; i < kSpokes; ++i) {
    // Age counts the steps since a spoke was the leading one. At spinStep_ 2, spoke 2 has age 0
    // and full alpha, spoke 1 has age 1 and about 0.93, and spoke 3 has age 11 and about 0.22.
    const int age = (spinStep_ - i + kSpokes) % kSpokes;
    QColor c(Qt::white);
    c.setAlphaF(1.0 - age / double(kSpokes) * 0.85);
    p.save();
    p.translate(centre);
    p.rotate(i * 360.0 / kSpokes);
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -kSpinnerSize / 4.0), QPointF(0, -kSpinnerSize / 2.0));
    p.restore();
  }
}
