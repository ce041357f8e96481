#pragma once
#include <QPointer>
#include <memory>

#include "platform/ui/GestureRecognizers.h"

class RichTextLabel;

// The long-press recogniser of a chat bubble: it carries the bubble's label
// (an empty one of its own until the owner hands the bubble's) and a number
// for its owner.
class CustomLongPressGestureRecognizer : public LongPressGestureRecognizer {
  Q_OBJECT
 public:
  explicit CustomLongPressGestureRecognizer(Action action = {}, QObject* parent = nullptr);
  ~CustomLongPressGestureRecognizer() override;
  qint32 currentNum = 0;
  QPointer<RichTextLabel> label;

 private:
  std::unique_ptr<RichTextLabel> emptyLabel_;
};
