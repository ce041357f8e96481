#pragma once
#include <QTimer>

#include "platform/ui/View.h"

// The spinning busy indicator: small grey (20 points), small white, or large white (37 points).
// It rests while it (or a view it lies in) is hidden.
class ActivityIndicatorView : public View {
  Q_OBJECT
 public:
  enum class Style { Gray, White, WhiteLarge };
  explicit ActivityIndicatorView(Style style = Style::Gray, QWidget* parent = nullptr);
  void setStyle(Style s);
  void setColor(const QColor& c);
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void setHidesWhenStopped(bool on);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  Style style_;
  QColor color_;
  QTimer timer_;
  bool animating_ = false;
  int step_ = 0;
  bool hidesWhenStopped_ = true;
};
