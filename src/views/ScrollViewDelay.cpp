/*
 * Builds a scroll view that hands touches to its content without delay.
 */
#include "views/ScrollViewDelay.h"

ScrollViewDelay::ScrollViewDelay(const QRectF& frame, QWidget* parent) : ScrollView(frame, parent) {
  setDelaysContentTouches(false);
}
