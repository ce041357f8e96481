#pragma once
#include <QTextLayout>
#include <optional>

#include "platform/ui/Label.h"

// A label whose text carries a colour, a font and an underline style per
// character range. Ranges are set after the text; setText() drops them.
// A range outside the text changes nothing.
class AttributedLabel : public Label {
  Q_OBJECT
 public:
  explicit AttributedLabel(const QRectF& frame, QWidget* parent = nullptr);

  void setText(const QString& text);
  void setColor(const QColor& color, qint64 fromIndex, qint64 length);
  void setFont(const QFont& font, qint64 fromIndex, qint64 length);
  // 0 none, 1 single, 2 thick, 9 double (as the tablet numbers them).
  void setStyle(qint64 underlineStyle, qint64 fromIndex, qint64 length);
  using Label::setFont;

  // The text with its range attributes; absent without text.
  struct AttributedString {
    QString text;
    QList<QTextLayout::FormatRange> ranges;
  };
  const std::optional<AttributedString>& attString() const { return attString_; }
  // The attributes at one character (tests).
  QTextCharFormat formatAt(qint64 index) const;

 protected:
  void drawText(QPainter& p, const QRectF& r) override;

 private:
  bool validRange(qint64 from, qint64 length) const;
  void addRange(qint64 from, qint64 length, const QTextCharFormat& f);
  std::optional<AttributedString> attString_;
};
