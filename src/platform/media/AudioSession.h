#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>

// The application's audio session: its category and activity, the changes of
// the audio route (an output device appeared or went away) and the
// application's volume, a fraction from 0 to 1 that every player follows.
// Lives on the main thread; route changes are reported there.
class AudioSession : public QObject {
  Q_OBJECT
 public:
  enum Category { CategoryAmbient = 0, CategoryPlayback = 1 };
  // Why the route changed (the numbers the engine tests for).
  enum RouteChangeReason {
    RouteChangeReasonUnknown = 0,
    RouteChangeReasonNewDeviceAvailable = 1,
    RouteChangeReasonOldDeviceUnavailable = 2,
    RouteChangeReasonCategoryChange = 3,
    RouteChangeReasonRouteConfigurationChange = 8,
  };

  static AudioSession* sharedInstance();

  // Both answer whether it worked; there is nothing that can fail here.
  bool setCategory(Category category);
  Category category() const { return category_; }
  bool setActive(bool active);
  bool isActive() const { return active_; }

  float outputVolume() const { return volume_; }
  // Clamped to 0..1; emits volumeChanged when the value changes.
  void setOutputVolume(float volume);

  // The reason of a change from the output devices before and after it and
  // the device that was the route before it.
  static RouteChangeReason reasonForChange(const QList<QByteArray>& before,
                                           const QList<QByteArray>& after,
                                           const QByteArray& routeBefore);

  // Reports a route change as if the devices had changed (tests, and the
  // device watcher itself).
  void reportRouteChange(RouteChangeReason reason);

  // Begins to follow the sound outputs (loads the media framework's library).
  // Players begin it when they are made: the session is made at start, and
  // the outputs matter only once something plays.
  void watchOutputs();

 signals:
  // Only while the session is active.
  void routeChanged(int reason);
  void volumeChanged(float volume);

 private:
  explicit AudioSession(QObject* parent = nullptr);
  void outputsChanged();

  Category category_ = CategoryAmbient;
  bool active_ = false;
  float volume_ = 1.0f;
  bool watching_ = false;
  QList<QByteArray> outputs_;
  QByteArray route_;
};
