#pragma once
#include <QFont>

#include "platform/ui/View.h"

// A text label: one line elided at the tail (numberOfLines 1, the default),
// a fixed number of wrapped lines, or as many as fit (numberOfLines 0).
// Only the first kMaxLaidOutCharacters of the text are measured and drawn:
// more never fits a label on this screen, and laying out millions of
// characters (a damaged or hostile name) would hold the screen for minutes.
class Label : public View {
  Q_OBJECT
 public:
  static constexpr qsizetype kMaxLaidOutCharacters = 4000;

  explicit Label(QWidget* parent = nullptr);
  explicit Label(const QRectF& frame, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  void setFont(const QFont& font);
  QFont font() const { return font_; }
  void setTextColor(const QColor& c);
  QColor textColor() const { return color_; }
  void setHighlightedTextColor(const QColor& c);
  void setHighlighted(bool on);
  bool isHighlighted() const { return highlighted_; }
  // Qt::AlignLeft (default), Qt::AlignHCenter, Qt::AlignRight; text is
  // always centred vertically as a block.
  void setTextAlignment(Qt::Alignment a);
  Qt::Alignment textAlignment() const { return align_; }
  void setNumberOfLines(int n);
  int numberOfLines() const { return lines_; }
  void setShadow(const QColor& color, const QPointF& offset);
  // Shrinks the font down to minimumSize so that one line fits the width.
  void setAdjustsFontSizeToFitWidth(bool on, qreal minimumSize = 8);

  // The rectangle the text takes within bounds when drawn in at most n lines.
  QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
  QSize sizeThatFits(const QSize& size) const;
  void sizeToFit();

 protected:
  // The part of the text that is laid out (at most kMaxLaidOutCharacters).
  const QString& shownText() const { return shown_; }
  void paintEvent(QPaintEvent* e) override;
  // Draws the text into r (subclasses that draw rich text override it).
  virtual void drawText(class QPainter& p, const QRectF& r);
  QFont effectiveFont(qreal width) const;

 private:
  // The lines drawn into r in font f, each at the top left of its line;
  // kept while the text, the font, the room and the alignment stay.
  const QList<std::pair<QPointF, QString>>& laidOut(const QFont& f, const QRectF& r);
  struct Layout {
    QString text;
    QFont font;
    QRectF rect;
    int lines = -1;
    Qt::Alignment align;
    QList<std::pair<QPointF, QString>> runs;
  };
  Layout laid_;
  QString text_;
  QString shown_;  // the part of the text that is laid out
  QFont font_;
  QColor color_ = QColor(0, 0, 0);
  QColor highlightedColor_;
  QColor shadowColor_;
  QPointF shadowOffset_;
  bool highlighted_ = false;
  Qt::Alignment align_ = Qt::AlignLeft;
  int lines_ = 1;
  bool shrink_ = false;
  qreal minSize_ = 8;
};
