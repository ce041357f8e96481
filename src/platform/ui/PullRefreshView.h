#pragma once
#include <QPointer>
#include <functional>

#include "platform/ui/View.h"

class ActivityIndicatorView;
class ImageView;
class Label;
class ScrollView;

// Pull-to-refresh for a scroll view: the header (Top) appears when the
// content is pulled down past its top, the footer (Bottom) when it is pulled
// up past its end. Pulled beyond the trigger distance and let go, it shows its
// loading text, keeps itself in sight and runs onTrigger; the owner calls
// finishLoading() when the data has come. While loading, onTrigger is not
// run again. A wheel pushed on past the end loads like a pull-up; a wheel at
// the top does not refresh.
class PullRefreshView : public View {
  Q_OBJECT
 public:
  enum class Position { Top, Bottom };
  enum class State { Normal, Pulling, Loading };
  static constexpr int kHeight = 60;
  static constexpr int kTriggerDistance = 65;

  PullRefreshView(ScrollView* scrollView, Position position);

  void setTexts(const QString& pull, const QString& release, const QString& loading);
  // The user default under which the last refresh time is kept, and how it
  // is shown ("" = no date line).
  void setDateKey(const QString& key);
  void setDateFormat(const QString& format);
  State state() const { return state_; }
  bool isLoading() const { return state_ == State::Loading; }
  Label* statusLabel() const { return status_; }
  Label* dateLabel() const { return date_; }
  ActivityIndicatorView* activityView() const { return spinner_; }
  ImageView* arrowView() const { return arrow_; }

  std::function<void()> onTrigger;
  // Starts loading as if the user had pulled (shows the header).
  void beginLoading();
  void finishLoading();

 private:
  void scrolled();
  void endedDragging();
  void setState(State s);
  qreal pullDistance() const;
  void place();
  void refreshDate();
  QPointer<ScrollView> scroll_;
  Position pos_;
  State state_ = State::Normal;
  QString pullText_, releaseText_, loadingText_;
  QString dateKey_;
  QString dateFormat_ = QStringLiteral("最后更新: MM/dd HH:mm");
  Label* status_ = nullptr;
  Label* date_ = nullptr;
  ActivityIndicatorView* spinner_ = nullptr;
  ImageView* arrow_ = nullptr;
};
