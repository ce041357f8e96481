#include "platform/ui/Window.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <cstdlib>
#include <cstring>

#include "platform/ui/EscapeKey.h"
#include "platform/ui/ViewController.h"

namespace {
QPointer<Window> g_current;
// The scale chosen at the app's start; 0 = windows are not scaled.
qreal g_startScale = 0;
const QColor kMargin(40, 52, 60);

// The layout's scale at a window's first size: the start scale, smaller when
// the screen's free area is.
qreal firstLayoutScale() {
  qreal scale = g_startScale;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize free = screen->availableGeometry().size();
    if (!free.isEmpty()) scale = qMin(scale, qMin(qreal(free.width()) / Window::kWidth, qreal(free.height()) / Window::kHeight));
  }
  return scale;
}

// The stage shows the whole layout at once and never scrolls itself: what
// the views of the layout leave of the wheel and of the keys moves nothing.
class Stage : public QGraphicsView {
 public:
  using QGraphicsView::QGraphicsView;
  // The root area the stage shows.
  QPointer<QWidget> area;

 protected:
  void wheelEvent(QWheelEvent* e) override {
    if (e->phase() != Qt::NoScrollPhase && area) {
      deliverGesture(e);
      return;
    }
    const int x = horizontalScrollBar()->value(), y = verticalScrollBar()->value();
    QGraphicsView::wheelEvent(e);
    keep(x, y);
  }
  // A touchpad's gesture in phases (as Wayland sends it) goes to the view
  // under the pointer and up through the views around it, as a wheel's
  // notch does. The scene would hand its moves only to a view that took its
  // begin, which carries no movement, and the layout's views take none.
  void deliverGesture(QWheelEvent* e) {
    e->accept();
    const QPointF at = viewportTransform().inverted().map(e->position());
    QWidget* w = area->childAt(at.toPoint());
    if (!w) w = area;
    QPointF local = w->mapFrom(area, at);
    for (;;) {
      QWheelEvent each(local, e->globalPosition(), e->pixelDelta(), e->angleDelta(), e->buttons(), e->modifiers(),
                       e->phase(), e->inverted(), e->source(), e->pointingDevice());
      each.setTimestamp(e->timestamp());
      // Taken by a view that answers it; a disabled view (false) passes it on.
      if (QCoreApplication::sendEvent(w, &each) && each.isAccepted()) return;
      if (w == area || w->isWindow() || w->testAttribute(Qt::WA_NoMousePropagation)) return;
      local = w->mapToParent(local);
      w = w->parentWidget();
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    const int x = horizontalScrollBar()->value(), y = verticalScrollBar()->value();
    QGraphicsView::keyPressEvent(e);
    keep(x, y);
  }

 private:
  void keep(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
  }
};
}  // namespace

Window::Window(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kMargin);
  setPalette(pal);
  g_current = this;
  EscapeKey::install(this);
  if (g_startScale <= 0) {
    makeRootArea(this);
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    return;
  }
  // Web pages on the stage are composed in memory like every other view: a
  // page composed on the graphics card turns the window into a surface the
  // stage no longer draws into, and the window would keep the picture it had
  // before the first page for good. Read when the first page is made, which
  // may come before the stage.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  const qreal scale = firstLayoutScale();
  const QSize first(qRound(kWidth * scale), qRound(kHeight * scale));
  resize(first);
  setMinimumSize(kWidth / 8, kHeight / 8);
  if (first != QSize(kWidth, kHeight)) {
    makeStage();
    return;
  }
  // At the layout's own size nothing is scaled: the root area is drawn in the
  // window as it is until the first frame is out, and moves onto the stage
  // after it (or as soon as the window takes another size), before any other
  // screen is made.
  makeRootArea(this);
  stageLater_ = true;
  afterFirstFrame([this] { makeStage(); });
}

void Window::makeRootArea(QWidget* parent) {
  root_ = new QWidget(parent);
  root_->setObjectName("rootView");
  root_->setGeometry(0, 0, kWidth, kHeight);
}

void Window::makeStage() {
  if (stage_) return;
  // The root area lives on a stage (a graphics view) that draws it scaled.
  auto* scene = new QGraphicsScene(0, 0, kWidth, kHeight, this);
  stage_ = new Stage(scene, this);
  stage_->setObjectName("stage");
  stage_->setFrameShape(QFrame::NoFrame);
  stage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stage_->setAlignment(Qt::AlignCenter);
  stage_->setBackgroundBrush(kMargin);
  stage_->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  if (root_) {
    // Only a top-level widget goes on a stage: the root area leaves the
    // window (its views see a hide and a show, what they showed stays).
    root_->setParent(nullptr);
  } else {
    makeRootArea(nullptr);
  }
  scene->addWidget(root_);
  static_cast<Stage*>(stage_)->area = root_;
  fitStage();
  if (isVisible()) stage_->show();
}

void Window::fitStage() {
  stage_->setGeometry(rect());
  scale_ = qMax(0.05, qMin(qreal(width()) / kWidth, qreal(height()) / kHeight));
  stage_->setTransform(QTransform::fromScale(scale_, scale_));
  stage_->centerOn(kWidth / 2.0, kHeight / 2.0);
}

Window::~Window() = default;

Window* Window::current() { return g_current; }

