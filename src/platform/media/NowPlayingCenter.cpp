/*
 * Keeps the latest now-playing map with the time it was set, and works out the current position
 * from the two when asked. setStatus() folds the time played into the map on leaving the playing
 * state and restarts the clock on entering it, so pauses do not count.
 */
#include "platform/media/NowPlayingCenter.h"

#include <QCoreApplication>
#include <QDateTime>

const QString NowPlayingCenter::AlbumTitle = QStringLiteral("albumTitle");
const QString NowPlayingCenter::Artist = QStringLiteral("artist");
const QString NowPlayingCenter::PlaybackDuration = QStringLiteral("playbackDuration");
const QString NowPlayingCenter::ElapsedPlaybackTime = QStringLiteral("elapsedPlaybackTime");
const QString NowPlayingCenter::PlaybackRate = QStringLiteral("playbackRate");
const QString NowPlayingCenter::Artwork = QStringLiteral("artwork");

NowPlayingCenter* NowPlayingCenter::defaultCenter() {
  static NowPlayingCenter* center = new NowPlayingCenter(QCoreApplication::instance());
  return center;
}

NowPlayingCenter::NowPlayingCenter(QObject* parent) : QObject(parent) {}

void NowPlayingCenter::setNowPlayingInfo(const QVariantMap& info) {
  info_ = info;
  // Real time on purpose: the desktop moves its position bar in real time.
  infoSetAtMs_ = QDateTime::currentMSecsSinceEpoch();
  emit nowPlayingInfoChanged();
}

void NowPlayingCenter::setStatus(Status status) {
  if (status == status_) return;
  // Keep the elapsed time where it is when playback stops moving it.
  if (status_ == StatusPlaying && info_.contains(ElapsedPlaybackTime)) {
    // Must run before status_ changes, as elapsedNow() adds time only while playing. Given 10 and
    // paused 5.4 seconds later at rate 1.0, it stores 15; the fraction is cut.
    info_[ElapsedPlaybackTime] = qint64(elapsedNow());
    infoSetAtMs_ = QDateTime::currentMSecsSinceEpoch();
  }
  status_ = status;
  // Without this, a pause of 60 seconds would be added to the position on resuming.
  if (status_ == StatusPlaying) infoSetAtMs_ = QDateTime::currentMSecsSinceEpoch();
  emit statusChanged();
}

double NowPlayingCenter::elapsedNow() const {
  double elapsed = info_.value(ElapsedPlaybackTime).toDouble();
  if (status_ == StatusPlaying) {
    const double rate = info_.value(PlaybackRate, 1.0).toDouble();
    elapsed += rate * (QDateTime::currentMSecsSinceEpoch() - infoSetAtMs_) / 1000.0;
  }
  const double duration = info_.value(PlaybackDuration).toDouble();
  // A missing or zero duration means no upper limit; with 180 known, 200 reads as 180.
  if (duration > 0 && elapsed > duration) elapsed = duration;
  return elapsed;
}
