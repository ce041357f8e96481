/*
 * Puts playback on D-Bus: QtDBus answers property reads through the getters below and turns
 * incoming calls into the public slots. MprisService parents one to its exported object and calls
 * the static getters itself when it announces a change, so those two need no instance.
 */
#pragma once
#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QVariantMap>

// org.mpris.MediaPlayer2.Player: what plays (from the NowPlayingCenter) and
// the commands (to RemoteCommands). Seeking from outside is not offered.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
  Q_PROPERTY(double Rate READ rate WRITE setRate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(double Volume READ volume WRITE setVolume)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(bool CanGoNext READ canControl)
  Q_PROPERTY(bool CanGoPrevious READ canControl)
  Q_PROPERTY(bool CanPlay READ canControl)
  Q_PROPERTY(bool CanPause READ canControl)
  Q_PROPERTY(bool CanSeek READ canSeek)
  Q_PROPERTY(bool CanControl READ canControl)
 public:
  explicit MprisPlayerAdaptor(QObject* parent);

  static QString playbackStatus();
  // MinimumRate and MaximumRate read this as well, so clients see a range of 1.0 to 1.0, and
  // setRate() drops whatever they write.
  double rate() const { return 1.0; }
  void setRate(double) {}
  static QVariantMap metadata();
  double volume() const;
  void setVolume(double volume);
  qlonglong position() const;
  bool canControl() const { return true; }
  bool canSeek() const { return false; }

 public slots:
  void Next();
  void Previous();
  void Pause();
  void PlayPause();
  void Stop();
  void Play();
  // Empty to match CanSeek, which reads false: a client that calls it anyway changes nothing.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);
};
