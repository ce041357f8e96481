#pragma once
#include <QMargins>
#include <QPointF>
#include <QSizeF>

#include "platform/ui/View.h"
#include "platform/ui/WheelScroll.h"

class ScrollView;
class QScroller;

// What the owner of a scroll view hears (all optional).
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView*) {}
  virtual void scrollViewWillBeginDragging(ScrollView*) {}
  virtual void scrollViewDidEndDragging(ScrollView*, bool willDecelerate) {}
  virtual void scrollViewDidEndDecelerating(ScrollView*) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

// A scroll view with touch-style kinetic scrolling (QScroller driven by the
// mouse or by touch): content of contentSize moved by contentOffset, bouncing
// at the edges, optional paging. Subviews go into contentView().
//
// The mouse wheel and the touchpad scroll it too, within its bounds (no
// bounce): upright along y, sideways (or with Shift) along x; paging views
// turn one page at a time. A wheel that cannot move the view in its direction
// goes on to the view around it. Pushed on past an edge, the view tells
// wheelPulledPastEdge once per wheel gesture.
//
// Presses on the content are held back briefly (delaysContentTouches, default
// true) so that a drag scrolls instead of pressing a button; without the delay
// buttons react at once, and a press that turns into a drag is cancelled, so
// the button's action does not run.
class ScrollView : public View {
  Q_OBJECT
 public:
  explicit ScrollView(QWidget* parent = nullptr);
  explicit ScrollView(const QRectF& frame, QWidget* parent = nullptr);
  ~ScrollView() override;

  QWidget* contentView() const { return content_; }
  void addSubview(QWidget* child) { View::addSubviewTo(content_, child); }

  void setContentSize(const QSizeF& size);
  QSizeF contentSize() const { return contentSize_; }
  void setContentOffset(const QPointF& offset, bool animated = false);
  QPointF contentOffset() const { return offset_; }
  void setContentInset(const QMargins& inset);
  QMargins contentInset() const { return inset_; }
  // Scrolls the least amount so that rect (content coordinates) shows.
  void scrollRectToVisible(const QRectF& rect, bool animated);

  void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
  ScrollViewDelegate* delegate() const { return delegate_; }
  void setScrollEnabled(bool on);
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setBounces(bool on);
  void setAlwaysBounceVertical(bool on);
  void setAlwaysBounceHorizontal(bool on);
  void setPagingEnabled(bool on);
  // A sideways paging view that is the only thing to scroll where it lies:
  // an upright wheel turns its pages too (down: the next page).
  void setUprightWheelTurnsPages(bool on) { uprightTurnsPages_ = on; }
  void setDelaysContentTouches(bool on);
  bool delaysContentTouches() const { return delaysTouches_; }
  void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
  void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  // Stops a kinetic scroll where it is.
  void stopScrolling();

  QScroller* scroller() const;
  static constexpr qreal kWheelPullDistance = 65;

 signals:
  void didScroll();
  void willBeginDragging();
  void didEndDragging(bool willDecelerate);
  void didEndDecelerating();
  // The wheel kept pushing past the top or the bottom edge within one gesture
  // by more than kWheelPullDistance.
  void wheelPulledPastEdge(Qt::Edge edge);

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // Called after every change of the offset or the size (subclasses lay out rows).
  virtual void contentOffsetChanged() {}
  QRectF maxRange() const;

 private:
  void applyOffset(const QPointF& p);
  void updateScrollerProperties();
  void showIndicators();
  void cancelContentTouch();
  bool wheelPage(const QPointF& distance, bool notched);
  WheelScroll wheel_;
  qreal pageTarget_ = -1;
  QWidget* content_ = nullptr;
  QWidget* indicatorV_ = nullptr;
  QWidget* indicatorH_ = nullptr;
  class QTimer* indicatorTimer_ = nullptr;
  ScrollViewDelegate* delegate_ = nullptr;
  QSizeF contentSize_;
  QPointF offset_;
  QMargins inset_;
  bool scrollEnabled_ = true;
  bool bounces_ = true;
  bool bounceV_ = false;
  bool bounceH_ = false;
  bool paging_ = false;
  bool uprightTurnsPages_ = false;
  bool delaysTouches_ = true;
  bool showsV_ = true;
  bool showsH_ = true;
  bool dragging_ = false;
  bool decelerating_ = false;
  bool animating_ = false;
};
