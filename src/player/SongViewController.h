#pragma once
#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <QString>
#include <memory>

#include "model/Audio.h"
#include "model/Chapter.h"
#include "platform/net/XmlRpcConnectionDelegate.h"
#include "platform/ui/ViewController.h"

class QTimer;
class ActivityIndicatorView;
class ImageView;
class Label;
class MoviePlayer;
class PlayModeTableViewController;
class PlayingListController;
class Popover;
class View;
class VolumeViewController;
class SongPlayPanelView;
class Song;

// The playback engine: the one object that plays stories for the whole
// application (the hub holds it as songVC). It owns the player, the play
// queue, the play mode and the sleep timer, the saved chapter positions, the
// now-playing information and remote commands, the loading of story texts,
// and the bottom play panel, which is its view.
//
// The queue: songsData is the list the engine steps through (single stories
// and chapters); playListArray is the list as shown in the playing list
// (multi-chapter stories followed by their chapters).
//
// Everything runs on the main thread.
class SongViewController : public ViewController, public XmlRpcConnectionDelegate {
  Q_OBJECT
 public:
  // Sleep-timer rows.
  enum { kTimeQuantityUnlimited = 0, kTimeQuantityLastCountRow = 4, kTimeQuantityLastRow = 9 };

  // The engine's view is the 1024 x 85 strip plus this much room above it
  // for the cover and the lyric indicator; the root screen places it so that
  // the strip lies in its foot area.
  static constexpr int kViewOverflowTop = 21;

  explicit SongViewController(QObject* parent = nullptr);
  ~SongViewController() override;

  // --- fields ------------------------------------------------------------
  QList<AudioPtr> songsData;
  QList<AudioPtr> playListArray;
  qint64 currentSongIndex = 0;
  AudioPtr currentSong;
  AudioPtr currentSongDict;
  qint64 audioId = 0;
  MoviePlayer* player = nullptr;
  bool isPlay = false;
  bool isLocalPlay = false;
  bool isManualPause = false;
  qint64 timeMode = 0;
  qint64 timeQuantity = 0;
  qint64 timeQuantityPlayNum = 0;
  double timeQuantityTimeInterval = 0;
  qint64 statPlayNum = 0;
  double statPlayTimeInterval = 1.0;
  double startTimeInterval = 0;
  QTimer* updatePlayBackRateTimer = nullptr;  // progress, 0.5 s
  QTimer* updatePlayTrackTimer = nullptr;     // buffer bar, 0.1 s
  QTimer* timingTimer = nullptr;              // sleep countdown, 10 s
  double touchBeginTime = 0;
  float touchBeginPosition = 0;
  QPointer<SongPlayPanelView> songPlayPanelView;
  QPointer<ActivityIndicatorView> activty;
  qint64 playlistSongsCount = 0;
  QPointer<Label> playlistSongs;
  QPointer<ImageView> playlistSongsImg;
  QPointer<QWidget> lyricFirstShow;
  // The playing list in its overlay of the root screen (1024 x 768, the list
  // at 669, 118), the popover opened last, the sleep picker and the volume
  // popover's content.
  QPointer<View> playListPopover;
  QPointer<PlayingListController> playingListController;
  QPointer<Popover> popover;
  QPointer<PlayModeTableViewController> playModeVC;
  QPointer<VolumeViewController> volumeVC;

  // --- queue and entry points ---------------------------------------------
  bool loadSceneAllSongs(const QList<AudioPtr>& list, const AudioPtr& song, qint64 cellType);
  qint64 loadAllSongData(const QList<AudioPtr>& list);
  void loadPlaySongDatas(const QList<ChapterPtr>& chapters, const ChapterPtr& chapter);
  void loadPlaySongData(const AudioPtr& song);
  void loadSong(const AudioPtr& song);
  void loadSongId(qint64 songId);
  bool loadSongInfo(const AudioPtr& song);
  qint64 findIndexOfSong(const AudioPtr& song) const;
  bool isCurrentPlayingSongEqualTo(const AudioPtr& song) const;
  void removeCurrentPlayingSong();
  bool isPlaying() const;
  // Makes the media player ahead of the first play (its media framework is
  // loaded then), so that the first story of a session sounds sooner.
  void preparePlayer() { ensurePlayer(); }
  // The local files the developer's --play option names: the only local
  // addresses, besides the downloaded files, that the player is given.
  void allowLocalFiles(const QList<AudioPtr>& items);
  void setSongsData(const QList<AudioPtr>& list) { songsData = list; }
  void setPlayListArray(const QList<AudioPtr>& list) { playListArray = list; }
  void setCurrentSongIndex(qint64 index) { currentSongIndex = index; }
  void setPlaylistSongsCount(qint64 count) { playlistSongsCount = count; }

