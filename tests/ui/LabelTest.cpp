#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImage>
#include <functional>

#include "platform/ui/Label.h"
#include "platform/ui/TextBlockView.h"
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

// A label painted again after any change of what its lines depend on shows
// what a new label with the same settings shows (its lines are kept between
// paints only while nothing they depend on changed).
TEST(Label, APaintAfterEachChangeMatchesAFreshLabel) {
  struct Setting {
    QString text = QStringLiteral("0:01/5:30");
    int pixelSize = 13;
    QSize size{100, 20};
    Qt::Alignment align = Qt::AlignRight;
    int lines = 1;
  };
  auto apply = [](Label& l, const Setting& s) {
    l.resize(s.size);
    l.setFont(UIFont::systemFont(s.pixelSize));
    l.setTextAlignment(s.align);
    l.setNumberOfLines(s.lines);
    l.setText(s.text);
  };
  auto picture = [](Label& l) {
    QImage image(QSize(220, 60), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    l.render(&image);
    return image;
  };
  const Setting start;
  struct Change {
    const char* what;
    std::function<void(Setting&)> change;
  };
  const Change changes[] = {
      {"text", [](Setting& s) { s.text = QStringLiteral("0:02/5:30"); }},
      {"text that no longer fits", [](Setting& s) { s.text = QStringLiteral("很久很久以前，有一只小兔子"); }},
      {"font", [](Setting& s) { s.pixelSize = 17; }},
      {"width", [](Setting& s) { s.size = QSize(60, 20); }},
      {"height, two lines", [](Setting& s) {
         s.text = QStringLiteral("很久很久以前，有一只小兔子");
         s.lines = 2;
         s.size = QSize(100, 50);
       }},
      {"alignment", [](Setting& s) { s.align = Qt::AlignLeft; }},
      {"number of lines", [](Setting& s) {
         s.text = QStringLiteral("很久很久以前，有一只小兔子");
         s.size = QSize(100, 50);
         s.lines = 0;
       }},
  };
  for (const Change& c : changes) {
    Label kept;
    apply(kept, start);
    picture(kept);  // laid out once with the first setting
    Setting next = start;
    c.change(next);
    apply(kept, next);
    Label fresh;
    apply(fresh, next);
    EXPECT_EQ(picture(kept), picture(fresh)) << "after a change of " << c.what;
  }
}

// Texts far beyond anything the app shows (a damaged record, a hostile
// answer): measuring and drawing them takes no longer than a screenful.
namespace {
QString hugeText(qsizetype characters) {
  const QString unit = QStringLiteral("很久很久以前，有一只小兔子 once upon a time ");
  QString text;
  text.reserve(characters + unit.size());
  while (text.size() < characters) text += unit;
  text.truncate(characters);
  return text;
}
}  // namespace

TEST(Label, SeventeenMillionCharacterNamesAreMeasuredAndDrawnQuickly) {
  const QString name = hugeText(17 * 1000 * 1000);
  for (int lines : {1, 2, 0}) {
    SCOPED_TRACE(lines);
    QElapsedTimer t;
    t.start();
    Label label(QRectF(0, 0, 300, 120));
    label.setFont(UIFont::systemFont(17));
    label.setNumberOfLines(lines);
    label.setAdjustsFontSizeToFitWidth(lines == 1, 10);
    label.setText(name);
    EXPECT_EQ(label.text().size(), name.size()) << "the text itself is kept whole";
    const QSize fits = label.sizeThatFits(QSize(300, 0));
    EXPECT_GT(fits.width(), 0);
    QImage canvas(300, 120, QImage::Format_ARGB32);
    for (int i = 0; i < 5; ++i) label.render(&canvas);
    EXPECT_LT(t.elapsed(), 3000);
  }
}

TEST(TextBlockView, AFiftyMegabyteDescriptionIsLaidOutOncePerWidthAndOnlyInPart) {
  const QString description = hugeText(25 * 1000 * 1000);  // 50 MB of text
  TextBlockView view(QRectF(0, 0, 748, 100));
  view.setFont(UIFont::systemFont(16));
  view.setLineSpacing(6);
  view.setText(description);
  view.sizeToFit();
  EXPECT_GT(view.height(), 100);
  EXPECT_EQ(view.text().size(), description.size()) << "the text itself is kept whole";
  // Only the shown part (and the ellipsis after it) is laid out.
  const qsizetype once = view.charactersLaidOut();
  EXPECT_GE(once, TextBlockView::kMaxShownCharacters - 1);
  EXPECT_LE(once, TextBlockView::kMaxShownCharacters + 1);
  // Painting again and again at the same width lays nothing out again.
  QImage canvas(748, 400, QImage::Format_ARGB32);
  for (int i = 0; i < 20; ++i) view.render(&canvas, QPoint(), QRegion(0, i * 10, 748, 400));
  EXPECT_EQ(view.charactersLaidOut(), once);
  // A new width is laid out anew.
  const qreal tall = view.heightForWidth(748);
  EXPECT_EQ(view.charactersLaidOut(), once);
  EXPECT_GT(view.heightForWidth(300), tall);
  EXPECT_EQ(view.charactersLaidOut(), 2 * once);
}
