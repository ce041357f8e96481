#include "study/ChildrenBookViewController.h"

ChildrenBookViewController::ChildrenBookViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("书房"), QRect(0, 0, 820, 624), parent) {}
