// The bubbles of the feedback chat: preparing each message's label and
// laying out its row.
#include <QPointer>

#include "messages/CustomLongPressGestureRecognizer.h"
#include "messages/CustomMethod.h"
#include "messages/FeedbackController.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextLabel.h"
#include "platform/ui/StretchableImageView.h"
#include "platform/ui/UIFont.h"
#include "platform/ui/UIImage.h"
#include "store/QivConfigUtil.h"

namespace {
constexpr qreal kLabelWidth = 631;
constexpr int kContainerX = 112;
}  // namespace

void FeedbackController::prepareLabels() {
  for (const QPointer<RichTextLabel>& l : m_labelArray)
    if (l) l->deleteLater();
  m_labelArray.clear();
  m_rowHeights.clear();
  QPointer<FeedbackController> self(this);
  for (const FeedbackMessagePtr& m : messageArr) {
    auto* label = new RichTextLabel(QRectF());
    const QString& raw = m->context;
    const QStringList links = CustomMethod::addHttpArr(raw);
    const QStringList phones = CustomMethod::addPhoneNumArr(raw);
    const QStringList emails = CustomMethod::addEmailArr(raw);
    // The text is text: escaped before it meets the markup, so that no tag
    // of the user or the server styles, hides or loads anything.
    const QString converted = CustomMethod::transformString(MarkupParser::escapeText(raw), m_emojiDic);
    const qsizetype before = wk_markupParser.images.size();
    AttributedString text = wk_markupParser.attrStringFromMarkup(
        QStringLiteral("<font strokeColor='' face='Palatino-Roman'>%1").arg(converted));
    text.setFont(UIFont::systemFont(20));
    label->setBackgroundColor(QColor(0, 0, 0, 0));
    label->setAttributedText(text);
    // Each bubble gets the pictures of its own text only.
    QList<RichTextLabel::Image> own;
    for (qsizetype i = before; i < wk_markupParser.images.size(); ++i) {
      const QVariantMap& rec = wk_markupParser.images.at(i);
      own.append({rec.value(QStringLiteral("fileName")).toString(), rec.value(QStringLiteral("location")).toInt()});
    }
    label->setImages(own);
    const QString plain = label->plainText();
    // The finders list what they found in the order of the text: each is
    // looked for after the one before it (a number that comes twice is a
    // link at both places, and the text is gone over once).
    // A number opens the dialler and an address the mail program: each link
    // carries the scheme of the program it opens.
    auto addLinks = [&](const QStringList& found, const QString& scheme) {
      qsizetype from = 0;
      for (const QString& t : found) {
        const qsizetype at = plain.indexOf(t, from);
        if (at < 0) continue;
        label->addCustomLink(QUrl(scheme + t), int(at), int(t.size()));
        from = at + t.size();
      }
    };
    addLinks(emails, QStringLiteral("mailto:"));
    addLinks(phones, QStringLiteral("tel:"));
    addLinks(links, QString());
    label->onLinkTapped = [self](const QUrl& url) {
      if (self) self->openLink(url);
    };
    label->setUnderlineLinks(true);
    label->sizeToFitWidth(kLabelWidth);
    CustomMethod::drawImage(label);
    m_labelArray.append(label);
    m_rowHeights.append(label->height());
  }
}

qint64 FeedbackController::numberOfRowsInSection(TableView*, qint64) { return messageArr.size(); }

qreal FeedbackController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  return m_rowHeights.value(path.row, 0) + 100;
}

TableViewCell* FeedbackController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  static const QString kId = QStringLiteral("messageCell");
  TableViewCell* cell = table->dequeueReusableCellWithIdentifier(kId);
  if (!cell) {
    cell = new TableViewCell(TableViewCell::Style::Default, kId);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setBackgroundColor(QColor(0, 0, 0, 0));
  }
  // A reused row drops what its earlier use added; the labels stay the pane's.
  for (RichTextLabel* label : cell->contentView()->findChildren<RichTextLabel*>()) {
    label->hide();
    label->setParent(nullptr);
  }
  for (QObject* child : cell->contentView()->children()) {
    if (!child->isWidgetType()) continue;
    auto* w = static_cast<QWidget*>(child);
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
  }
  fillCell(cell, path.row);
  return cell;
}

