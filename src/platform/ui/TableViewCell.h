#pragma once
#include <QString>

#include "platform/ui/View.h"

class TableView;

// A row of a table: a content view that fills it, a reuse identifier, a
// selection highlight. Subclasses build their subviews in the content view and
// place them by frames; layoutSubviews() runs on every size change.
class TableViewCell : public View {
  Q_OBJECT
 public:
  enum class SelectionStyle { None, Blue, Gray, Default };
  enum class Style { Default, Value1, Value2, Subtitle };

  explicit TableViewCell(Style style = Style::Default, const QString& reuseIdentifier = QString(),
                         QWidget* parent = nullptr);

  QString reuseIdentifier() const { return reuseIdentifier_; }
  View* contentView() const { return contentView_; }
  void setSelectionStyle(SelectionStyle s) { selectionStyle_ = s; }
  SelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectedBackgroundColor(const QColor& c) { selectedColor_ = c; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isSelected() const { return selected_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  // Called before a reused row is handed out again.
  virtual void prepareForReuse() {}
  void touchesCancelled() override;

  TableView* tableView() const { return table_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  friend class TableView;
  QString reuseIdentifier_;
  View* contentView_ = nullptr;
  TableView* table_ = nullptr;
  SelectionStyle selectionStyle_ = SelectionStyle::Blue;
  QColor selectedColor_;
  bool selected_ = false;
  bool highlighted_ = false;
  bool pressed_ = false;
  QPointF pressPos_;
};
