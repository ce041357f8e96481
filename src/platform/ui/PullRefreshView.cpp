/*
 * Drives a strip at one end of a scroll view through the states Normal, Pulling and Loading. Each
 * scroll moves the strip with the content and, during a drag, switches the prompt; letting go past
 * the trigger distance calls beginLoading(). That reserves room through the content inset and runs
 * onTrigger. The strip then stays in Loading until finishLoading() is called, which gives the room
 * back and settles the offset.
 */
#include "platform/ui/PullRefreshView.h"

#include <QDateTime>

#include "platform/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"

PullRefreshView::PullRefreshView(ScrollView* scrollView, Position position)
    : View(scrollView), scroll_(scrollView), pos_(position) {
  const bool top = position == Position::Top;
  pullText_ = top ? QStringLiteral("下拉刷新...") : QStringLiteral("上拉加载更多...");
  releaseText_ = top ? QStringLiteral("放手开始刷新") : QStringLiteral("放手开始加载");
  loadingText_ = QStringLiteral("加载中...");
  // Drags that begin on the strip belong to the scroll view.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int w = scrollView ? scrollView->width() : 320;
  resize(w, kHeight);
  status_ = new Label(QRectF(0, 12, w, 20), this);
  status_->setFont(UIFont::boldSystemFont(13));
  status_->setTextColor(UIColor::rgb255(87, 108, 137));
  status_->setTextAlignment(Qt::AlignHCenter);
  date_ = new Label(QRectF(0, 32, w, 18), this);
  date_->setFont(UIFont::systemFont(12));
  date_->setTextColor(UIColor::rgb255(138, 153, 166));
  date_->setTextAlignment(Qt::AlignHCenter);
  arrow_ = new ImageView(QRectF(w / 2.0 - 110, 12, 24, 36), this);
  arrow_->setImage(UIImage::named("refresh_arrow"));
  arrow_->setContentMode(ImageView::ContentMode::ScaleAspectFit);
  spinner_ = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this);
  spinner_->move(w / 2 - 108, 20);
  if (scrollView) {
    connect(scrollView, &ScrollView::didScroll, this, [this] { scrolled(); });
    connect(scrollView, &ScrollView::didEndDragging, this, [this](bool) { endedDragging(); });
    // The wheel loads more at the end as a pull-up does; it never refreshes
    // from the top.
    if (position == Position::Bottom)
      connect(scrollView, &ScrollView::wheelPulledPastEdge, this, [this](Qt::Edge edge) {
        if (edge == Qt::BottomEdge) beginLoading();
      });
  }
  setState(State::Normal);
  place();
  lower();
}

void PullRefreshView::setTexts(const QString& pull, const QString& release, const QString& loading) {
  pullText_ = pull;
  releaseText_ = release;
  loadingText_ = loading;
  // Entering the current state again puts the new text on screen at once.
  setState(state_);
}

void PullRefreshView::setDateKey(const QString& key) {
  dateKey_ = key;
  refreshDate();
}

void PullRefreshView::setDateFormat(const QString& format) {
  dateFormat_ = format;
  refreshDate();
}

// Also lines up the status row, which is why setState() ends here: the arrow and spinner stand
// just left of the text, and its left end moves with each new wording.
void PullRefreshView::refreshDate() {
  date_->setVisible(!dateFormat_.isEmpty());
  // Without a date line the status stands in the middle, beside the spinner.
  status_->move(status_->x(), dateFormat_.isEmpty() ? 20 : 12);
  const qreal textLeft = status_->textRectForBounds(QRectF(status_->geometry()), 1).left();
  spinner_->move(int(textLeft) - 30, dateFormat_.isEmpty() ? 20 : 20);
  arrow_->move(int(textLeft) - 32, 12);
  if (dateFormat_.isEmpty()) return;
  const QVariant v = dateKey_.isEmpty() ? QVariant() : UserDefaults::standard().objectForKey(dateKey_);
  const QDateTime t = v.toDateTime();
  // With no key or no stored time the date is invalid and the line stays blank. The C locale keeps
  // names of days and months independent of the system's language.
  date_->setText(t.isValid() ? QLocale::c().toString(t, dateFormat_) : QString());
}

