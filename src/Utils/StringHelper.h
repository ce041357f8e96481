#pragma once
#include <QString>
#include <QVariant>

// Two text checks used on server fields and form inputs.
class StringHelper {
 public:
  // True for an absent value, a JSON null, and the texts "", "null" and
  // "NULL"; false for anything else ("Null", " ", "0", any number).
  static bool isEmpty(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return true;
    return value.typeId() == QMetaType::QString && isEmpty(value.toString());
  }
  static bool isEmpty(const QString& text) {
    return text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("NULL");
  }
  static bool isEmpty(const char* text) { return isEmpty(text ? QString::fromUtf8(text) : QString()); }

  // True when the text contains at least one blank (U+0020); other white
  // space does not count.
  static bool isContainSpace(const QString& text) { return text.contains(QLatin1Char(' ')); }
};
