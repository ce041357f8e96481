#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

class RichTextLabel;

// The text helpers of a chat bubble: finders of web links, phone numbers and
// e-mail addresses, the emoji-marker converter and the step that lays the
// animated pictures over a drawn label's placeholders.
class CustomMethod {
 public:
  static QStringList addHttpArr(const QString& text);
  static QStringList addPhoneNumArr(const QString& text);
  static QStringList addEmailArr(const QString& text);
  // Known markers ("[name]") become "<img src='FILE' width='16' height='16'>".
  static QString transformString(const QString& text, const QMap<QString, QString>& emojiDic);
  // Adds an animated picture view over each placed placeholder of the label.
  // Pictures come only from the application's resources.
  static void drawImage(RichTextLabel* label);

  // What the finders and the converter find, in ICU's syntax: every match,
  // left to right and without overlap.
  static const QString kHttpPattern;
  static const QString kPhonePattern;
  static const QString kEmailPattern;
  static const QString kEmojiPattern;
};
