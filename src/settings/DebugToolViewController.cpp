#include "settings/DebugToolViewController.h"

DebugToolViewController::DebugToolViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("调试工具"), QRect(0, 0, 1024, 768), parent) {}
