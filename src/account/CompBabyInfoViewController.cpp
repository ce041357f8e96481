#include "account/CompBabyInfoViewController.h"

#include "app/NotBuiltYetController.h"
#include "platform/ui/Label.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIFont.h"

CompBabyInfoViewController::CompBabyInfoViewController(QObject* parent) : UserBaseController(parent) {}

void CompBabyInfoViewController::viewDidLoad() {
  UserBaseController::viewDidLoad();
  setNavTitle(QStringLiteral("完善宝贝信息"));
  auto* notice = new Label(QRectF(40, 160, 360, 120), showView);
  notice->setObjectName(QStringLiteral("notice"));
  notice->setText(NotBuiltYetController::notice());
  notice->setNumberOfLines(0);
  notice->setFont(UIFont::systemFont(20));
  notice->setTextColor(UIColor::rgb255(156, 156, 156));
  notice->setTextAlignment(Qt::AlignHCenter);
}
