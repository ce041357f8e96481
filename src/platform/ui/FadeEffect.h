#pragma once
#include <QGraphicsEffect>
#include <QPixmap>
#include <QTransform>

// Draws a widget with everything in it at an opacity, from a picture of it.
//
// The picture is taken at the first draw and drawn again, blended, at every
// later step of a fade, so a step costs one blend instead of painting the
// whole subtree into a new picture. Whenever anything inside the widget is
// marked for repaint (a text set, a picture arrived, a subview shown or
// moved), Qt lets go of its own copy of the source's picture: this effect's
// copy is then the only one left, and the next draw takes a new picture. The
// same happens when the widget is drawn at another place or scale.
class FadeEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  explicit FadeEffect(QObject* parent = nullptr);
  void setOpacity(qreal opacity);
  qreal opacity() const { return opacity_; }

 protected:
  void draw(QPainter* painter) override;
  void sourceChanged(ChangeFlags flags) override;

 private:
  bool pictureIsCurrent(const QTransform& transform) const;

  qreal opacity_ = 1.0;
  QPixmap picture_;
  QPoint offset_;
  QTransform transform_;
};
