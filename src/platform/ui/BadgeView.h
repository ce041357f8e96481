#pragma once
#include <QFont>

#include "platform/ui/View.h"

// A rounded count or text badge (a red dot when the text is empty and
// showsDot is set). It is hidden while its value is 0 when hidesWhenZero.
class BadgeView : public View {
  Q_OBJECT
 public:
  explicit BadgeView(QWidget* parent = nullptr);
  void setBadgeText(const QString& t);
  QString badgeText() const { return text_; }
  void setBadgeValue(qint64 v) { setBadgeText(v > 0 ? QString::number(v) : QString("0")); }
  void setFillColor(const QColor& c);
  void setStrokeColor(const QColor& c);
  void setTextColor(const QColor& c);
  QColor fillColor() const { return fill_; }
  QColor textColor() const { return textColor_; }
  void setFont(const QFont& f);
  void setHidesWhenZero(bool on);
  void setShowsDot(bool on);
  // The badge's size for its text (it keeps its top-right corner when it grows).
  QSize badgeSize() const;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void refresh();
  QString text_;
  QColor fill_ = QColor(255, 82, 82);
  QColor stroke_ = QColor(255, 255, 255);
  QColor textColor_ = QColor(255, 255, 255);
  QFont font_;
  bool hidesWhenZero_ = true;
  bool dot_ = false;
};
