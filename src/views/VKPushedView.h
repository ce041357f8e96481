#pragma once
#include "platform/ui/View.h"

class Label;

// The white box many pushed panes use as their root view: its top-left corner
// rounded (radius 20), a coloured title strip of 824 x 50 across its top with
// the pane's title centred in white.
class VKPushedView : public View {
  Q_OBJECT
 public:
  VKPushedView(const QRectF& frame, const QString& title, QWidget* parent = nullptr);
  void changeTitle(const QString& title);
  Label* titleLabel();
  View* titleStrip() const { return strip_; }

 private:
  void setupView();
  Label* titleLabel_ = nullptr;
  View* strip_ = nullptr;
  QString title_;
};
