/*
 * Builds a rounded search bar from a borderless text field and a cancel button, and paints the box
 * and magnifier behind them. Edits, Return and focus in the field, and clicks on the button, are
 * passed on to the owner's callbacks, which may be left unset. A click on cancel changes nothing
 * by itself: ending the search is up to the callback. Layout and painting both derive the button's
 * width from showsCancel_, so their numbers have to change together.
 */
#include "platform/ui/SearchBar.h"

#include <QEvent>
#include <QPainter>

#include "platform/ui/Button.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UIFont.h"

SearchBar::SearchBar(const QRectF& frame, QWidget* parent) : View(frame, parent) {
  field_ = new TextField(this);
  field_->setBorderStyle(TextField::BorderStyle::None);
  // Transparent, so that the white box drawn by paintEvent shows through.
  field_->setBackgroundColor(QColor(0, 0, 0, 0));
  field_->setClearButtonEnabled(true);
  field_->setFontSize(16);
  field_->show();
  // QLineEdit has no signal for gaining focus, so eventFilter watches for it.
  field_->installEventFilter(this);
  cancel_ = new Button(this);
  cancel_->setTitle(QStringLiteral("取消"));
  cancel_->setTitleFont(UIFont::systemFont(16));
  cancel_->setTitleColor(QColor(52, 181, 188));
  cancel_->hide();
  cancel_->addTarget(this, [this](Button*) {
    if (onCancelButtonClicked) onCancelButtonClicked(this);
  });
  // While it shows, Escape ends the search as it does.
  EscapeKey::tapsButton(cancel_);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (onTextChanged) onTextChanged(this, t);
  });
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (onSearchButtonClicked) onSearchButtonClicked(this);
  });
}

QString SearchBar::text() const { return field_->text(); }
// QLineEdit emits textChanged for changes made in code too, so a new text set here also reaches
// onTextChanged.
void SearchBar::setText(const QString& t) { field_->setText(t); }
void SearchBar::setPlaceholder(const QString& t) { field_->setPlaceholderText(t); }
void SearchBar::resignFirstResponder() { field_->resignFirstResponder(); }
void SearchBar::becomeFirstResponder() { field_->setFocus(); }

void SearchBar::setCancelAnswersEscapeWhile(std::function<bool()> when) {
  EscapeKey::setActiveWhile(cancel_, std::move(when));
}

void SearchBar::setShowsCancelButton(bool on) {
  // Set before the layout, which reads it.
  showsCancel_ = on;
  cancel_->setVisible(on);
  layoutSubviews();
}

bool SearchBar::eventFilter(QObject* o, QEvent* e) {
  if (o == field_ && e->type() == QEvent::FocusIn && onBeginEditing) onBeginEditing(this);
  return View::eventFilter(o, e);
}

void SearchBar::layoutSubviews() {
  const int cancelW = showsCancel_ ? 60 : 0;
  // At width 300 with the cancel button, the field runs from 36 to 232, inside the box that ends
  // at 236; without the button they end at 292 and 296.
  field_->setGeometry(36, 4, width() - 44 - cancelW, height() - 8);
  cancel_->setGeometry(width() - cancelW, 0, cancelW, height());
  update();
}

void SearchBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int cancelW = showsCancel_ ? 60 : 0;
  const QRectF box = QRectF(0, 2, width() - cancelW - 4, height() - 4);
  p.setPen(QPen(QColor(217, 238, 239), 1.5));
  p.setBrush(Qt::white);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  // Magnifier.
  p.setPen(QPen(QColor(138, 153, 166), 2));
  p.setBrush(Qt::NoBrush);
  const QPointF c(19, height() / 2.0 - 1);
  // The lens spans x 13 to 25 and the handle ends at 28, clear of the field's left edge at 36.
  p.drawEllipse(c, 6, 6);
  p.drawLine(c + QPointF(4.5, 4.5), c + QPointF(9, 9));
}
