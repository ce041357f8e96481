/*
 * Lays out a white panel with its title label at the top and lets the owner change the panel's
 * height later while the label stays where it is.
 */
#include "catalog/InforBriefView.h"

#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"
#include "views/AttributedLabel.h"

InforBriefView::InforBriefView(const QRectF& frame, const QString& title, QWidget* parent)
    : View(frame, parent), title(title) {
  setBackgroundColor(UIColor::white());
  titleLable = new AttributedLabel(QRectF(31, 17, frame.width(), 20), this);
  titleLable->setText(title);
  titleLable->setTextAlignment(Qt::AlignLeft);
  // The range from 0 to title.size() covers the whole title.
  titleLable->setFont(UIFont::systemFont(14), 0, title.size());
  titleLable->setColor(UIColor::rgbF(0, 0.24, 0.28), 0, title.size());
  titleLable->setBackgroundColor(UIColor::clear());
}

void InforBriefView::setViewHeight(qreal height) {
  setFrame(QRectF(x(), y(), width(), height));
}