  // --- loading, transport, player events ----------------------------------
  void loadSongDidFinish();
  // Answers whether playback was asked of the player (false when refused:
  // offline without the file, or the mobile network with "wifiOnly").
  bool play();
  void pause() { pauseWithHandle(true); }
  void autoPause() { pauseWithHandle(false); }
  void pauseWithHandle(bool manual);
  void stop();
  void playOrpause();
  void touchDownPlayProgress();
  void changePlayProgress();
  void touchInSidePlayProgress();
  void changePlayProgressWithValue(float value);
  void updateCurrentPlayingTime(double seconds);
  // Timer ticks (public so that tests can tick by hand).
  void updatePlayProgress();
  void updatePlayTrack();
  void startRequestTimer();
  void stopRequestTimer();
  void statLoadingTimes();
  static QString loadingTimeLabel(double seconds);
  static QString timeText(double seconds);

  // --- play modes, steps, sleep timer --------------------------------------
  void changeTimeMode();
  void nextSong();
  void prevSong();
  // The automatic step: at the end of an item (itemEnded, which the sleep
  // count counts), or past an item that cannot play.
  void autoNextSong(bool itemEnded = false);
  void changeToSongAtIndex(qint64 index);
  void changeTimeQuantityWithTapIndex(int row) { refreshTimeQuantity(row, true); }
  void refreshTimeQuantity(int row) { refreshTimeQuantity(row, false); }
  void refreshTimeQuantity(int row, bool handle);
  void changeTimeQuantityButtonTitle(const QString& title);
  void startScheduledTimer();
  void stopScheduledTimer();
  void updateTimingTipsLabel();
  static QString timeModeName(qint64 mode);
  static QString timeQuantityTitle(int row);

  // --- chapter positions and recently played -------------------------------
  void saveCurrentSongPlayProgress();
  bool isFinishLastChapter(const ChapterPtr& chapter) const;
  void addCurrentSongToLatestPlay();

  // --- now-playing information, remote control, audio route ----------------
  void setMediaInfo(const QString& artworkPath, const QString& title, const QString& artist);
  void addMediaInfoDidDoing();
  void togglePlayPause();
  // One remote-control event (subtypes of RemoteCommands).
  void remoteControlReceivedWithEvent(int subtype);
  void audioRouteChanged(int reason);

  // --- story texts ----------------------------------------------------------
  void prepareLyrics(bool withFirstShowHint);
  void loadAudioTextContent();
  static void saveLyrics(const QString& text, const QString& fileId);
  static QString readObjectsFromFileNamed(const QString& name);
  static QString getDocumentDirectory();
  void showLyric(const QPointF& position);

  // --- panel controller -------------------------------------------------------
  void dressSongView();
  void updateSongsCountsLabelAdd(qint64 add);
  void playingListClick();
  void changeTimeQuantity();
  void changeVolume();
  void toShowPlayView();
  // Whether a touch at a point of the root screen lies on the playing list.
  static bool isInsidePlayList(const QPoint& p);

  // --- server answers -----------------------------------------------------------
  void requestDidReceiveResponse(const XmlRpcRequest& request, const XmlRpcResponse& response) override;
  void requestDidFailWithError(const XmlRpcRequest& request, const NetworkError& error) override;

