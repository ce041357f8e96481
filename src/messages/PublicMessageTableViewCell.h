#pragma once
#include "platform/ui/TableViewCell.h"

class ImageView;
class Label;

// A row of the announcement list: the subject, its time under it, a
// disclosure arrow and a separator line.
class PublicMessageTableViewCell : public TableViewCell {
  Q_OBJECT
 public:
  explicit PublicMessageTableViewCell(const QString& reuseIdentifier, QWidget* parent = nullptr);
  void setRecord(const QString& subject, const QString& time);
  Label* textLabel = nullptr;
  Label* detailTextLabel = nullptr;
  View* segLine = nullptr;
  ImageView* accessory = nullptr;

 protected:
  void layoutSubviews() override;
};
