#pragma once
#include <QVariantMap>

#include "platform/ui/TableViewCell.h"

class Button;
class ImageView;
class Label;
class View;

// A row of a study room: four book slots side by side, each with its cover,
// title, age and a button over the whole slot (tags 101 to 104).
class BookListCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit BookListCell(const QString& reuseIdentifier = QStringLiteral("BookListCell"), QWidget* parent = nullptr);

  View* indexOneView = nullptr;
  ImageView* bookImageView = nullptr;
  Label* bookNameLabel = nullptr;
  Label* bookAgeLabel = nullptr;
  Button* bookBtnIndexOne = nullptr;
  View* indexTwoView = nullptr;
  ImageView* bookImgViewIndexTwo = nullptr;
  Label* bookNameLabelIndexTwo = nullptr;
  Label* bookAgeLabelIndexTwo = nullptr;
  Button* bookBtnIndexTwo = nullptr;
  View* indexThreeView = nullptr;
  ImageView* bookImgViewIndexThree = nullptr;
  Label* bookNameLabelIndexThree = nullptr;
  Label* bookAgeLabelIndexThree = nullptr;
  Button* bookBtnIndexThree = nullptr;
  View* indexFourView = nullptr;
  ImageView* bookImgViewIndexFour = nullptr;
  Label* bookNameLabelIndexFour = nullptr;
  Label* bookAgeLabelIndexFour = nullptr;
  Button* bookBtnIndexFour = nullptr;

  // Slot k (1..4): its views.
  View* slotView(int k) const;
  ImageView* slotImage(int k) const;
  Label* slotName(int k) const;
  Label* slotAge(int k) const;
  Button* slotButton(int k) const;
  // Fills slot k from a book record: cover, title (two lines at most, under
  // the cover), age under the title.
  void fillSlot(int k, const QVariantMap& book);
};
