#pragma once
#include <QColor>
#include <QString>
#include <QVariantMap>

#include "app/NotBuiltYetController.h"

// NOT_BUILT_YET: the story list pane.
// Until it is built it shows the plain "not available yet" pane.
class SongListViewController : public NotBuiltYetController {
  Q_OBJECT
 public:
  // A category named by id and its title (banners, push messages, server messages).
  explicit SongListViewController(const QString& category, const QString& catTitel, QObject* parent = nullptr);
  // The latest list ("update"), the same-age list ("sameage-play") or a top list.
  static SongListViewController* initWithListType(const QString& listType, const QString& titel = QString(),
                                                  const QColor& headColor = QColor());
  // A topic list: "audiolist-bytopic" with the topic's id and name.
  static SongListViewController* initWithListTypeCateId(const QString& listType, const QString& cateId,
                                                        const QString& titel);
  // A sub-category of the store front (a category record of wenlo.getCatList).
  static SongListViewController* initWithCategory(const QVariantMap& category, const QColor& headColor = QColor());
  QString category;
  QString catTitel;
  QString listType;
  QString topicId;
  QString catfilter;  // the category id a category list asks for
  QString catName;    // the title its banner shows
};