// Positive once the content is pulled past this view's edge. At the bottom, content 1000 high in a
// view of 400 at offset 650 gives 650 + 400 - 1000 = 50. Content shorter than the view counts as
// the view's height, so at rest the result is 0.
qreal PullRefreshView::pullDistance() const {
  if (!scroll_) return 0;
  const qreal y = scroll_->contentOffset().y();
  if (pos_ == Position::Top) return -y;
  const qreal end = qMax<qreal>(scroll_->contentSize().height(), scroll_->height());
  return y + scroll_->height() - end;
}

void PullRefreshView::place() {
  if (!scroll_) return;
  const qreal y = scroll_->contentOffset().y();
  if (pos_ == Position::Top) {
    // The strip's lower edge meets the start of the content: at offset -60 it ends at y = 60.
    setGeometry(0, int(-y - kHeight), scroll_->width(), kHeight);
  } else {
    const qreal end = qMax<qreal>(scroll_->contentSize().height(), scroll_->height());
    setGeometry(0, int(end - y), scroll_->width(), kHeight);
  }
  // While loading, the strip stays visible even with nothing pulled.
  setVisible(pullDistance() > 0 || state_ == State::Loading);
}

void PullRefreshView::scrolled() {
  place();
  if (!scroll_ || state_ == State::Loading) return;
  // Only a drag changes the prompt, since the offset also moves when the content springs back or
  // code scrolls it.
  if (scroll_->isDragging()) setState(pullDistance() > kTriggerDistance ? State::Pulling : State::Normal);
}

void PullRefreshView::endedDragging() {
  if (!scroll_ || state_ == State::Loading) return;
  if (pullDistance() > kTriggerDistance) beginLoading();
}

void PullRefreshView::beginLoading() {
  // A drag or a wheel pull during loading ends here, so onTrigger runs once per load.
  if (state_ == State::Loading || !scroll_) return;
  // The state comes first, so that a didScroll caused by the inset or offset below finds Loading
  // and leaves the text alone.
  setState(State::Loading);
  QMargins m = scroll_->contentInset();
  if (pos_ == Position::Top) m.setTop(kHeight);
  else m.setBottom(kHeight);
  scroll_->setContentInset(m);
  // At rest, the strip above the content would be out of sight, so the view scrolls to it; a view
  // in motion is left to its own movement.
  if (!scroll_->isDragging() && !scroll_->isDecelerating() && pos_ == Position::Top)
    scroll_->setContentOffset(QPointF(scroll_->contentOffset().x(), -kHeight), true);
  place();
  // Runs last, so a handler that calls finishLoading() straight away finds the state and inset it
  // has to undo.
  if (onTrigger) onTrigger();
}

void PullRefreshView::finishLoading() {
  if (state_ != State::Loading) return;
  // Stored before refreshDate(), which reads it back for the date line.
  if (!dateKey_.isEmpty()) UserDefaults::standard().setObject(QDateTime::currentDateTime(), dateKey_);
  refreshDate();
  setState(State::Normal);
  if (!scroll_) return;
  QMargins m = scroll_->contentInset();
  // This view controls the inset on its own side and resets it to 0; the other sides keep their
  // values.
  if (pos_ == Position::Top) m.setTop(0);
  else m.setBottom(0);
  scroll_->setContentInset(m);
  // Settle back inside the content.
  const qreal maxY = qMax<qreal>(0, scroll_->contentSize().height() - scroll_->height());
  const qreal y = scroll_->contentOffset().y();
  // With content 1000 high in a view of 400, maxY is 600: an offset of 640 returns to 600 and one
  // of -50 to 0, while anything between stays put.
  if (y < 0 || y > maxY) scroll_->setContentOffset(QPointF(scroll_->contentOffset().x(), qBound<qreal>(0, y, maxY)), true);
  place();
}

void PullRefreshView::setState(State s) {
  state_ = s;
  switch (s) {
    case State::Normal:
      status_->setText(pullText_);
      spinner_->stopAnimating();
      arrow_->show();
      arrow_->setImage(UIImage::named(pos_ == Position::Top ? "refresh_arrow" : "refresh_arrow_up"));
      break;
    // Entered from Normal or from itself, so the arrow is already showing and the spinner stopped;
    // only the text and the arrow's direction change.
    case State::Pulling:
      status_->setText(releaseText_);
      arrow_->setImage(UIImage::named(pos_ == Position::Top ? "refresh_arrow_up" : "refresh_arrow"));
      break;
    case State::Loading:
      status_->setText(loadingText_);
      arrow_->hide();
      spinner_->startAnimating();
      break;
  }
  refreshDate();
}
