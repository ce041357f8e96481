#include "settings/UserSettingViewController.h"

UserSettingViewController::UserSettingViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("设置"), QRect(0, 0, 737, 709), parent) {}