void Window::setRootViewController(ViewController* vc) {
  if (rootVC_ == vc) return;
  if (rootVC_ && rootVC_->isViewLoaded()) {
    rootVC_->beginAppearanceTransition(false, false);
    rootVC_->view()->hide();
    rootVC_->endAppearanceTransition();
    rootVC_->view()->setParent(nullptr);
  }
  rootVC_ = vc;
  if (!vc) return;
  QWidget* v = vc->view();
  v->setParent(root_);
  v->setGeometry(root_->rect());
  v->lower();
  if (isVisible()) {
    vc->beginAppearanceTransition(true, false);
    v->show();
    vc->endAppearanceTransition();
  } else {
    v->show();
  }
}

void Window::prepareToShow(ViewController* vc) {
  if (!vc || vc == rootVC_) return;
  QWidget* v = vc->view();
  if (v->isVisible()) return;
  if (v->size() != root_->size()) v->resize(root_->size());
  // At the pixels it is drawn at in the root area, so that what is drawn now
  // is what the frame uses: while it paints, its views count as the area's.
  const qreal scale = pixelScaleOf(root_);
  QPixmap scratch(root_->size() * scale);
  scratch.setDevicePixelRatio(scale);
  preparing_ = v;
  v->render(&scratch);
  preparing_ = nullptr;
}

namespace {
// Watches the first paint of a widget; the task runs once that paint has been
// handled (the frame is then out), or when the fallback time has passed. The
// tasks of one widget whose paint came run in the order they were asked for
// (the widget's event filters see the paint latest first).
class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(QWidget* painted, std::function<void()> task, int fallbackMs)
      : QObject(painted), task_(std::move(task)) {
    painted->installEventFilter(this);
    QTimer::singleShot(qMax(0, fallbackMs), this, [this] { fire(); });
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && !painted_) {
      painted_ = true;
      QObject* widget = parent();
      if (!widget->property(kRunScheduled).toBool()) {
        widget->setProperty(kRunScheduled, true);
        QTimer::singleShot(0, widget, [widget] { runPainted(widget); });
      }
    }
    return false;
  }

 private:
  static constexpr const char* kRunScheduled = "wenloFirstFrameTasksScheduled";
  // The watches of widget whose paint came, oldest first (children keep the
  // order they were made in); a task may add watches or end others.
  static void runPainted(QObject* widget) {
    widget->setProperty(kRunScheduled, false);
    QList<QPointer<FirstFrameWatch>> due;
    for (QObject* child : widget->children()) {
      auto* watch = dynamic_cast<FirstFrameWatch*>(child);
      if (watch && watch->painted_) due.append(watch);
    }
    for (const QPointer<FirstFrameWatch>& watch : due)
      if (watch) watch->fire();
  }
  void fire() {
    if (!task_) return;
    auto task = std::move(task_);
    task_ = nullptr;
    deleteLater();
    task();
  }
  std::function<void()> task_;
  bool painted_ = false;
};
}  // namespace

void Window::afterFirstFrame(std::function<void()> task, int fallbackMs) {
  if (task) new FirstFrameWatch(root_, std::move(task), fallbackMs);
}

void Window::makeKeyAndVisible() {
  show();
  if (rootVC_) {
    rootVC_->beginAppearanceTransition(true, false);
    rootVC_->endAppearanceTransition();
  }
}

QWidget* Window::hostFor(QWidget* anyView) {
  if (!anyView) return g_current ? g_current->rootView() : nullptr;
  QWidget* top = anyView->window();
  if (auto* w = qobject_cast<Window*>(top)) return w->rootView();
  // A pane that has not been put into the window yet (a tab never chosen)
  // shows what it presents over the window all the same: inside the pane's
  // own hidden view it would show nowhere until the pane is chosen.
  if (!top->isVisible() && g_current) return g_current->rootView();
  return top;
}

void Window::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (stageLater_ && size() != QSize(kWidth, kHeight)) makeStage();
  if (!stage_) {
    root_->move((width() - kWidth) / 2, (height() - kHeight) / 2);
    return;
  }
  fitStage();
}

qreal Window::pixelScaleOf(const QWidget* view) {
  const qreal ratio = view ? view->devicePixelRatioF() : 1.0;
  Window* w = g_current;
  if (!w || !w->stage_ || !view) return ratio;
  const auto within = [view](const QWidget* area) { return area && (view == area || area->isAncestorOf(view)); };
  return within(w->root_) || within(w->preparing_) ? ratio * w->scale_ : ratio;
}

qreal Window::firstPixelScale() {
  const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
  if (g_startScale <= 0) return ratio;
  // The stage keeps the first size's scale exactly when it fits the window
  // (resizeEvent), so the same arithmetic gives the same number.
  const qreal scale = firstLayoutScale();
  const int w = qRound(kWidth * scale), h = qRound(kHeight * scale);
  return ratio * qMax(0.05, qMin(qreal(w) / kWidth, qreal(h) / kHeight));
}

void Window::setStartScale(qreal scale) { g_startScale = scale > 0 ? qBound(0.25, scale, 4.0) : 0; }

void Window::applyScaleFactor(int argc, char** argv) {
  double scale = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scale") == 0) scale = std::atof(argv[i + 1]);
  if (scale <= 0) {
    if (const char* env = std::getenv("WENLO_SCALE")) scale = std::atof(env);
  }
  setStartScale(scale >= 0.25 && scale <= 4.0 ? scale : 1.0);
}

ViewController* Window::rootViewController() const { return rootVC_; }
