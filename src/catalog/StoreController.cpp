#include "catalog/StoreController.h"

StoreController::StoreController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("故事搜索"), QRect(0, 0, 1024, 624), parent) {}
