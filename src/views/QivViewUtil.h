#pragma once
#include <QColor>

class Button;
class Label;
class QWidget;

// Shared looks: the navigation title view, the blank bar button and the play
// panel's background colour.
class QivViewUtil {
 public:
  QivViewUtil() = delete;
  static Label* createNaviTitleView(const QString& text);
  static Button* buildWebViewDissButton();
  static QColor buildViewBackgroundColor();
};
