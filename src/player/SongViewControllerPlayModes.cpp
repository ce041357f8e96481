// Play modes (in order, one item, shuffled) and the steps between items.
#include "player/SongViewController.h"

#include <QRandomGenerator>

#include "platform/NotificationCenter.h"
#include "platform/services/Analytics.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewControllerInternal.h"

using namespace SongViewControllerInternal;

// --- play modes and steps ----------------------------------------------------------------

QString SongViewController::timeModeName(qint64 mode) {
  switch (mode) {
    case 1: return tr8("随机播放");
    case 2: return tr8("单曲循环");
    default: return tr8("顺序播放");
  }
}

void SongViewController::changeTimeMode() {
  // Goes 0, 1, 2 and back to 0. The value indexes both tables below, so their order must match the
  // cases of timeModeName.
  timeMode = (timeMode + 1) % 3;
  static const char* labels[] = {"normal", "random", "single"};
  static const char* images[] = {"playPanel_btn_time_normal.png", "playPanel_btn_time_random.png",
                                 "playPanel_btn_time_single.png"};
  Analytics::event(QStringLiteral("set_playmode"), QString::fromLatin1(labels[timeMode]));
  if (songPlayPanelView && songPlayPanelView->timeModeButton)
    songPlayPanelView->timeModeButton->setImageNamed(QString::fromLatin1(images[timeMode]));
  showMessage(timeModeName(timeMode), 1.0, true, QStringLiteral("none.png"));
}

void SongViewController::nextSong() {
  if (!currentSong) return;
  changeToSongAtIndex(currentSongIndex + 1);
}

// On the first item this starts the same item again, while nextSong runs past the end and is
// wrapped to the first.
void SongViewController::prevSong() {
  if (!currentSong) return;
  changeToSongAtIndex(currentSongIndex <= 0 ? currentSongIndex : currentSongIndex - 1);
}

// Single mode, and shuffle with fewer than three items, leave next unchanged, so the same item is
// loaded again.
void SongViewController::autoNextSong(bool itemEnded) {
  qint64 next = currentSongIndex;
  if (timeMode == 0) {
    next = currentSongIndex + 1;
  } else if (timeMode == 1 && songsData.size() >= 3) {
    // Draws again until the index differs from the current one; the size test above guarantees
    // that another index exists.
    do {
      next = qint64(QRandomGenerator::global()->generate() % quint32(songsData.size()));
    } while (next == currentSongIndex);
  }
  // The sleep count counts stories heard to their end, not skipped ones.
  if (itemEnded && isCountRow(timeQuantity)) {
    // With a limit of 3, a count reaching 2 shows 2 left, and a count of 4 shows 0, which is when
    // changeToSongAtIndex stops.
    ++statPlayNum;
    changeTimeQuantityButtonTitle(
        tr8("还剩%1首").arg(timeQuantityPlayNum - statPlayNum + 1));
  }
  changeToSongAtIndex(next);
}

void SongViewController::changeToSongAtIndex(qint64 index) {
  // Must come before stop() and the new load, because the place is worked out from the player's
  // current time and length.
  saveCurrentSongPlayProgress();
  stop();
  removePlayerObservers();
  if (isTimeRow(timeQuantity) && now() - statPlayTimeInterval > timeQuantityTimeInterval) {
    stop();
    stopScheduledTimer();
    // Row 0 is neither a count row nor a time row, so the next change of item is not held back.
    refreshTimeQuantity(0);
    return;
  }
  if (isCountRow(timeQuantity) && statPlayNum > timeQuantityPlayNum) {
    stop();
    refreshTimeQuantity(0);
    return;
  }
  if (songPlayPanelView && songPlayPanelView->playingTime)
    songPlayPanelView->playingTime->setText(QStringLiteral("0:00/0:00"));
  if (activty) activty->startAnimating();
  if (index >= songsData.size()) index = 0;
  if (index < 0) index = songsData.size() - 1;
  currentSongIndex = index;
  if (songsData.isEmpty()) return;
  currentSongDict = songsData.at(int(index));
  currentSong = currentSongDict;
  audioId = storyIdOf(currentSong);
  // An item without an address comes back into this method through autoNextSong; the skip count
  // kept there ends the round.
  loadSongDidFinish();
  play();
  // Reads the member and not the local index, which is out of date after such a nested change.
  NotificationCenter::defaultCenter().post(Notifications::ChangeToSongPlaying, this, {{"index", currentSongIndex}});
}
