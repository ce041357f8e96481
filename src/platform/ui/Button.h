#pragma once
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <functional>

#include "platform/ui/View.h"

// A button with a picture, a background picture, a title and a title colour
// per state, and target-action: actions run on a touch that ends inside the
// button (touchUpInside). A press that turns into a drag of a scroll view is
// cancelled, so the action does not run.
class Button : public View {
  Q_OBJECT
 public:
  enum State { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
  enum class Event { TouchDown, TouchUpInside, TouchCancel };
  using Action = std::function<void(Button*)>;

  explicit Button(QWidget* parent = nullptr);
  explicit Button(const QRectF& frame, QWidget* parent = nullptr);

  void setImage(const QPixmap& image, int state = Normal);
  // A picture of the app's catalogue by name, drawn when the button is
  // painted, at the size and pixels it takes on the screen (kept for the
  // next paint). imageForState draws it when asked. setImage replaces it.
  void setImageNamed(const QString& name, int state = Normal);
  QString imageNameForState(int state) const;
  QPixmap imageForState(int state) const;
  void setBackgroundImage(const QPixmap& image, int state = Normal);
  // The same for the background picture, drawn at the button's size.
  void setBackgroundImageNamed(const QString& name, int state = Normal);
  // A remote picture, asked for at the pixels the button shows it at (by
  // mode), becomes its image (or background) once it arrived, passed through
  // adjust when given; what shows until then stays.
  void loadImage(const QString& url, Qt::AspectRatioMode mode, bool asBackground = false,
                 const std::function<QPixmap(const QPixmap&)>& adjust = {});
  // A remote picture scaled by mode to the button's own size, kept at the
  // pixels the button shows it at: it covers the button at any window scale.
  void loadImageSizedToButton(const QString& url, Qt::AspectRatioMode mode);
  QPixmap backgroundImageForState(int state) const;
  void setTitle(const QString& title, int state = Normal);
  QString titleForState(int state) const;
  QString currentTitle() const { return titleForState(state()); }
  QPixmap currentImage() const { return imageForState(state()); }
  void setTitleColor(const QColor& color, int state = Normal);
  QColor titleColorForState(int state) const;
  void setTitleFont(const QFont& font);
  QFont titleFont() const { return font_; }

  void setSelected(bool on);
  bool isSelected() const { return selected_; }
  void setEnabled(bool on);
  bool isEnabled() const { return enabled_; }
  bool isHighlighted() const { return highlighted_; }
  // Pictures dim while pressed (default true), as the tablet's buttons do.
  void setAdjustsImageWhenHighlighted(bool on);
  bool adjustsImageWhenHighlighted() const { return dimsWhenHighlighted_; }
  void setContentEdgeInsets(const QMargins& m);
  void setImageEdgeInsets(const QMargins& m);
  void setTitleEdgeInsets(const QMargins& m);
  // Qt::AlignHCenter (default), Qt::AlignLeft or Qt::AlignRight for the content.
  void setContentHorizontalAlignment(Qt::Alignment a);

  int state() const;

  // Adds an action for the event (TouchUpInside by default).
  void addTarget(QObject* context, Action action, Event event = Event::TouchUpInside);
  void removeAllTargets();
  // Runs the actions of the event as a touch would (tests, keyboard).
  void sendActionsForEvent(Event event = Event::TouchUpInside);
  void touchesCancelled() override;

 signals:
  void touchUpInside(Button* sender);
  void touchDown(Button* sender);

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Paints the button with the painter as it is set (a subclass may scale it).
  void paintButton(class QPainter& p);
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  // A picture given as it is, or by name (drawn when needed).
  struct Picture {
    QPixmap pixmap;
    QString name;
    bool isNull() const { return pixmap.isNull() && name.isEmpty(); }
  };
  template <typename T>
  T pick(const QHash<int, T>& map, int state) const;
  void setHighlightedInternal(bool on);
  static void put(QHash<int, Picture>& map, int state, Picture picture);
  static QPixmap pixmapOf(const Picture& picture);
  struct Drawn {
    QString key;
    QPixmap pixmap;
  };
  // The picture as painted into a box of the given size (points): a named
  // one is drawn at the pixels of what it is painted on, once per size.
  QPixmap paintedAt(const Picture& picture, const QSizeF& size, const QPainter& painter, Drawn& kept) const;
  static QSizeF naturalSizeOf(const Picture& picture);

  QHash<int, Picture> images_;
  QHash<int, Picture> backgrounds_;
  QHash<int, QString> titles_;
  QHash<int, QColor> colors_;
  QFont font_;
  bool selected_ = false;
  bool enabled_ = true;
  bool highlighted_ = false;
  bool tracking_ = false;
  bool dimsWhenHighlighted_ = true;
  QMargins contentInsets_, imageInsets_, titleInsets_;
  Qt::Alignment hAlign_ = Qt::AlignHCenter;
  struct Target {
    QPointer<QObject> context;
    bool hasContext;
    Action action;
    Event event;
  };
  QList<Target> targets_;
  mutable qint64 dimKey_ = 0;
  mutable QPixmap dimmed_;
  // The named picture and background last drawn for painting.
  mutable Drawn drawnImage_, drawnBackground_;
};
