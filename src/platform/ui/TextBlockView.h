#pragma once
#include <QFont>
#include <QString>
#include <memory>

#include "platform/ui/View.h"

// A read-only block of wrapped text with extra space between its lines, for
// texts shown in full (descriptions, comments). It takes no touches and
// sizes itself to its text with sizeToFit(). The text is laid out once per
// width (not at every paint), and only its first kMaxShownCharacters are:
// the app's texts are a few hundred characters, a server's endless one must
// not hold the screen.
class TextBlockView : public View {
  Q_OBJECT
 public:
  static constexpr qsizetype kMaxShownCharacters = 20000;

  explicit TextBlockView(const QRectF& frame, QWidget* parent = nullptr);
  ~TextBlockView() override;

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
  // How many characters were laid out so far, all layouts together.
  qsizetype charactersLaidOut() const { return charactersLaidOut_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // The text laid out in a width (kept until the text, its font, spacing,
  // margins or the width change).
  const class QTextLayout& layoutFor(qreal width) const;
  void invalidateLayout();
  QString text_;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable qreal layoutWidth_ = -1;
  mutable qreal layoutHeight_ = 0;
  mutable qsizetype charactersLaidOut_ = 0;
  QFont font_;
  QColor color_ = QColor(0, 0, 0);
  qreal spacing_ = 0;
  qreal inset_ = 8;
};
