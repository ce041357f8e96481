#include "web/VideoViewController.h"

VideoViewController::VideoViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("视频"), QRect(0, 0, 1024, 624), parent) {}
