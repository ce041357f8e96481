#include "account/LoginEntryController.h"

LoginEntryController::LoginEntryController(qint64 openMode, QObject* parent)
    : NotBuiltYetController(QStringLiteral("登录"), QRect(0, 0, 1024, 768), parent), openMode(openMode) {}
