#include "catalog/SongListViewController.h"

SongListViewController::SongListViewController(const QString& category, const QString& catTitel, QObject* parent)
    : NotBuiltYetController(QStringLiteral("分类故事"), QRect(0, 0, 820, 624), parent),
      category(category),
      catTitel(catTitel),
      catfilter(category),
      catName(catTitel) {}

SongListViewController* SongListViewController::initWithListType(const QString& listType, const QString& titel,
                                                                 const QColor&) {
  auto* pane = new SongListViewController(QString(), titel);
  pane->listType = listType;
  return pane;
}

SongListViewController* SongListViewController::initWithListTypeCateId(const QString& listType, const QString& cateId,
                                                                       const QString& titel) {
  auto* pane = new SongListViewController(QString(), titel);
  pane->listType = listType;
  pane->topicId = cateId;
  return pane;
}

SongListViewController* SongListViewController::initWithCategory(const QVariantMap& category, const QColor&) {
  auto* pane = new SongListViewController(category.value(QStringLiteral("cat_code")).toString(),
                                          category.value(QStringLiteral("cat_name")).toString());
  pane->listType = QStringLiteral("update");
  return pane;
}
