#include "web/SquareViewController.h"

SquareViewController::SquareViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("活动广场"), QRect(0, 0, 1024, 624), parent) {}
