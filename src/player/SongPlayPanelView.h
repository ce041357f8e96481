#pragma once
#include <QPointer>

#include "platform/ui/View.h"

class Button;
class DDPlayerProgressView;
class ImageView;
class Label;
class Slider;

// The strip of playback controls at the foot of the root screen: the cover
// of the playing item, its name, previous / play-pause / next, the position
// slider over the buffer bar, the time, and the sleep-timer, play-mode,
// volume and playing-list buttons. It only builds and holds the controls; the
// engine wires and changes them. The cover, the lyric indicator and the
// background reach above the panel's top edge: the panel's widget starts
// kOverflowTop points above the frame it is given and is transparent there.
class SongPlayPanelView : public View {
  Q_OBJECT
 public:
  static constexpr qreal kOverflowTop = 21;

  explicit SongPlayPanelView(const QRectF& frame, QWidget* parent = nullptr);

  QPointer<ImageView> background;
  QPointer<Button> songIconBtn;
  QPointer<ImageView> lyric;
  QPointer<Button> prevButton;
  QPointer<Button> playButton;
  QPointer<Button> nextButton;
  QPointer<DDPlayerProgressView> trackView;
  QPointer<Slider> progressView;
  QPointer<Label> songName;
  QPointer<Label> playingTime;
  QPointer<Button> timeQuantityButton;
  QPointer<Button> timeModeButton;
  QPointer<Button> volumeButton;
  QPointer<Button> playListButton;
  // Made but never shown: they belong to no view.
  std::unique_ptr<Button> downButton;
  std::unique_ptr<Button> favButton;
  std::unique_ptr<Button> inforButton;

  ~SongPlayPanelView() override;

  // The sleep-timer button's text; the button is as wide as the text and its
  // margins. Once a timer has been set the button shows its clock left of
  // the text, in room of its own, whatever the text.
  void setTimeQuantityTitle(const QString& title);
  void showTimeQuantityClock();

  // Shows a picture on the cover button with the button's rounded corners
  // (radius 10) and white border (2 points) drawn in.
  void setCoverImage(const QPixmap& image);
};
