#pragma once
#include <QFont>
#include <QString>

#include "platform/ui/View.h"

// A read-only block of wrapped text with extra space between its lines, for
// texts shown in full (descriptions, comments). It takes no touches and
// sizes itself to its text with sizeToFit().
class TextBlockView : public View {
  Q_OBJECT
 public:
  explicit TextBlockView(const QRectF& frame, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  void setFont(const QFont& font);
  QFont font() const { return font_; }
  void setTextColor(const QColor& color);
  void setLineSpacing(qreal spacing);
  qreal lineSpacing() const { return spacing_; }
  // Inner margins around the text (default 8 points on every side).
  void setTextInset(qreal inset);

  // The height the text takes at a width, margins included.
  qreal heightForWidth(qreal width) const;
  // Keeps the width and takes the height of the text.
  void sizeToFit();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // Lays the text out in a width; answers the text's height.
  qreal layout(qreal width, class QTextLayout& layout) const;
  QString text_;
  QFont font_;
  QColor color_ = QColor(0, 0, 0);
  qreal spacing_ = 0;
  qreal inset_ = 8;
};
