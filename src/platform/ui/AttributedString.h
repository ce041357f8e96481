#pragma once
#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <optional>

// A text with attributes per character range (a colour, a font, a stroke), and
// run delegates: single characters that the layout replaces by a blank box of
// a given advance width and ascent (room for a picture laid over it later).
class AttributedString {
 public:
  // Extra character-format properties for what QTextCharFormat has no field.
  enum Property { StrokeColor = QTextFormat::UserProperty + 1, StrokeWidth };

  const QString& string() const { return text_; }
  int length() const { return int(text_.size()); }
  void append(const QString& text, const QTextCharFormat& format = QTextCharFormat());
  // Appends one character whose only attribute is a run delegate of that size
  // (advance width = size.width(), ascent = size.height(), descent 0).
  void appendRunDelegate(QChar c, const QSizeF& size);
  // Sets the font of the whole string (other attributes stay).
  void setFont(const QFont& font);
  void setForeground(const QColor& color);

  QTextCharFormat formatAt(int index) const;
  std::optional<QSizeF> runDelegateAt(int index) const;
  const QMap<int, QSizeF>& runDelegates() const { return delegates_; }
  // The ranges with their formats, in order, covering the attributed text.
  const QList<QTextLayout::FormatRange>& ranges() const { return ranges_; }

 private:
  QString text_;
  QList<QTextLayout::FormatRange> ranges_;
  QMap<int, QSizeF> delegates_;
};
