#pragma once
#include <QPointer>
#include <QString>
#include <QTimer>

#include "platform/ui/ViewController.h"

class Button;
class View;
class WebView;

// A page over the whole screen that a bridged page opens through
// "open_window": playback pauses; a dark back bar across the top hides itself
// after 3 s and a tap on the page brings it back (or hides it); leaving the
// page loads "about:blank", which stops what the page was playing.
class FullScreenWebViewController : public ViewController {
  Q_OBJECT
 public:
  explicit FullScreenWebViewController(QObject* parent = nullptr);

  QString stringUrl;
  QPointer<WebView> webView;
  QPointer<View> bgView;
  QPointer<Button> backBtn;
  QTimer timer;  // the pending hide of the back bar

  static constexpr int kBarHeight = 45;
  // The bar is shown (its top at y 0).
  bool isBarShown() const;
  void hideBar();
  // A tap on the page: a shown bar hides after 0.3 s; a hidden one slides
  // back and hides again 3 s later.
  void handleTap();
  void backAction();

 protected:
  void loadView() override;
  void viewWillDisappear(bool animated) override;
};
