#include "lists/MyCloudStoryViewController.h"

MyCloudStoryViewController::MyCloudStoryViewController(qint64 listtype, QObject* parent)
    : NotBuiltYetController(QStringLiteral("已购故事"), QRect(0, 0, 820, 624), parent), listtype(listtype) {}
