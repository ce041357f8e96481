#pragma once
#include <QObject>
#include <QString>

// The MPRIS 2 service of the application on the session bus: the object
// /org/mpris/MediaPlayer2 with the root and player interfaces, fed by the
// NowPlayingCenter and feeding RemoteCommands. Without a session bus it stays
// unpublished and says nothing.
class MprisService : public QObject {
  Q_OBJECT
 public:
  static MprisService* instance();

  // Answers whether the service is on the bus.
  bool publish();
  void unpublish();
  bool isPublished() const { return published_; }
  QString serviceName() const { return serviceName_; }

  static const QString ObjectPath;

 private:
  explicit MprisService(QObject* parent = nullptr);
  void infoChanged();
  void statusChanged();
  void volumeChanged();
  void notifyPropertiesChanged(const QVariantMap& changed);

  bool published_ = false;
  QString serviceName_;
  QObject* exported_ = nullptr;
};
