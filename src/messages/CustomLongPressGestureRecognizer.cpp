/*
 * Starts `label` on an empty label owned here, so it is not null before the owner sets another.
 */
#include "messages/CustomLongPressGestureRecognizer.h"

#include "platform/ui/RichTextLabel.h"

CustomLongPressGestureRecognizer::CustomLongPressGestureRecognizer(Action action, QObject* parent)
    : LongPressGestureRecognizer(std::move(action), parent), emptyLabel_(std::make_unique<RichTextLabel>(QRectF())) {
  label = emptyLabel_.get();
}

// Defined here because unique_ptr needs the complete RichTextLabel to delete it.
CustomLongPressGestureRecognizer::~CustomLongPressGestureRecognizer() = default;
