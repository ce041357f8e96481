#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "platform/ui/Label.h"
#include "platform/ui/UIFont.h"

// Texts of several paragraphs: an empty line between two paragraphs is one
// line high, as many empty lines as there are.
TEST(Label, EmptyLinesOfAMultiLineTextTakeOneLineEach) {
  Label label(QRectF(0, 0, 400, 10));
  label.setFont(UIFont::systemFont(18));
  label.setNumberOfLines(0);
  auto linesOf = [&](const QString& text) {
    label.setText(text);
    const qreal lineHeight = label.sizeThatFits(QSize(400, 10000)).height();
    label.setText(QStringLiteral("一"));
    const qreal one = label.sizeThatFits(QSize(400, 10000)).height();
    return qRound(lineHeight / one);
  };
  struct Case {
    QString text;
    int lines;
  };
  for (const Case& c : {Case{"一", 1}, Case{"一\n二", 2}, Case{"一\n\n二", 3}, Case{"一\n\n\n二", 4}, Case{"\n", 2}})
    EXPECT_EQ(linesOf(c.text), c.lines) << c.text.toStdString();
}
