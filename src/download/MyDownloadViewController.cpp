#include "download/MyDownloadViewController.h"

MyDownloadViewController::MyDownloadViewController(QObject* parent)
    : NotBuiltYetController(QStringLiteral("我的下载"), QRect(0, 0, 820, 624), parent) {}
