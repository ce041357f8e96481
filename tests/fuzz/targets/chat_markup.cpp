// The chat's markup. With the first byte even, the rest is a message text of
// the feedback chat (the user's or a reply of the service) as the chat shows
// it: links, phone numbers and e-mail addresses found, emoji names turned
// into pictures, the text laid out in its bubble. With it odd, the rest goes
// to the markup parser as markup ("<font ...>" and "<img ...>" tags) and the
// result is laid out in a label of the chat's width.
#include <QPointer>

#include "FuzzApp.h"
#include "FuzzSupport.h"
#include "messages/FeedbackController.h"
#include "messages/MarkupParser.h"
#include "model/FeedbackMessage.h"
#include "platform/ui/RichTextLabel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::start();
  if (size < 1) return 0;
  FuzzApp::hub();
  const QString text = QString::fromUtf8(FuzzSupport::bytes(data + 1, size - 1));
  if (data[0] & 1) {
    MarkupParser parser;
    const AttributedString first = parser.attrStringFromMarkup(text);
    // The style a tag set carries into the next conversion.
    parser.attrStringFromMarkup(text);
    RichTextLabel label(QRectF(0, 0, 560, 40));
    label.setAttributedText(first);
    QList<RichTextLabel::Image> images;
    for (const QVariantMap& rec : parser.images)
      images.append({rec.value(QStringLiteral("fileName")).toString(), rec.value(QStringLiteral("location")).toInt()});
    label.setImages(images);
    label.sizeToFitWidth(560);
    MarkupParser::escapedString(text);
    MarkupParser::escapeText(text);
    return 0;
  }
  // The chat is made once: every message goes through the same one.
  static QPointer<FeedbackController> chat;
  if (!chat) {
    chat = new FeedbackController(QRect(0, 0, 820, 624));
    chat->view();
  }
  chat->messageArr = {FeedbackMessage::initWithGuestBookId(QStringLiteral("1"), 1, QStringLiteral("10001"),
                                                            QString(), text, QStringLiteral("2026-12-13 08:00:00")),
                      FeedbackMessage::initWithGuestBookId(QStringLiteral("2"), 0, QStringLiteral("10001"),
                                                            QStringLiteral("7"), text, QStringLiteral("2026-12-13 08:01:00"))};
  chat->prepareLabels();
  FuzzSupport::settle();
  FuzzApp::tidy();
  return 0;
}
