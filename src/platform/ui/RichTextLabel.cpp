#include "platform/ui/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <algorithm>
#include <set>
#include <vector>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextObjectInterface>

namespace {
constexpr int kPlaceholderObject = QTextFormat::UserObject + 7;
enum { WidthProperty = QTextFormat::UserProperty + 20, HeightProperty };

// The blank box of a run delegate: it takes its width and stands on the
// base line with its height as ascent; it draws nothing.
class PlaceholderHandler : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& f) override {
    return QSizeF(f.doubleProperty(WidthProperty), f.doubleProperty(HeightProperty));
  }
  void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};
}  // namespace

RichTextLabel::RichTextLabel(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

RichTextLabel::~RichTextLabel() = default;

void RichTextLabel::setAttributedText(const AttributedString& text) {
  text_ = text;
  links_.clear();
  dirty_ = true;
  update();
}

void RichTextLabel::setTextColor(const QColor& color) {
  // The same colour again (a row filled anew) keeps the laid-out text.
  if (color_ == color) return;
  color_ = color;
  dirty_ = true;
  update();
}

void RichTextLabel::setLinkColor(const QColor& color) {
  // The same colour again (a row filled anew) keeps the laid-out text.
  if (linkColor_ == color) return;
  linkColor_ = color;
  dirty_ = true;
  update();
}

void RichTextLabel::setUnderlineLinks(bool on) {
  if (underline_ == on) return;
  underline_ = on;
  dirty_ = true;
  update();
}

void RichTextLabel::setImages(const QList<Image>& images) { images_ = images; }

void RichTextLabel::addCustomLink(const QUrl& url, int start, int length) {
  if (start < 0 || length <= 0 || start + length > text_.length()) return;
  links_.append({url, start, length});
  dirty_ = true;
  update();
}

QTextDocument* RichTextLabel::document() {
  if (dirty_ || !doc_) rebuild(doc_ ? doc_->textWidth() : -1);
  return doc_.get();
}

void RichTextLabel::rebuild(qreal width) {
  doc_ = std::make_unique<QTextDocument>();
  doc_->setDocumentMargin(0);
  doc_->setUndoRedoEnabled(false);
  // The width first: the text is laid out once, as it is inserted.
  if (width > 0) doc_->setTextWidth(width);
  if (!placeholderHandler_) placeholderHandler_ = std::make_unique<PlaceholderHandler>();
  doc_->documentLayout()->registerHandler(kPlaceholderObject, placeholderHandler_.get());
  const QString& s = text_.string();
  QTextCursor cursor(doc_.get());
  // Where the format can change: at the ends of the string's formats and of
  // the links, and around each picture. The text goes in as runs of one
  // format made of the pieces between them, in one pass over the pieces.
  QList<int> cuts{0, int(s.size())};
  for (const QTextLayout::FormatRange& r : text_.ranges()) cuts << r.start << r.start + r.length;
  for (const Link& l : links_) cuts << l.start << l.start + l.length;
  for (auto it = text_.runDelegates().cbegin(); it != text_.runDelegates().cend(); ++it) cuts << it.key() << it.key() + 1;
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  // The links over each piece, from their starts and ends in order (what a
  // tap opens is found in links_, linkAt).
  struct Edge {
    int at;
    qsizetype link;
    bool starts;
  };
  std::vector<Edge> edges;
  edges.reserve(size_t(links_.size()) * 2);
  for (qsizetype k = 0; k < links_.size(); ++k) {
    edges.push_back({links_.at(k).start, k, true});
    edges.push_back({links_.at(k).start + links_.at(k).length, k, false});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
  std::set<qsizetype> over;
  size_t passed = 0;
  // Each format is made once: that of the string's range (or of text outside
  // them) in the text's colour, or in the links' look.
  const QList<QTextLayout::FormatRange>& ranges = text_.ranges();
  QHash<qsizetype, QTextCharFormat> made;
  // The format of the piece at i; i grows from call to call.
  auto formatOfPieceAt = [&](int i) {
    for (; passed < edges.size() && edges[passed].at <= i; ++passed) {
      if (edges[passed].starts)
        over.insert(edges[passed].link);
      else
        over.erase(edges[passed].link);
    }
    const auto after = std::upper_bound(ranges.cbegin(), ranges.cend(), i,
                                        [](int at, const QTextLayout::FormatRange& r) { return at < r.start; });
    const qsizetype range = after - ranges.cbegin() - 1;
    const bool inRange = range >= 0 && i < ranges.at(range).start + ranges.at(range).length;
    const qsizetype key = (inRange ? range + 1 : 0) * 2 + (over.empty() ? 0 : 1);
    auto known = made.constFind(key);
    if (known != made.constEnd()) return *known;
    QTextCharFormat f = inRange ? ranges.at(range).format : QTextCharFormat();
    f.setForeground(color_);
    if (!over.empty()) {
      f.setForeground(linkColor_);
      f.setFontUnderline(underline_);
      f.setAnchor(true);
    }
    return *made.insert(key, f);
  };
  // Line ends become line separators of the layout's own line breaks. One
  // edit: the layout is made once, at its end, and not again after every run.
  cursor.beginEditBlock();
  QString run;
  QTextCharFormat runFormat;
  auto insertRun = [&] {
    if (run.isEmpty()) return;
    run.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    run.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    run.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(run, runFormat);
    run.clear();
  };
  for (qsizetype k = 0; k + 1 < cuts.size(); ++k) {
    const int i = cuts.at(k), end = cuts.at(k + 1);
    if (i < 0 || end > s.size()) continue;
    if (auto size = text_.runDelegateAt(i)) {
      insertRun();
      QTextCharFormat f;
      f.setObjectType(kPlaceholderObject);
      f.setProperty(WidthProperty, qBound<qreal>(0, size->width(), 4096));
      f.setProperty(HeightProperty, qBound<qreal>(0, size->height(), 4096));
      cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
      continue;
    }
    const QTextCharFormat f = formatOfPieceAt(i);
    if (!run.isEmpty() && f != runFormat) insertRun();
    if (run.isEmpty()) runFormat = f;
    run += QStringView(s).sliced(i, end - i);
  }
  insertRun();
  cursor.endEditBlock();
  dirty_ = false;
}

void RichTextLabel::sizeToFitWidth(qreal width) {
  if (dirty_ || !doc_) rebuild(width);
  QTextDocument* doc = doc_.get();
  // Every change of the width lays the whole text out again: only real changes are made.
  if (doc->textWidth() != width) doc->setTextWidth(width);
  // The label takes the width of its longest line. Left-aligned text stays
  // laid out at the width it was given, where its lines break as they would
  // at the narrower one (every line fits in either): laying a long text out
  // again would double the work. Text that runs from the right is laid out
  // again, so that it ends at the label's right edge.
  const qreal ideal = qMin(width, doc->idealWidth());
  const qreal fitted = qMax<qreal>(1, std::ceil(ideal));
  bool fromTheRight = false;
  for (QTextBlock b = doc->begin(); b.isValid() && !fromTheRight; b = b.next())
    fromTheRight = b.textDirection() == Qt::RightToLeft;
  if (fromTheRight && doc->textWidth() != fitted) doc->setTextWidth(fitted);
  const QSizeF size = doc->size();
  setFrame(QRectF(pos(), QSizeF(std::ceil(ideal), std::ceil(size.height()))));
}

QList<RichTextLabel::PlacedImage> RichTextLabel::placedImages() {
  QList<PlacedImage> out;
  QTextDocument* doc = document();
  const qreal h = height();
  for (const Image& img : images_) {
    const auto size = text_.runDelegateAt(img.location);
    if (!size) continue;
    const QTextBlock block = doc->findBlock(img.location);
    QTextLayout* layout = block.layout();
    if (!layout) continue;
    const int inBlock = img.location - block.position();
    const QTextLine line = layout->lineForTextPosition(inBlock);
    if (!line.isValid()) continue;
    const QPointF origin = doc->documentLayout()->blockBoundingRect(block).topLeft();
    const qreal x = origin.x() + line.cursorToX(inBlock);
    const qreal baseline = origin.y() + line.y() + line.ascent();
    const QRectF frame(x, baseline - size->height(), size->width(), size->height());
    out.append({img.fileName, QRectF(frame.x(), h - frame.bottom(), frame.width(), frame.height()), frame});
  }
  return out;
}

RichTextLabel::Link RichTextLabel::linkAt(const QPointF& point) {
  QTextDocument* doc = document();
  const int pos = doc->documentLayout()->hitTest(point, Qt::ExactHit);
  if (pos < 0) return {};
  for (const Link& l : links_)
    if (pos >= l.start && pos < l.start + l.length) return l;
  return {};
}

void RichTextLabel::paintEvent(QPaintEvent* e) {
  View::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.palette.setColor(QPalette::Text, color_);
  // Only the lines in the area to paint (a long message is many screens high).
  ctx.clip = QRectF(e->rect());
  document()->documentLayout()->draw(&p, ctx);
}

void RichTextLabel::mousePressEvent(QMouseEvent* e) {
  const Link l = linkAt(e->position());
  pressed_ = l.url;
  if (pressed_.isEmpty()) {
    e->ignore();
    return;
  }
  e->accept();
}

void RichTextLabel::mouseReleaseEvent(QMouseEvent* e) {
  const QUrl pressed = pressed_;
  pressed_ = QUrl();
  if (pressed.isEmpty()) {
    e->ignore();
    return;
  }
  const Link l = linkAt(e->position());
  if (l.url == pressed && onLinkTapped) onLinkTapped(pressed);
  e->accept();
}

#include "RichTextLabel.moc"
