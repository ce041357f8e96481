/*
 * Covers a view with a child layer that shows a box of progress content. relayout() is the one
 * place that measures the content, computes box_ and moves the children; paintEvent() only fills
 * what it left there. Setters that affect size call relayout(), while colour and dimming just
 * repaint. Hiding is final: hide() sets hiding_, runs onHidden and deletes the object, so each HUD
 * serves once.
 */
#include "platform/ui/ProgressHUD.h"

#include <QPainter>

#include "platform/Dispatch.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIFont.h"

ProgressHUD::ProgressHUD(QWidget* view) : View(view) {
  setObjectName("ProgressHUD");
  spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
  label_ = new Label(this);
  label_->setFont(UIFont::boldSystemFont(16));
  label_->setTextColor(Qt::white);
  label_->setTextAlignment(Qt::AlignHCenter);
  label_->setNumberOfLines(0);
  details_ = new Label(this);
  details_->setFont(UIFont::systemFont(13));
  details_->setTextColor(Qt::white);
  details_->setTextAlignment(Qt::AlignHCenter);
  details_->setNumberOfLines(0);
  hideTimer_.setSingleShot(true);
  connect(&hideTimer_, &QTimer::timeout, this, [this] { hide(true); });
  if (view) setGeometry(view->rect());
  // An explicit hide keeps the HUD from appearing along with its parent before show() is called.
  QWidget::hide();
}

ProgressHUD* ProgressHUD::showHUDAddedTo(QWidget* view, bool animated) {
  auto* hud = new ProgressHUD(view);
  hud->show(animated);
  return hud;
}

ProgressHUD* ProgressHUD::HUDForView(QWidget* view) {
  if (!view) return nullptr;
  const auto huds = view->findChildren<ProgressHUD*>(QString(), Qt::FindDirectChildrenOnly);
  // raise() in show() moves a HUD to the end of the child list, so searching backwards finds the
  // topmost first. One that is already fading out does not count.
  for (int i = huds.size() - 1; i >= 0; --i)
    if (!huds[i]->hiding_) return huds[i];
  return nullptr;
}

bool ProgressHUD::hideHUDForView(QWidget* view, bool animated) {
  ProgressHUD* hud = HUDForView(view);
  if (!hud) return false;
  hud->hide(animated);
  return true;
}

void ProgressHUD::setMode(Mode m) {
  mode_ = m;
  relayout();
}

void ProgressHUD::setLabelText(const QString& t) {
  label_->setText(t);
  relayout();
}

QString ProgressHUD::labelText() const { return label_->text(); }

void ProgressHUD::setDetailsLabelText(const QString& t) {
  details_->setText(t);
  relayout();
}

void ProgressHUD::setCustomView(QWidget* v) {
  // The HUD owns its custom view and drops the old one; setting the same view again keeps it.
  if (custom_ && custom_ != v) custom_->deleteLater();
  custom_ = v;
  if (v) {
    v->setParent(this);
    v->show();
  }
  relayout();
}

void ProgressHUD::setBoxColor(const QColor& c) {
  boxColor_ = c;
  update();
}

void ProgressHUD::setDimBackground(bool on) {
  dim_ = on;
  update();
}

void ProgressHUD::setYOffset(int dy) {
  yOffset_ = dy;
  relayout();
}

void ProgressHUD::layoutSubviews() { relayout(); }

