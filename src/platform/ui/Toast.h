#pragma once
#include <QString>

class QWidget;

// A short message over a view for a moment: a rounded dark pill near the
// bottom of the view that fades away by itself.
class Toast {
 public:
  static void showToast(const QString& text, QWidget* view, bool animated, double seconds);
  // The text of the toast on screen in view (tests), or empty.
  static QString currentText(QWidget* view);
};

// The transient centred message: short texts in the middle of the window, one
// after another, each fading away by itself.
class AlertCenter {
 public:
  static void postAlertWithMessage(const QString& text);
  // Messages waiting or on screen (tests).
  static QStringList pendingMessages();
};
