#pragma once
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/ui/View.h"

class ActivityIndicatorView;
class Label;

// The progress overlay over a view: a rounded box in the middle with a
// spinner, a custom (animated) view or only text, a label and a details label.
// It hides by itself after a delay when asked, and goes away when hidden.
class ProgressHUD : public View {
  Q_OBJECT
 public:
  enum class Mode { Indeterminate, CustomView, Text };

  explicit ProgressHUD(QWidget* view);
  static ProgressHUD* showHUDAddedTo(QWidget* view, bool animated);
  static bool hideHUDForView(QWidget* view, bool animated);
  static ProgressHUD* HUDForView(QWidget* view);

  void setMode(Mode m);
  Mode mode() const { return mode_; }
  void setLabelText(const QString& t);
  QString labelText() const;
  void setDetailsLabelText(const QString& t);
  // The custom view takes the spinner's place (mode CustomView).
  void setCustomView(QWidget* v);
  QWidget* customView() const { return custom_; }
  // Colour of the box (default black at 0.8; a clear colour shows only the content).
  void setBoxColor(const QColor& c);
  // Whether the whole view is dimmed under the box.
  void setDimBackground(bool on);
  void setYOffset(int dy);

  void show(bool animated);
  void hide(bool animated);
  void hide(bool animated, double afterDelaySeconds);
  // Runs work on a global queue and hides the overlay when it has finished.
  void showWhileExecuting(std::function<void()> work, bool animated);
  std::function<void()> onHidden;

 protected:
  void layoutSubviews() override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void relayout();
  Mode mode_ = Mode::Indeterminate;
  ActivityIndicatorView* spinner_ = nullptr;
  QPointer<QWidget> custom_;
  Label* label_ = nullptr;
  Label* details_ = nullptr;
  QColor boxColor_ = QColor(0, 0, 0, 204);
  QRect box_;
  bool dim_ = false;
  int yOffset_ = 0;
  bool hiding_ = false;
  QTimer hideTimer_;
};
