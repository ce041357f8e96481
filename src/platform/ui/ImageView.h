#pragma once
#include <QList>
#include <QPixmap>
#include <QTimer>

#include "platform/ui/ImageLoader.h"
#include "platform/ui/View.h"

// Shows a picture, scaled by its content mode, clipped to rounded corners when
// a corner radius is set. It can cycle through frames (animationImages) and
// load a remote picture through the image loader with a placeholder.
// Like the tablet's image views it lets touches through unless
// setUserInteractionEnabled(true) is called.
// A frame animation rests while the view is hidden and goes on when it is
// shown again.
class ImageView : public View {
  Q_OBJECT
 public:
  enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Tile };

  explicit ImageView(QWidget* parent = nullptr);
  explicit ImageView(const QRectF& frame, QWidget* parent = nullptr);
  explicit ImageView(const QPixmap& image, QWidget* parent = nullptr);  // sized to the picture
  ~ImageView() override;

  void setImage(const QPixmap& image);
  QPixmap image() const { return image_; }
  // A picture of the app's catalogue by name, drawn when the view is first
  // painted, at the size and pixels it takes on the screen (a large picture
  // is neither drawn before it is needed nor drawn larger and scaled down).
  // Until then image() is null. setImage replaces it.
  void setImageNamed(const QString& name);
  QString imageName() const { return imageName_; }
  void setHighlightedImage(const QPixmap& image);
  void setHighlighted(bool on);
  void setContentMode(ContentMode m);
  ContentMode contentMode() const { return mode_; }

  // Frame animation: cycles the frames once per animationDuration seconds,
  // repeatCount times (0 = without end).
  void setAnimationImages(const QList<QPixmap>& frames);
  QList<QPixmap> animationImages() const { return frames_; }
  void setAnimationDuration(double seconds);
  void setAnimationRepeatCount(int n) { repeat_ = n; }
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  int currentFrame() const { return frame_; }

  // Remote picture: shows placeholder until the picture arrives; a later call
  // (a reused row) replaces the earlier request. The picture is kept at the
  // pixels the view shows it at (by its size and content mode), and asked
  // for again should the view come to show it larger.
  void setImageWithURL(const QString& url, const QPixmap& placeholder = QPixmap());
  QString imageURL() const { return url_; }
  // Whether the picture of imageURL() has arrived and is the one shown.
  bool showsImageOfURL() const { return !url_.isEmpty() && !image_.isNull() && image_.cacheKey() == urlImageKey_; }

 signals:
  // What the view shows changed (a new picture, frame or highlight); views
  // that keep pictures of it (a carousel) take them again.
  void pictureChanged();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  const QPixmap& shown() const;
  QPixmap scaledFor(const QPixmap& src, QRectF* target);
  QPixmap image_;
  QString imageName_;
  QSizeF naturalSize_;  // of imageName_, once looked up
  void drawNamedImage(const class QPainter& painter);
  QPixmap highlightedImage_;
  bool highlighted_ = false;
  ContentMode mode_ = ContentMode::ScaleToFill;
  QList<QPixmap> frames_;
  double duration_ = 0;
  int repeat_ = 0;
  int frame_ = -1;
  int cycles_ = 0;
  QTimer timer_;
  bool animating_ = false;
  void changed();
  QString url_;
  quint64 ticket_ = 0;
  qint64 urlImageKey_ = 0;
  // How the picture of url_ was asked for, and how the view would show it now.
  ImageLoader::Fit urlFit_;
  ImageLoader::Fit shownFit() const;
  void requestURLImage();
  void refitURLImage();
  // The last scaled picture, so that painting a list does not rescale.
  qint64 scaledKey_ = 0;
  QSize scaledSize_;
  QPixmap scaled_;
  QRectF scaledTarget_;
  void dropScaled();
};
