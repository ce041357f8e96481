#include "catalog/SongListViewController.h"

SongListViewController::SongListViewController(const QString& category, const QString& catTitel, QObject* parent)
    : NotBuiltYetController(QStringLiteral("分类故事"), QRect(0, 0, 820, 624), parent), category(category), catTitel(catTitel) {}
