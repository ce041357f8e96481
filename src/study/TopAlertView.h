#pragma once
#include <QPointer>
#include <QTimer>
#include <functional>

#include "platform/ui/View.h"

class Label;

// The drop-down notice banner: an orange strip with one line of white text
// that springs 60 points down from the top of its parent, hides itself after
// `duration` seconds and removes itself. In one parent one banner drops at a
// time: a new one asks the banner already there to hide and drops when it
// has gone; a banner still waiting for its turn when a newer one comes is
// dropped from the queue unseen, so that no banner is left waiting for ever.
// The banner does not react to touches.
class TopAlertView : public View {
  Q_OBJECT
 public:
  using Block = std::function<void()>;
  static constexpr int kHeight = 40;
  static constexpr int kDrop = 60;

  static TopAlertView* showWithText(const QString& text, Block doBlock, QWidget* parentView);
  // The first other banner among the parent's subviews, or null.
  static TopAlertView* viewWithParentView(QWidget* parentView, TopAlertView* cur);

  explicit TopAlertView(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;

  void show();
  void hide();

  qint64 duration = 3;
  Block doBlock;
  Block dismissBlock;
  Block nextTopAlertBlock;

  // Whether the banner has started to rise, or to drop (tests).
  bool isHiding() const { return hiding_; }
  bool hasDropped() const { return dropped_; }

 private:
  void drop();
  Label* label_ = nullptr;
  QTimer hideTimer_;
  bool hiding_ = false;
  bool dropped_ = false;
};
