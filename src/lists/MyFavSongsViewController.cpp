#include "lists/MyFavSongsViewController.h"

MyFavSongsViewController::MyFavSongsViewController(qint64 listtype, QObject* parent)
    : NotBuiltYetController(QStringLiteral("我的收藏"), QRect(0, 0, 820, 624), parent), listtype(listtype) {}
