#pragma once
#include <QColor>
#include <QFont>
#include <functional>

#include "platform/ui/View.h"

// A check box with a title to its right: a tap toggles it and tells the
// owner. The box's border, fill and check mark colours are settable.
class CheckBox : public View {
  Q_OBJECT
 public:
  explicit CheckBox(const QString& title, QWidget* parent = nullptr);
  bool isChecked() const { return checked_; }
  // Changes the state; tells the owner only when asked to.
  void setChecked(bool on, bool notify = false);
  void setTitleFont(const QFont& f);
  void setTitleColor(const QColor& c);
  void setBoxBorder(qreal width, const QColor& color);
  void setCheckColor(const QColor& c);
  void setBoxFill(const QColor& checked, const QColor& unchecked);
  void setBoxCornerRadius(qreal r);
  QString title() const { return title_; }
  // The size that shows the box and the whole title.
  QSize sizeThatFits() const;
  std::function<void(CheckBox*)> onValueChanged;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QString title_;
  QFont font_;
  QColor titleColor_ = QColor(0, 0, 0);
  qreal borderWidth_ = 0.5;
  QColor borderColor_ = QColor(187, 187, 187);
  QColor checkColor_ = QColor(24, 201, 214);
  QColor fillChecked_ = QColor(255, 255, 255);
  QColor fillUnchecked_ = QColor(255, 255, 255);
  qreal boxRadius_ = 0;
  bool checked_ = false;
};
