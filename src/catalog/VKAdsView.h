#pragma once
#include <QPointer>

#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

// One banner of the store front's carousel: the picture with rounded corners
// over a soft dark band that shadows the middle of its lower half.
class VKAdsView : public View {
  Q_OBJECT
 public:
  explicit VKAdsView(const QRectF& frame, QWidget* parent = nullptr);
  QPointer<ImageView> imageView;
  QPointer<View> shadowView;
  // The band behind the picture (in the item's coordinates).
  static QRectF shadowRectFor(const QSizeF& item);
};