 signals:
  // A short message of the engine over the root screen (progress overlay).
  void messageShown(const QString& text);
  // The alert of a load that took too long.
  void alertShown(const QString& title, const QString& message);
  // Story texts for the now-playing view's lyrics view.
  void lyricsTextReady(const AudioPtr& item, const QString& text);
  void lyricsLoading();
  void lyricsFailed();
  // The play position, at every progress tick and after a seek.
  void playPositionChanged(double seconds);
  // The item the now-playing view should show.
  void nowPlayingItemChanged(const AudioPtr& item);
  // Playback began or ended (isPlay changed): the rows' playing marks follow.
  void playingChanged(bool playing);

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // Closes the playing list's overlay on a touch outside the list.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void observePlayer();
  void startWatchingItem();
  // Shows the no-connection message when not on Wi-Fi and the item has no
  // downloaded file; answers whether it did.
  bool warnWhenNotOnWiFiWithoutFile();
  void removePlayerObservers();
  void playbackStateDidChange();
  void loadStateDidChange();
  void mediaTypesAvailable();
  void preparedToPlayDidChange();
  void playbackDidFinish(int reason, int errorCode, const QString& errorText);
  // The player stopped the item with an error: the panel shows it stopped.
  void stoppedByFailure();
  // The player's sound output can be opened again.
  void soundOutputAvailable();
  // The step to the next item at the end of the loaded one, taken once.
  void stepAtItemEnd();
  // A new load (or play-through) of the current item begins: from here on
  // only its own player events count.
  void beginLoad();
  bool useDownloadedFile(const AudioPtr& item) const;
  bool isInDownloadedFolders(const AudioPtr& item) const;
  // The item's web address; empty when it has none or it is refused (a
  // local file or another scheme than http and https).
  QString streamAddress(const AudioPtr& item) const;
  void ensurePlayer();
  // A progress overlay with the text over the root screen for the given
  // seconds, with a picture above the text when one is named.
  void showMessage(const QString& text, double seconds, bool animated, const QString& picture = {});
  void showAlert(const QString& title, const QString& message);
  // Where overlays go: the root screen (the hub's window), else the window.
  QWidget* rootView() const;
  // Puts the playing list's overlay onto the root screen once it exists.
  void placePlayListPopover();
  void showCover();
  void setPlayButtonImage(bool playing);
  void setSongName(const QString& name);
  void setSliderValue(float value);
  float sliderValue() const;
  void connectSlider();
  // Runs the buffer bar's timer while the progress runs, the bar is not
  // full and the app is in the foreground; stops it otherwise.
  void followBufferBar();
  bool bufferBarFull() const;
  // Sets when the progress is read next (see the .cpp).
  void paceProgressTick(double current);
  static constexpr int kProgressTickMs = 500;
  static constexpr int kTickSlackMs = 20;  // read a moment after the turn, not before it
  double lastTickAt_ = -1;                 // the position at the last tick (-1: none since the start)
  // The app left or came back to the foreground: the timers that only
  // draw stop and come back; the sleep countdown waits for its end alone.
  void enteredBackground();
  void returnedToForeground();
  // The end of the sleep time in the background (single shot).
  void armSleepDeadline();
  QTimer* sleepDeadline_ = nullptr;
  void startRepeatingTimer(QTimer*& slot, int ms, void (SongViewController::*tick)());
  void stopRepeatingTimer(QTimer*& slot);
  void reportNowPlayingStatus();
  void saveQueueInBackground();
  static qint64 storyIdOf(const AudioPtr& item);
  // A copy of a queue's item for currentSong; a chapter's keeps its story.
  static AudioPtr linkedCopy(const AudioPtr& song);
  static double now();

  QMetaObject::Connection stateObserver_, loadObserver_, mediaObserver_, finishObserver_, preparedObserver_;
  bool sliderConnected_ = false;
  // Loads of an item into the player (and play-throughs after a stop),
  // counted. The player's events reach the engine through observers made
  // for one load and count only during that load; the progress tick and the
  // player's end both step only for the content of that load, and one load
  // ends with at most one step.
  quint64 loadGeneration_ = 0;
  quint64 steppedGeneration_ = 0;  // the load whose end already led to a step
  quint64 playerGeneration_ = 0;   // the player's content generation of that load
  // The player plays the content of the current load.
  bool playingLoadedItem() const;
  // The player waits for data of its item (a refill, or a stall).
  bool playerWaitsForData() const;
  // The current item has played: its media is known and its time was read
  // from the player, and it was not stopped since. Only then has it a place
  // worth keeping.
  bool positionKnown_ = false;
  // When a pause came while the item loaded, or it began to wait for the
  // sound output (0: none since): that time is no loading time, neither for
  // the time-out nor for the statistics.
  double loadPausedAt_ = 0;
  // The load clock runs on after a pause during the load (play()).
  void resumeLoadClock();
  // The sleep timer paused playback: only a play asked for (or a new item)
  // ends that pause; buffering never resumes it nor moves on.
  bool sleepPaused_ = false;
  // The item stopped because the sound output failed, and nobody asked
  // anything of the engine since: it plays on once the output is back.
  bool waitingForSoundOutput_ = false;
  QSet<QString> localFilesAllowed_;
  qsizetype addresslessSkips_ = 0;  // items skipped in a row for want of an address
  quint64 coverTicket_ = 0;
  bool reportedPlaying_ = false;  // isPlay as playingChanged last told it
  double tapPlayPosition_ = 0;
};
