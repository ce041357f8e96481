/*
 * Runs one byte string through the chat's link finders, markup parser and label, and returns the
 * first broken rule as text, or an empty string when all hold. The input is parsed twice: once as
 * live markup, whose result and picture records go on to the label, and once escaped, where it
 * must come through as plain text.
 */
#include "ChatMarkupInput.h"

#include "messages/CustomMethod.h"
#include "messages/MarkupParser.h"
#include "platform/ui/RichTextLabel.h"

QString runChatMarkupInput(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  const QMap<QString, QString> emoji{{QStringLiteral("[微笑]"), QStringLiteral("smile.gif")}};
  for (const QString& found : CustomMethod::addHttpArr(text) + CustomMethod::addPhoneNumArr(text) +
                                  CustomMethod::addEmailArr(text))
    if (!text.contains(found)) return QStringLiteral("a finder answered text that is not in the input");

  // The bytes as markup.
  MarkupParser parser;
  const AttributedString raw = parser.attrStringFromMarkup(CustomMethod::transformString(text, emoji));
  // The parser ends its result with one space, so even empty input gives a space here.
  if (!raw.string().endsWith(QLatin1Char(' '))) return QStringLiteral("markup result does not end in a space");
  if (raw.runDelegates().size() != parser.images.size()) return QStringLiteral("placeholders and records differ");
  for (const QVariantMap& rec : parser.images) {
    const int at = rec.value(QStringLiteral("location")).toInt();
    if (!raw.runDelegateAt(at)) return QStringLiteral("a record points at no placeholder");
  }

  // The bytes as the chat shows them: escaped, they come back as they were.
  MarkupParser chat;
  AttributedString shown = chat.attrStringFromMarkup(
      QStringLiteral("<font strokeColor='' face='Palatino-Roman'>%1").arg(MarkupParser::escapeText(text)));
  if (shown.string() != text + QLatin1Char(' ')) return QStringLiteral("escaped text did not pass unchanged");
  if (!chat.images.isEmpty()) return QStringLiteral("escaped text made a picture");

  RichTextLabel label{QRectF()};
  label.setAttributedText(raw);
  QList<RichTextLabel::Image> images;
  for (const QVariantMap& rec : parser.images)
    images.append({rec.value(QStringLiteral("fileName")).toString(), rec.value(QStringLiteral("location")).toInt()});
  label.setImages(images);
  // Links are searched again in the label's own text, because their ranges must index that text
  // and not the input. A link that occurs twice gets its first position both times.
  const QString plain = label.plainText();
  for (const QString& link : CustomMethod::addHttpArr(plain)) {
    const int at = int(plain.indexOf(link));
    label.addCustomLink(QUrl(link), at, int(link.size()));
  }
  label.sizeToFitWidth(631);
  // One unit of slack over the 631 asked for: a width of 632 passes, 633 fails.
  if (label.width() > 632) return QStringLiteral("label wider than its limit");
  CustomMethod::drawImage(&label);
  return QString();
}
