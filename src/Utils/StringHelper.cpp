/*
 * Tells absent or placeholder text from real content and finds blanks; the QVariant overload
 * settles invalid and null values, then passes strings to the QString one.
 */
#include "Utils/StringHelper.h"

bool StringHelper::isEmpty(const QString& text) {
  return text.isEmpty() || text == QLatin1String("null") || text == QLatin1String("NULL");
}

bool StringHelper::isEmpty(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return true;
  if (value.typeId() == QMetaType::QString) return isEmpty(value.toString());
  return false;
}

bool StringHelper::isContainSpace(const QString& text) { return text.contains(QLatin1Char(' ')); }
