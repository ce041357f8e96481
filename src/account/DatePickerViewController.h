#pragma once
#include <QDate>
#include <QPointer>
#include <QString>

#include "platform/ui/ViewController.h"

class DatePicker;
class Popover;
class QWidget;

// The birthday picker shown in a popover: one date wheel, date only, 320 x 216.
// It opens on showDate ("yyyy-MM-dd"), else on the default birthday, and keeps
// the choice between ten years back and ten months ahead. It reports nothing:
// its owner reads the wheel's date when the popover is closed by a touch outside.
class DatePickerViewController : public ViewController {
  Q_OBJECT
 public:
  explicit DatePickerViewController(QObject* parent = nullptr);

  QString showDate;  // set by the owner before the view loads
  QPointer<DatePicker> datePicker;
  QString inputFormat = QStringLiteral("yyyy-MM-dd");

  void setShowDate(const QString& date) { showDate = date; }
  // The wheel's date, or the date the wheel opens on while it is not built.
  QDate date() const;

  // The window of dates the wheel offers, from the current moment.
  static QDate earliestDate();
  static QDate latestDate();
  // A "yyyy-MM-dd" text as a date; invalid when it is not one.
  static QDate dateFromString(const QString& text);
  static QString NSDateToNSString(const QDate& date);

  // Shows a new picker on showDate in a new popover over inView, anchored on
  // rect. onClosed runs with the wheel's date when the user closes it by a
  // touch outside. A popover still held in `held` is dismissed first without
  // report; `held` and `picker` then hold the new ones.
  static void present(const QString& showDate, const QRect& rect, QWidget* inView, int arrowDirection,
                      QPointer<Popover>& held, QPointer<DatePickerViewController>& picker,
                      std::function<void(const QDate&)> onClosed);

 protected:
  void loadView() override;
};
