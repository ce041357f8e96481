#pragma once
#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <functional>

#include "platform/ui/View.h"

// One wheel of a picker: a column of texts that turns by dragging and stops on
// a whole row; the row in the middle band is the selected one.
class PickerWheel : public View {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 36;
  explicit PickerWheel(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void setItems(const QStringList& items);
  QStringList items() const { return items_; }
  void selectRow(int row, bool animated = false);
  // The row chosen (the one the wheel is turning to, while it turns).
  int selectedRow() const;
  std::function<void(PickerWheel*, int row)> onSelect;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void settle(int row);
  QStringList items_;
  qreal pos_ = 0;  // row at the middle band, fractional while turning
  int target_ = -1;  // row the wheel turns to, -1 when still
  bool pressed_ = false;
  bool moved_ = false;
  qreal pressY_ = 0, pressPos_ = 0;
  QPointer<QVariantAnimation> anim_;
};

// The date wheel in date-only mode: year, month and day columns, kept within
// minimumDate and maximumDate. onDateChanged runs when the user changes it.
class DatePicker : public View {
  Q_OBJECT
 public:
  explicit DatePicker(const QRectF& frame = QRectF(0, 0, 320, 216), QWidget* parent = nullptr);
  void setDate(const QDate& d, bool animated = false);
  QDate date() const { return date_; }
  void setMinimumDate(const QDate& d);
  void setMaximumDate(const QDate& d);
  QDate minimumDate() const { return min_; }
  QDate maximumDate() const { return max_; }
  std::function<void(DatePicker*)> onDateChanged;

  PickerWheel* yearWheel() const { return years_; }
  PickerWheel* monthWheel() const { return months_; }
  PickerWheel* dayWheel() const { return days_; }

 protected:
  void layoutSubviews() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void rebuild(bool animated);
  void wheelsChanged();
  QDate clamp(const QDate& d) const;
  QDate date_ = QDate::currentDate();
  QDate min_ = QDate(1970, 1, 1);
  QDate max_ = QDate(2100, 12, 31);
  PickerWheel* years_ = nullptr;
  PickerWheel* months_ = nullptr;
  PickerWheel* days_ = nullptr;
  bool updating_ = false;
};
