#pragma once
#include <QPointer>
#include <QWidget>

#include "platform/ui/ViewController.h"

class Slider;


// The volume popover: an upright slider on the application's volume that
// keeps the picture of the panel's volume button in step (a muted picture at
// 0). It reads the volume when its view loads and when headphones come or go.
class VolumeViewController : public ViewController {
  Q_OBJECT
 public:
  explicit VolumeViewController(QObject* parent = nullptr);
  ~VolumeViewController() override;

  QPointer<Slider> volumeSlider;

  // The slider moved: the application's volume and the button's picture follow.
  void volumeChange();
  // "changeVolumePhone": the slider shows the application's volume again.
  void changeVolumePhone();
  // The picture name of the panel's volume button for a volume.
  static QString volumeImageNameFor(float volume);

 protected:
  void loadView() override;
  void viewDidLoad() override;
};
