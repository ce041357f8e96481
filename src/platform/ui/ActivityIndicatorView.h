#pragma once
#include <QTimer>

#include "platform/ui/View.h"

// The spinning busy indicator: small grey (20 points), small white, or large white (37 points).
class ActivityIndicatorView : public View {
  Q_OBJECT
 public:
  enum class Style { Gray, White, WhiteLarge };
  explicit ActivityIndicatorView(Style style = Style::Gray, QWidget* parent = nullptr);
  void setStyle(Style s);
  void setColor(const QColor& c);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return timer_.isActive(); }
  void setHidesWhenStopped(bool on);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  Style style_;
  QColor color_;
  QTimer timer_;
  int step_ = 0;
  bool hidesWhenStopped_ = true;
};
