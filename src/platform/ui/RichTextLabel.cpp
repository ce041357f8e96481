#include "platform/ui/RichTextLabel.h"

#include <QAbstractTextDocumentLayout>
#include <algorithm>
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
  color_ = color;
  dirty_ = true;
  update();
}

void RichTextLabel::setLinkColor(const QColor& color) {
  linkColor_ = color;
  dirty_ = true;
  update();
}

void RichTextLabel::setUnderlineLinks(bool on) {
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
  // Each link's address as text, made once (not again at each of its characters).
  QStringList hrefs;
  for (const Link& l : links_) hrefs.append(l.url.toString());
  auto formatFor = [&](int i) {
    QTextCharFormat f = text_.formatAt(i);
    f.setForeground(color_);
    for (qsizetype k = 0; k < links_.size(); ++k) {
      const Link& l = links_.at(k);
      if (i >= l.start && i < l.start + l.length) {
        f.setForeground(linkColor_);
        f.setFontUnderline(underline_);
        f.setAnchor(true);
        f.setAnchorHref(hrefs.at(k));
      }
    }
    return f;
  };
  // Characters are inserted in runs of one format; line ends become spaces
  // of the layout's own line breaks. One edit: the layout is made once, at
  // its end, and not again after every run.
  cursor.beginEditBlock();
  // Where the format can change: at the ends of the string's formats and of
  // the links, and around each picture. Runs are made of the pieces between
  // them (comparing formats a piece, not a character, at a time).
  QList<int> cuts{int(s.size())};
  for (const QTextLayout::FormatRange& r : text_.ranges()) cuts << r.start << r.start + r.length;
  for (const Link& l : links_) cuts << l.start << l.start + l.length;
  for (auto it = text_.runDelegates().cbegin(); it != text_.runDelegates().cend(); ++it) cuts << it.key() << it.key() + 1;
  std::sort(cuts.begin(), cuts.end());
  const auto nextCut = [&](int at) { return std::min(*std::upper_bound(cuts.cbegin(), cuts.cend(), at), int(s.size())); };
  int i = 0;
  while (i < s.size()) {
    if (auto size = text_.runDelegateAt(i)) {
      QTextCharFormat f;
      f.setObjectType(kPlaceholderObject);
      f.setProperty(WidthProperty, qBound<qreal>(0, size->width(), 4096));
      f.setProperty(HeightProperty, qBound<qreal>(0, size->height(), 4096));
      cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
      ++i;
      continue;
    }
    const QTextCharFormat f = formatFor(i);
    int j = nextCut(i);
    while (j < s.size() && !text_.runDelegateAt(j) && formatFor(j) == f) j = nextCut(j);
    QString run = s.mid(i, j - i);
    run.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    run.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    run.replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(run, f);
    i = j;
  }
  cursor.endEditBlock();
  dirty_ = false;
}

void RichTextLabel::sizeToFitWidth(qreal width) {
  if (dirty_ || !doc_) rebuild(width);
  QTextDocument* doc = doc_.get();
  // Every change of the width lays the whole text out again: only real changes are made.
  if (doc->textWidth() != width) doc->setTextWidth(width);
  const qreal ideal = qMin(width, doc->idealWidth());
  const qreal fitted = qMax<qreal>(1, std::ceil(ideal));
  if (doc->textWidth() != fitted) doc->setTextWidth(fitted);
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
