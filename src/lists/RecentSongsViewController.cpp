#include "lists/RecentSongsViewController.h"

RecentSongsViewController::RecentSongsViewController(qint64 listtype, QObject* parent)
    : NotBuiltYetController(QStringLiteral("最近播放"), QRect(0, 0, 820, 624), parent), listtype(listtype) {}
