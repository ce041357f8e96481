#pragma once
#include <QPlainTextEdit>

// A multi-line text input (or read-only text) in the app's look.
class TextView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  void setText(const QString& t) { setPlainText(t); }
  QString text() const { return toPlainText(); }
  void setEditable(bool on) { setReadOnly(!on); }
  void setFontSize(qreal size);
};
