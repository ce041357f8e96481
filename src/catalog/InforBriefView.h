#pragma once
#include <QString>

#include "platform/ui/View.h"

class AttributedLabel;

// A white titled panel of the story detail popup's tabs. It clips its
// content, so a panel of height 0 shows nothing.
class InforBriefView : public View {
  Q_OBJECT
 public:
  InforBriefView(const QRectF& frame, const QString& title, QWidget* parent = nullptr);  // initWithDisplayFrame:withTitle:
  // Changes the height, keeping origin and width.
  void setViewHeight(qreal height);

  QString title;
  AttributedLabel* titleLable = nullptr;
};
