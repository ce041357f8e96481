/*
 * Shows a date wheel in a popover and passes its date to a callback when the popover closes.
 * present() creates the controller and the popover, and loadView builds the wheel from showDate,
 * which must therefore be set first. Dates travel as yyyy-MM-dd text at the edges and as QDate
 * inside.
 */
#include "account/DatePickerViewController.h"

#include "platform/Clock.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/Popover.h"
#include "store/QivConfigUtil.h"

DatePickerViewController::DatePickerViewController(QObject* parent) : ViewController(parent) {}

// Surrounding blanks are tolerated; other deviations, such as a missing leading zero, give an
// invalid QDate, which callers test with isValid().
QDate DatePickerViewController::dateFromString(const QString& text) {
  return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

QString DatePickerViewController::NSDateToNSString(const QDate& date) {
  return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The age labels reach 10 years, so the wheel reaches a full ten years back.
QDate DatePickerViewController::earliestDate() { return Clock::now().date().addYears(-10); }

QDate DatePickerViewController::latestDate() { return Clock::now().date().addMonths(10); }

// Before the wheel exists this makes the same choice as loadView, showDate first and the default
// birthday second.
QDate DatePickerViewController::date() const {
  if (datePicker) return datePicker->date();
  QDate d = dateFromString(showDate);
  if (!d.isValid()) d = dateFromString(QivConfigUtil::fourYearsAgoDate());
  return d;
}

void DatePickerViewController::loadView() {
  auto* picker = new DatePicker(QRectF(0, 0, 320, 216));
  picker->setObjectName(QStringLiteral("datePicker"));
  picker->setMinimumDate(earliestDate());
  picker->setMaximumDate(latestDate());
  // An unreadable showDate opens on the default birthday.
  QDate initial = dateFromString(showDate);
  if (!initial.isValid()) initial = dateFromString(QivConfigUtil::fourYearsAgoDate());
  picker->setDate(initial);
  datePicker = picker;
  setView(picker);
}

void DatePickerViewController::present(const QString& showDate, const QRect& rect, QWidget* inView,
                                       int arrowDirection, QPointer<Popover>& held,
                                       QPointer<DatePickerViewController>& picker,
                                       std::function<void(const QDate&)> onClosed) {
  if (held) held->dismissPopoverAnimated(false);
  auto* content = new DatePickerViewController();
  content->setShowDate(showDate);
  auto* pop = new Popover(content);
  pop->setObjectName(QStringLiteral("birthdayPopover"));
  pop->setPopoverContentSize(QSize(320, 216));
  // The callback holds the controller by QPointer, so a dismissal that comes after its destruction
  // reports nothing.
  QPointer<DatePickerViewController> chosen(content);
  pop->onDidDismiss = [chosen, onClosed](Popover*) {
    if (chosen && onClosed) onClosed(chosen->date());
  };
  held = pop;
  picker = content;
  pop->presentPopoverFromRect(rect, inView, Popover::ArrowDirection(arrowDirection), true);
  // Enter takes the wheel's date as a touch outside does.
  QPointer<Popover> shown(pop);
  // The outside-touch handler runs before the overlay is dismissed, and the check on isShown keeps
  // Enter from acting on a popover already closed.
  EscapeKey::setDefaultAction(pop, [shown] {
    if (!shown || !shown->isShown()) return;
    if (shown->onOutsideTouch) shown->onOutsideTouch();
    shown->dismissOverlay(true);
  });
}
