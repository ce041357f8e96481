#pragma once
#include <QDateTime>
#include <QString>

// Date parsing, formatting and elapsed calendar time, in local time. "Now" is
// the app's Clock, so tests can fix it.
class DateHelper {
 public:
  static QString dateFormatString();       // "yyyy-MM-dd"
  static QString timestampFormatString();  // "yyyy-MM-dd HH:mm:ss"
  static QString dbFormatString();         // the same as timestampFormatString()

  // Parses with dbFormatString(); an invalid QDateTime when the text does not match.
  static QDateTime dateFromString(const QString& text);
  static QDateTime dateFromString(const QString& text, const QString& format);
  static QString stringFromDate(const QDateTime& date, const QString& format);
  static QString stringWithFormat(const QDateTime& date, const QString& format);

  // Whole calendar years / months from the date to now: a unit counts only
  // once the same day and time of the next year or month has been reached.
  // Negative for a date in the future, truncated toward zero. monthsAgo is
  // not reduced to a year. An invalid date gives 0.
  static int yearsAgo(const QDateTime& date);
  static int monthsAgo(const QDateTime& date);
};
