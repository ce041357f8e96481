// The lock screen's now-playing information, remote-control events (media
// keys, desktop players) and audio route changes.
#include "player/SongViewController.h"

#include "app/AppDelegate.h"
#include "platform/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/NowPlayingCenter.h"
#include "platform/media/RemoteCommands.h"
#include "platform/ui/ImageLoader.h"

// --- now-playing information and remote control ------------------------------------------------

void SongViewController::setMediaInfo(const QString& artworkPath, const QString& title, const QString& artist) {
  QVariantMap info;
  info.insert(NowPlayingCenter::AlbumTitle, title);
  info.insert(NowPlayingCenter::Artist, artist);
  // Length and position are cut to whole seconds, so 61.9 is published as 61; without a player
  // both are 0.
  info.insert(NowPlayingCenter::PlaybackDuration, qint64(player ? player->duration() : 0));
  info.insert(NowPlayingCenter::ElapsedPlaybackTime, qint64(player ? player->currentPlaybackTime() : 0));
  info.insert(NowPlayingCenter::PlaybackRate, 1);
  // With no cached picture the artwork key is left out altogether. As the map is built anew on
  // each call, the previous song's picture is not carried over.
  if (!artworkPath.isEmpty()) info.insert(NowPlayingCenter::Artwork, artworkPath);
  NowPlayingCenter::defaultCenter()->setNowPlayingInfo(info);
}

void SongViewController::addMediaInfoDidDoing() {
  // Without a current song the information already published stays as it is.
  if (!currentSong) return;
  QString artwork;
  if (!currentSong->faceUrl.trimmed().isEmpty())
    artwork = ImageLoader::shared()->cachedFilePath(currentSong->faceUrl);
  setMediaInfo(artwork, currentSong->name, currentSong->author);
}

void SongViewController::togglePlayPause() {
  NowPlayingCenter* center = NowPlayingCenter::defaultCenter();
  if (isPlay) {
    pause();
    // The published map is read back and edited, so title, artist and artwork survive the pause;
    // only the rate goes and the position is renewed.
    QVariantMap info = center->nowPlayingInfo();
    info.remove(NowPlayingCenter::PlaybackRate);
    info.insert(NowPlayingCenter::ElapsedPlaybackTime, qint64(player ? player->currentPlaybackTime() : 0));
    center->setNowPlayingInfo(info);
  } else {
    // Paused, stopped after the restore at launch, or refused before: the
    // play button's way, which also gives a restored item to the player.
    playOrpause();
    // playOrpause() can be refused, for example without a network for an item that is not
    // downloaded, so isPlay is read again and the rate is set only if play really began.
    if (isPlay) {
      QVariantMap info = center->nowPlayingInfo();
      info.insert(NowPlayingCenter::PlaybackRate, 1);
      center->setNowPlayingInfo(info);
    }
  }
}

void SongViewController::remoteControlReceivedWithEvent(int subtype) {
  switch (subtype) {
    case RemoteCommands::RemoteControlPlay:
      // togglePlayPause() would pause a playing item, so a repeated play command has to be dropped
      // here.
      if (!isPlay) togglePlayPause();
      break;
    case RemoteCommands::RemoteControlPause:
    case RemoteCommands::RemoteControlStop:
      // Stop is handled as a pause: stop() would set the position back to 0, while this way the
      // item can go on from where it was.
      if (isPlay)
        togglePlayPause();
      else if (waitingForSoundOutput_)
        pause();  // stopped by its sound output: it stays paused once the output is back
      break;
    case RemoteCommands::RemoteControlTogglePlayPause:
      togglePlayPause();
      break;
    case RemoteCommands::RemoteControlNextTrack:
      nextSong();
      break;
    case RemoteCommands::RemoteControlPreviousTrack:
      prevSong();
      break;
    default:
      break;
  }
}

void SongViewController::audioRouteChanged(int reason) {
  if (reason == AudioSession::RouteChangeReasonNewDeviceAvailable) {
    // A new output starts no playback; the post only makes an open volume slider read the volume
    // again.
    NotificationCenter::defaultCenter().post(Notifications::changeVolumePhone);
  } else if (reason == AudioSession::RouteChangeReasonOldDeviceUnavailable) {
    // Losing the output in use pauses the item, so it does not play on through another one.
    if (SongViewController* engine = AppDelegate::shared()->songVC) engine->pause();
    NotificationCenter::defaultCenter().post(Notifications::changeVolumePhone);
  }
}
