/*
 * Converts between text and dates, and counts the whole months or years from a date to the Clock's
 * now. Both counts make a rough estimate from the calendar fields alone, then let wholeUnits
 * correct it by adding units to the start date.
 */
#include "Utils/DateHelper.h"

#include <QLocale>

#include "platform/Clock.h"

QString DateHelper::dateFormatString() { return QStringLiteral("yyyy-MM-dd"); }
QString DateHelper::timestampFormatString() { return QStringLiteral("yyyy-MM-dd HH:mm:ss"); }
QString DateHelper::dbFormatString() { return timestampFormatString(); }

QDateTime DateHelper::dateFromString(const QString& text) { return dateFromString(text, dbFormatString()); }

QDateTime DateHelper::dateFromString(const QString& text, const QString& format) {
  if (text.isEmpty() || format.isEmpty()) return QDateTime();
  QDateTime d = QDateTime::fromString(text, format);
  if (!d.isValid()) return QDateTime();
  return d;
}

QString DateHelper::stringFromDate(const QDateTime& date, const QString& format) {
  return stringWithFormat(date, format);
}

QString DateHelper::stringWithFormat(const QDateTime& date, const QString& format) {
  // An invalid date gives a null string, so callers can pass on a failed parse unchecked.
  if (!date.isValid()) return QString();
  return date.toLocalTime().toString(format);
}

namespace {
// Counts whole steps of `step` (years or months) from `from` to `to`.
template <class AddFn>
int wholeUnits(const QDateTime& from, const QDateTime& to, int estimate, AddFn add) {
  // Each trial adds n units to the original start instead of stepping from the last result,
  // because a month end shortened by one step would stay shortened.
  int n = estimate;
  // Walk the estimate back until it does not overshoot, then forward while a
  // further unit still fits; a calendar count truncates toward zero.
  if (to >= from) {
    while (n > 0 && add(from, n) > to) --n;
    while (add(from, n + 1) <= to) ++n;
  } else {
    while (n < 0 && add(from, n) < to) ++n;
    while (add(from, n - 1) >= to) --n;
  }
  return n;
}
}  // namespace

int DateHelper::monthsAgo(const QDateTime& date) {
  if (!date.isValid()) return 0;
  const QDateTime from = date.toLocalTime();
  const QDateTime to = Clock::now().toLocalTime();
  // From 15 November 2023 to 10 February 2024 this gives 12 + (2 - 11) = 3; three months on is 15
  // February, past the end, so the count drops to 2.
  const int estimate = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
  return wholeUnits(from, to, estimate, [](const QDateTime& d, int n) { return d.addMonths(n); });
}

int DateHelper::yearsAgo(const QDateTime& date) {
  if (!date.isValid()) return 0;
  const QDateTime from = date.toLocalTime();
  const QDateTime to = Clock::now().toLocalTime();
  const int estimate = to.date().year() - from.date().year();
  // addYears turns 29 February into 28 February in a common year, so the year counts from that
  // day.
  return wholeUnits(from, to, estimate, [](const QDateTime& d, int n) { return d.addYears(n); });
}
