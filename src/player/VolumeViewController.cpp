/*
 * Builds a small view with an upright slider and ties it to the audio session's output volume in
 * both directions. A move of the slider sets the volume and then the picture of the panel's volume
 * button, reached through the application's song engine. The other way, a changeVolumePhone
 * notification, posted on audio route changes, makes the slider read the volume again.
 */
#include "player/VolumeViewController.h"

#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UIImage.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewController.h"

VolumeViewController::VolumeViewController(QObject* parent) : ViewController(parent) {}

// The observer's callback captures this, so it must be removed before the object is gone.
VolumeViewController::~VolumeViewController() { NotificationCenter::defaultCenter().removeObserver(this); }

QString VolumeViewController::volumeImageNameFor(float volume) {
  // Only exactly 0 gives the muted picture; 0.01 already gives the normal one.
  return volume == 0.0f ? QStringLiteral("playPanel_btn_volume0") : QStringLiteral("playPanel_btn_volume");
}

void VolumeViewController::loadView() {
  auto* v = new View(QRectF(0, 0, 60, 150));
  v->setObjectName(QStringLiteral("VolumeViewController"));
  setView(v);
}

void VolumeViewController::viewDidLoad() {
  // 140 x 60 turned upright around its centre (30, 75): 60 x 140 at (0, 5).
  volumeSlider = new Slider(QRectF(0, 5, 60, 140), view());
  volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
  volumeSlider->setVertical(true);
  volumeSlider->setMinimumValue(0);
  volumeSlider->setMaximumValue(1);
  volumeSlider->setMinimumTrackImage(UIImage::named(QStringLiteral("playPanel_volume_slider_bg1")));
  volumeSlider->setThumbImage(UIImage::named(QStringLiteral("playPanel_volume_slider_star")));
  volumeSlider->setMaximumTrackImage(UIImage::named(QStringLiteral("playPanel_volume_slider_bg")));
  volumeSlider->setContinuous(true);
  // The value is set before the change handler is attached, so this first reading is not written
  // back as a new volume.
  volumeSlider->setValue(AudioSession::sharedInstance()->outputVolume());
  volumeSlider->onValueChanged = [this](Slider*) { volumeChange(); };
  NotificationCenter::defaultCenter().addObserver(this, Notifications::changeVolumePhone,
                                                  [this](const Notification&) { changeVolumePhone(); });
}

void VolumeViewController::volumeChange() {
  if (!volumeSlider) return;
  const float value = volumeSlider->value();
  AudioSession::sharedInstance()->setOutputVolume(value);
  SongViewController* engine = AppDelegate::shared()->songVC;
  // The volume is already set at this point; without an engine, panel or button only the picture
  // is skipped.
  if (engine && engine->songPlayPanelView && engine->songPlayPanelView->volumeButton)
    engine->songPlayPanelView->volumeButton->setBackgroundImage(UIImage::named(volumeImageNameFor(value)));
}

void VolumeViewController::changeVolumePhone() {
  if (volumeSlider) volumeSlider->setValue(AudioSession::sharedInstance()->outputVolume());
}
