#pragma once
#include <QVariantMap>

#include "platform/ui/TableViewCell.h"

class ImageView;
class Label;
class View;

// A room of the "recently active" tab: the child's round picture with the
// VIP mark, name and age, and the number of books.
class MoreStudyCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit MoreStudyCell(const QString& reuseIdentifier = QStringLiteral("MoreStudyCell"), QWidget* parent = nullptr);

  ImageView* headerImg = nullptr;
  Label* userName = nullptr;
  Label* userAge = nullptr;
  Label* bookNumber = nullptr;
  Label* bookUnit = nullptr;
  ImageView* vipImg = nullptr;
  View* hairline = nullptr;

  // Fills the row from a room record; lineX is where the bottom line starts.
  void fill(const QVariantMap& room, qreal lineX);

 protected:
  // Leaves room on the left for a rank (the "most books" rows).
  MoreStudyCell(const QString& reuseIdentifier, qreal left, QWidget* parent);
};

// A room of the "most books" tab: the same with the rank on the left.
class MoreStudyForCountsCell : public MoreStudyCell {
  Q_OBJECT
 public:
  explicit MoreStudyForCountsCell(const QString& reuseIdentifier = QStringLiteral("MoreStudyForCountsCell"),
                                  QWidget* parent = nullptr);
  // The same views under the names of this row.
  ImageView*& headerImgForCounts = headerImg;
  Label*& userNameForCounts = userName;
  Label*& userAgeForCounts = userAge;
  Label*& bookNumberForCounts = bookNumber;
  Label*& bookUnitForCounts = bookUnit;
  ImageView*& vipImgForCounts = vipImg;
  Label* numberForCounts = nullptr;

  // Rank 1 to 3 on coloured badges, 4 to 99 in grey, none from 100 on.
  void setRank(qint64 rank);
};
