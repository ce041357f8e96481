#include "catalog/MoreStoriesViewController.h"

MoreStoriesViewController::MoreStoriesViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("故事商店"), QRect(0, 0, 1024, 624), parent) {}
