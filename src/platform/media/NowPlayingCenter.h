#pragma once
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

// What is playing, for the desktop's media controls (the lock screen's
// now-playing information). The information is one map, replaced as a whole
// each time; it is published over MPRIS 2 on the session bus while the media
// service runs (RemoteCommands starts it). Without a session bus it is kept
// here and shown nowhere. Main thread only.
class NowPlayingCenter : public QObject {
  Q_OBJECT
 public:
  // Keys of the information map.
  static const QString AlbumTitle;           // text
  static const QString Artist;               // text
  static const QString PlaybackDuration;     // whole seconds
  static const QString ElapsedPlaybackTime;  // whole seconds
  static const QString PlaybackRate;         // number; absent while paused
  static const QString Artwork;              // path of a picture file

  // What the desktop shows as the player's status.
  enum Status { StatusStopped = 0, StatusPlaying = 1, StatusPaused = 2 };

  static NowPlayingCenter* defaultCenter();

  QVariantMap nowPlayingInfo() const { return info_; }
  void setNowPlayingInfo(const QVariantMap& info);

  Status status() const { return status_; }
  void setStatus(Status status);

  // The elapsed time now: the given elapsed time, moved on at the given rate
  // since it was given while the status is playing.
  double elapsedNow() const;

 signals:
  void nowPlayingInfoChanged();
  void statusChanged();

 private:
  explicit NowPlayingCenter(QObject* parent = nullptr);
  QVariantMap info_;
  qint64 infoSetAtMs_ = 0;
  Status status_ = StatusStopped;
};
