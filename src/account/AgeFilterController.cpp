#include "account/AgeFilterController.h"

#include "app/AppDelegate.h"
#include "app/HomeViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

AgeFilterController::AgeFilterController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("选择宝宝年龄"), QRect(0, 0, 1024, 768), parent) {}

void AgeFilterController::loadView() {
  NotBuiltYetController::loadView();
  auto* go = new Button(QRectF(432, 600, 160, 48), view());
  go->setObjectName(QStringLiteral("finishButton"));
  go->setBackgroundColor(UIImage::paletteColor(QStringLiteral("teal")));
  go->setCornerRadius(24);
  go->setTitle(QStringLiteral("开始听故事"));
  go->setTitleColor(Qt::white);
  go->setTitleFont(UIFont::boldSystemFont(18));
  go->addTarget(this, [this](Button*) { finish(); });
}

void AgeFilterController::finish() {
  UserDefaults::standard().setBool(false, QString::fromLatin1(QivConfigUtil::kFirstLaunch));
  UserDefaults::standard().synchronize();
  NotificationCenter::defaultCenter().post(QStringLiteral("ReloadBabyInfo"));
  AppDelegate* app = AppDelegate::shared();
  if (app->mainController && app->homeVC) app->mainController->setViewControllers({app->homeVC}, true);
}
