/*
 * Makes a title label, a plain button and a colour with fixed looks; both widgets come back
 * without a parent, so the caller has to give them one or delete them.
 */
#include "views/QivViewUtil.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

Label* QivViewUtil::createNaviTitleView(const QString& text) {
  auto* l = new Label(QRectF(8, 8, 180, 28));
  l->setBackgroundColor(UIColor::clear());
  l->setFont(UIFont::boldSystemFont(20));
  l->setTextColor(UIColor::rgb255(0, 90, 166));
  l->setTextAlignment(Qt::AlignHCenter);
  l->setText(text);
  return l;
}

Button* QivViewUtil::buildWebViewDissButton() { return new Button(); }

QColor QivViewUtil::buildViewBackgroundColor() { return UIColor::rgb255(94, 216, 219); }
