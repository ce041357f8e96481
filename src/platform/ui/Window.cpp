#include "platform/ui/Window.h"

#include <QPalette>
#include <cstdlib>
#include <cstring>

#include "platform/ui/ViewController.h"

namespace {
QPointer<Window> g_current;
}

Window::Window(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(40, 52, 60));
  setPalette(pal);
  root_ = new QWidget(this);
  root_->setObjectName("rootView");
  root_->setGeometry(0, 0, kWidth, kHeight);
  resize(kWidth, kHeight);
  setMinimumSize(kWidth, kHeight);
  g_current = this;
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
  return top;
}

void Window::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  root_->move((width() - kWidth) / 2, (height() - kHeight) / 2);
}

void Window::applyScaleFactor(int argc, char** argv) {
  double scale = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scale") == 0) scale = std::atof(argv[i + 1]);
  if (scale <= 0) {
    if (const char* env = std::getenv("WENLO_SCALE")) scale = std::atof(env);
  }
  if (scale >= 1.0 && scale <= 4.0 && !std::getenv("QT_SCALE_FACTOR"))
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
}

ViewController* Window::rootViewController() const { return rootVC_; }
