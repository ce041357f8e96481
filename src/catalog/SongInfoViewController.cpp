#include "catalog/SongInfoViewController.h"

SongInfoViewController::SongInfoViewController(qint64 songId, qint64 cellType, QObject* parent)
    : NotBuiltYetController(QStringLiteral("故事详情"), QRect(0, 0, 1024, 768), parent), songId(songId), cellType(cellType) {}
