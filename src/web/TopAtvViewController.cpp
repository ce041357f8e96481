#include "web/TopAtvViewController.h"

TopAtvViewController::TopAtvViewController(const QString& url, qint64 style, const QString& title, QObject* parent)
    : NotBuiltYetController(QStringLiteral("活动"), QRect(0, 0, 820, 624), parent), url(url), style(style), pageTitle(title) {}
