#pragma once
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

// A label that lays out an attributed string over as many lines as it needs:
// run delegates keep blank room for pictures, custom links are drawn
// underlined and answer a tap. After layout it reports where each picture
// it was given sits, so that its owner can lay a view over it.
class RichTextLabel : public View {
  Q_OBJECT
 public:
  // A picture to place: its file name and the index of its run delegate.
  struct Image {
    QString fileName;
    int location = 0;
  };
  // A placed picture: its file name, its frame in text-layout coordinates
  // (origin at the bottom-left, y up) and in the label's own coordinates.
  struct PlacedImage {
    QString fileName;
    QRectF layoutFrame;
    QRectF frame;
  };
  struct Link {
    QUrl url;
    int start = 0;
    int length = 0;
  };

  explicit RichTextLabel(const QRectF& frame, QWidget* parent = nullptr);
  ~RichTextLabel() override;

  void setAttributedText(const AttributedString& text);
  const AttributedString& attributedText() const { return text_; }
  QString plainText() const { return text_.string(); }
  // The colour of all text that is not a link.
  void setTextColor(const QColor& color);
  QColor textColor() const { return color_; }
  void setLinkColor(const QColor& color);
  void setUnderlineLinks(bool on);
  void setImages(const QList<Image>& images);
  const QList<Image>& images() const { return images_; }
  // A link over [start, start + length); one outside the text is ignored.
  void addCustomLink(const QUrl& url, int start, int length);
  const QList<Link>& links() const { return links_; }
  // Runs when a link is tapped.
  std::function<void(const QUrl&)> onLinkTapped;

  // Sizes the label to its text laid out in at most width points (the origin stays).
  void sizeToFitWidth(qreal width);
  // The pictures that sit at one of their run delegates (after layout).
  QList<PlacedImage> placedImages();
  // The link at a point of the label, or an empty link.
  Link linkAt(const QPointF& point);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  // Makes the document anew, laid out at this width (none when not above 0).
  void rebuild(qreal width);
  QTextDocument* document();
  AttributedString text_;
  QList<Image> images_;
  QList<Link> links_;
  QColor color_ = QColor(0, 0, 0);
  QColor linkColor_ = QColor(20, 110, 210);
  bool underline_ = true;
  std::unique_ptr<QTextDocument> doc_;
  std::unique_ptr<QObject> placeholderHandler_;
  bool dirty_ = true;
  QUrl pressed_;
};
