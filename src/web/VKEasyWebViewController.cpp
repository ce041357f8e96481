#include "web/VKEasyWebViewController.h"

VKEasyWebViewController::VKEasyWebViewController(const QString& url, const QString& title, QObject* parent)
    : NotBuiltYetController(QStringLiteral("网页"), QRect(0, 0, 820, 624), parent), url(url), pageTitle(title) {}