void ProgressHUD::relayout() {
  const int margin = 20;
  int contentW = 0, contentH = 0;
  QWidget* indicator = nullptr;
  if (mode_ == Mode::Indeterminate) indicator = spinner_;
  if (mode_ == Mode::CustomView) indicator = custom_;
  spinner_->setVisible(mode_ == Mode::Indeterminate);
  if (mode_ == Mode::Indeterminate) spinner_->startAnimating();
  else spinner_->stopAnimating();
  if (custom_) custom_->setVisible(mode_ == Mode::CustomView);
  if (indicator) {
    contentW = indicator->width();
    contentH = indicator->height();
  }
  // Text may take the view's width less 80, but at least 100 and at most 260: a view 320 wide
  // allows 240.
  const int maxText = qMax(100, width() - 4 * margin);
  QSize ls = label_->text().isEmpty() ? QSize() : label_->sizeThatFits(QSize(qMin(maxText, 260), 0));
  QSize ds = details_->text().isEmpty() ? QSize() : details_->sizeThatFits(QSize(qMin(maxText, 260), 0));
  // An absent text has an invalid size of -1 by -1, which isEmpty() reports and the qMax below
  // ignores.
  ls.setWidth(qMin(ls.width(), 260));
  ds.setWidth(qMin(ds.width(), 260));
  contentW = qMax(contentW, qMax(ls.width(), ds.width()));
  const int gap = 8;
  // An indicator 40 high over a label 20 high gives 40 + 20 + 8 = 68, and a box of 68 + 40 = 108.
  int total = contentH + (ls.isEmpty() ? 0 : ls.height() + (contentH ? gap : 0)) +
              (ds.isEmpty() ? 0 : ds.height() + gap);
  int boxW = contentW + 2 * margin;
  int boxH = total + 2 * margin;
  // Only the text mode may have a box smaller than 100 by 100.
  if (mode_ != Mode::Text) {
    boxW = qMax(boxW, 100);
    boxH = qMax(boxH, 100);
  }
  box_ = QRect((width() - boxW) / 2, (height() - boxH) / 2 + yOffset_, boxW, boxH);
  // When the minimum size enlarged the box, the content is still centred in it.
  int y = box_.top() + (boxH - total) / 2;
  if (indicator) {
    // QRect::center() rounds down for even widths: a box from 110 to 209 gives 159 where the
    // middle is 160, hence the 1 added.
    indicator->move(box_.center().x() - indicator->width() / 2 + 1, y);
    y += indicator->height() + (ls.isEmpty() ? 0 : gap);
  }
  label_->setVisible(!ls.isEmpty());
  if (!ls.isEmpty()) {
    label_->setGeometry(box_.center().x() - ls.width() / 2, y, ls.width() + 2, ls.height());
    y += ls.height() + gap;
  }
  details_->setVisible(!ds.isEmpty());
  if (!ds.isEmpty()) details_->setGeometry(box_.center().x() - ds.width() / 2, y, ds.width() + 2, ds.height());
  update();
}

void ProgressHUD::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Set before both fills, so the dimming and the box take the same opacity.
  p.setOpacity(paintAlpha());
  if (dim_) p.fillRect(rect(), QColor(0, 0, 0, 70));
  if (boxColor_.alpha() == 0) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(boxColor_);
  p.drawRoundedRect(box_, 12, 12);
}

void ProgressHUD::show(bool animated) {
  // The view may have been resized since the HUD was built, so its size is taken again before the
  // layout that the first paint relies on.
  if (parentWidget()) setGeometry(parentWidget()->rect());
  relayout();
  raise();
  if (animated) Animator::fadeIn(this, 0.2);
  else QWidget::show();
}

void ProgressHUD::hide(bool animated) {
  // Later calls do nothing, so the fade and onHidden happen once; a pending delayed hide is
  // cancelled too.
  if (hiding_) return;
  hiding_ = true;
  hideTimer_.stop();
  // While it fades out, the wheel and taps reach what lies under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The HUD can be deleted with its view during the fade, so the callback checks a QPointer.
  QPointer<ProgressHUD> self(this);
  auto done = [self](bool) {
    if (!self) return;
    if (self->onHidden) self->onHidden();
    self->QWidget::hide();
    self->deleteLater();
  };
  // Without a fade, onHidden runs before this call returns.
  if (animated && isVisible()) Animator::fadeOut(this, 0.2, done);
  else done(true);
}

void ProgressHUD::hide(bool animated, double afterDelaySeconds) {
  // Removes the constructor's connection and that of an earlier delayed call, so that one timeout
  // runs one hide with the latest animated value. A delay of 1.5 becomes 1500 ms, and a negative
  // one counts as 0.
  hideTimer_.disconnect();
  connect(&hideTimer_, &QTimer::timeout, this, [this, animated] { hide(animated); });
  hideTimer_.start(qMax(0, qRound(afterDelaySeconds * 1000)));
}

void ProgressHUD::showWhileExecuting(std::function<void()> work, bool animated) {
  show(animated);
  QPointer<ProgressHUD> self(this);
  // work runs off the main thread and must not touch widgets. The HUD may be gone by the time it
  // ends, so the pointer is checked only in the block sent back to the main thread.
  Dispatch::global([work, self, animated] {
    if (work) work();
    Dispatch::main([self, animated] {
      if (self) self->hide(animated);
    });
  });
}
