#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QTimer;

// A discreet bar that slides in at the top (or bottom) edge of a view, shows a
// short text, optionally with a spinning activity indicator, and slides out
// again by itself. Main thread only.
class NotificationBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDefaultVisibleMs = 2600;
  static constexpr int kHeight = 40;
  static constexpr int kAnimationMs = 250;

  // Creates the bar in view and shows it; it deletes itself after hiding.
  static NotificationBar* show(QWidget* view, const QString& text, bool loading, bool atBottom,
                               int visibleMs = kDefaultVisibleMs);

  QString text() const;
  bool isLoading() const { return loading_; }
  bool isAtBottom() const { return atBottom_; }
  int visibleMs() const { return visibleMs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  NotificationBar(QWidget* view, const QString& text, bool loading, bool atBottom, int visibleMs);
  QRect shownGeometry() const;
  QRect hiddenGeometry() const;
  void slideIn();
  void slideOut();

  QLabel* label_ = nullptr;
  QTimer* spinTimer_ = nullptr;
  int spinStep_ = 0;
  bool loading_ = false;
  bool atBottom_ = false;
  int visibleMs_ = kDefaultVisibleMs;
};
