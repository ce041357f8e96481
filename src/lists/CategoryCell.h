#pragma once
#include <QPointer>
#include <QRectF>
#include <QVariantMap>

#include "platform/ui/TableViewCell.h"

class Button;
class Label;

// The grid's owner: a tapped slot's category.
class CategoryCellDelegate {
 public:
  virtual ~CategoryCellDelegate() = default;
  virtual void pushToListFromCategory(const QVariantMap& category) = 0;
};

// One row of the local categories grid: five slots, each a round-cornered
// picture button with the category name under it. A row made for n
// categories (its reuse identifier says how many) always fills the same n
// slots; the others stay empty and cannot be tapped.
class CategoryCell : public TableViewCell {
  Q_OBJECT
 public:
  // initWithStyle:reuseIdentifier:
  explicit CategoryCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
  // The identifier of a row holding n categories ("OneCategoryCell" ...).
  static QString identifierForCount(int n);

  // setCategoryData1:WithData2:WithData3:WithData4:WithData5: (an empty map
  // is an absent category).
  void setCategoryData(const QVariantMap& d1, const QVariantMap& d2 = {}, const QVariantMap& d3 = {},
                       const QVariantMap& d4 = {}, const QVariantMap& d5 = {});
  void onClickAction(Button* sender);
  Button* creatIconViewWithFrame(const QRectF& frame, int tag);
  Label* createNameLabelWithFrame(const QRectF& frame);

  Button* iconView[5] = {};
  Label* nameLabel[5] = {};
  QVariantMap dataDictionary[5];
  CategoryCellDelegate* delegate = nullptr;

  static constexpr int kSlots = 5;
};
