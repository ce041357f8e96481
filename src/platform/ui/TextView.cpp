/*
 * Gives a plain-text editor the app's font, border and colours as it is built, and shows it there
 * and then only when it has a parent.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/UIFont.h"
#include "platform/ui/View.h"

TextView::TextView(const QRectF& frame, QWidget* parent) : QPlainTextEdit(parent) {
  View::setFrameOf(this, frame);
  setFont(UIFont::systemFont(16));
  setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1.5px solid #D9EEEF; border-radius: 8px; padding: 4px;"
                               " color: #4A5A6A; background: white; selection-background-color: #73E1E6; }"));
  if (parent) setVisible(true);
}

void TextView::setFontSize(qreal size) { setFont(UIFont::systemFont(size)); }