void FeedbackController::fillCell(TableViewCell* cell, qint64 row) {
  const FeedbackMessagePtr m = messageArr.value(row);
  RichTextLabel* label = m_labelArray.value(row);
  if (!m || !label) return;
  QWidget* content = cell->contentView();
  const int W = frame.width();
  const qreal cw = W - 224;
  const qreal w = label->width(), h = label->height();
  const bool mine = m->inOrOut == FeedbackMessage::kWritten;
  const bool narrow = w < 140;
  // The bubble's container is the strip from x 112; its parts
  // are placed in the row directly, so that a wide bubble is not clipped.
  const qreal labelX = mine ? (narrow ? cw - 175 : cw - w - 35) : 35;
  const qreal bubbleW = narrow ? 195 : w + 55;
  const qreal bubbleX = mine ? labelX - 20 : 0;
  const qreal y0 = 2.5;

  auto* container = new View(QRectF(0, 0, W, h + 100), content);
  container->setObjectName(QStringLiteral("bubbleContainer"));
  auto* bubble = new StretchableImageView(QRectF(kContainerX + bubbleX, y0 + 22.5, bubbleW, h + 65), container);
  bubble->setObjectName(QStringLiteral("bubble"));
  if (mine)
    bubble->setImage(UIImage::named(QStringLiteral("message_send_box_self.png")), QMargins(20, 38, 30, 20));
  else
    bubble->setImage(UIImage::named(QStringLiteral("message_send_box_other.png")), QMargins(30, 38, 20, 20));

  label->setParent(container);
  View::setFrameOf(label, QRectF(kContainerX + labelX, y0 + 42.5, w, h));
  label->setTextColor(mine ? QColor(255, 255, 255) : QColor(0, 0, 0));
  label->setLinkColor(mine ? QColor(255, 248, 196) : QColor(20, 110, 210));
  label->show();
  label->raise();

  auto* time = new Label(QRectF(kContainerX + (mine ? cw - 175 : (narrow ? 35 : w - 105)), y0 + 42.5 + h + 20, 140, 15),
                         container);
  time->setObjectName(QStringLiteral("timeLabel"));
  time->setText(m->createTime);
  time->setFont(UIFont::systemFont(14));
  time->setTextAlignment(Qt::AlignHCenter);
  time->setTextColor(mine ? QColor(255, 255, 255) : QColor(0, 0, 0));

  auto* avatar = new ImageView(QRectF(mine ? W - 102 : 27, 25, 75, 75), container);
  avatar->setObjectName(QStringLiteral("avatar"));
  avatar->setCornerRadius(12);
  if (mine) {
    const QString url = UserDefaults::standard().stringForKey(QString::fromLatin1(QivConfigUtil::kHeaderMiddle));
    if (url.isEmpty())
      avatar->setImage(UIImage::named(QStringLiteral("boyIcon")));
    else
      avatar->setImageWithURL(url, UIImage::named(QStringLiteral("boyIcon")));
  } else {
    avatar->setImage(UIImage::named(QStringLiteral("jiqiren.png")));
  }

  // A failed message gets a button beside its bubble (not over the text, so
  // that its links stay tappable) that sends it again.
  if (showsResend(m)) {
    auto* resend = new Button(QRectF(kContainerX + bubbleX - 48, y0 + 22.5 + (h + 65 - 40) / 2, 40, 40), container);
    resend->setObjectName(QStringLiteral("resendButton"));
    resend->setImage(UIImage::named(QStringLiteral("messageFail")));
    QPointer<FeedbackController> self(this);
    FeedbackMessagePtr message = m;
    resend->addTarget(this, [self, message](Button*) {
      if (self) self->resendMessage(message);
    });
    auto* failed = new Label(QRectF(kContainerX + bubbleX - 138, y0 + 22.5 + (h + 65) / 2 + 22, 130, 18), container);
    failed->setObjectName(QStringLiteral("failedLabel"));
    failed->setText(QStringLiteral("发送失败，点按重发"));
    failed->setFont(UIFont::systemFont(12));
    failed->setTextColor(QColor(232, 80, 80));
    failed->setTextAlignment(Qt::AlignRight);
  }

  // A long press on a bubble does nothing yet.
  auto* press = new CustomLongPressGestureRecognizer({}, container);
  press->setMinimumPressDuration(0.01);
  press->label = label;
  press->currentNum = qint32(row);
  press->attachTo(bubble);
  container->show();
}
