#include "messages/RateViewController.h"

RateViewController::RateViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("给我们评分"), QRect(0, 0, 1024, 768), parent) {}
