#include "account/SureParentsViewController.h"

SureParentsViewController::SureParentsViewController(std::function<void()> callback, QObject* parent)
    : NotBuiltYetController(QStringLiteral("家长验证"), QRect(0, 0, 1024, 768), parent), callback(std::move(callback)) {}
