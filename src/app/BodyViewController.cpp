#include "app/BodyViewController.h"

BodyViewController::BodyViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("我的故事"), QRect(0, 0, 1024, 624), parent) {}
