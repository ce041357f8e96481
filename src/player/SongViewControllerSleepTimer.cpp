// The sleep timer: after a number of items or a length of time.
#include "player/SongViewController.h"

#include <QTimer>

#include "platform/AppLifecycle.h"
#include "platform/services/Analytics.h"
#include "player/SongPlayPanelView.h"
#include "player/SongViewControllerInternal.h"

using namespace SongViewControllerInternal;

namespace {
// Usage labels of the sleep rows and their counts or lengths.
const char* kQuantityLabels[] = {"unlimited", "1num", "3num", "5num", "10num",
                                 "10min", "20min", "30min", "60min", "120min"};
const char* kQuantityTitles[] = {"", "1首", "3首", "5首", "10首", "10分钟", "20分钟", "30分钟", "60分钟", "120分钟"};
const int kQuantityCounts[] = {0, 1, 3, 5, 10};
const double kQuantitySeconds[] = {0, 0, 0, 0, 0, 600, 1200, 1800, 3600, 7200};
}  // namespace

// --- sleep timer ---------------------------------------------------------------------------

QString SongViewController::timeQuantityTitle(int row) {
  if (row <= 0 || row > kTimeQuantityLastRow) return tr8("一直放");
  return tr8("还剩%1").arg(tr8(kQuantityTitles[row]));
}

void SongViewController::refreshTimeQuantity(int row, bool handle) {
  if (row < 0 || row > kTimeQuantityLastRow) return;
  timeQuantity = row;
  if (row == 0) {
    if (handle) Analytics::event(QStringLiteral("set_playtime"), QStringLiteral("unlimited"));
  } else {
    if (isCountRow(row)) {
      timeQuantityPlayNum = kQuantityCounts[row];
      statPlayNum = 1;
    } else {
      timeQuantityTimeInterval = kQuantitySeconds[row];
      statPlayTimeInterval = now();
    }
    Analytics::event(QStringLiteral("set_playtime"), QString::fromLatin1(kQuantityLabels[row]));
  }
  if (songPlayPanelView) songPlayPanelView->showTimeQuantityClock();
  changeTimeQuantityButtonTitle(timeQuantityTitle(row));
  stopScheduledTimer();
  if (isTimeRow(row)) startScheduledTimer();
}

void SongViewController::changeTimeQuantityButtonTitle(const QString& title) {
  if (songPlayPanelView) songPlayPanelView->setTimeQuantityTitle(title);
}

// The countdown shows on the sleep button every 10 s while the app is in
// the foreground; in the background nothing shows it, and one timer waits
// for its end alone.
void SongViewController::startScheduledTimer() {
  if (AppLifecycle::shared()->state() != AppLifecycle::State::Active) {
    armSleepDeadline();
    return;
  }
  startRepeatingTimer(timingTimer, 10000, &SongViewController::updateTimingTipsLabel);
}

void SongViewController::stopScheduledTimer() {
  stopRepeatingTimer(timingTimer);
  if (sleepDeadline_) sleepDeadline_->stop();
}

void SongViewController::armSleepDeadline() {
  if (!sleepDeadline_) {
    sleepDeadline_ = new QTimer(this);
    sleepDeadline_->setSingleShot(true);
    connect(sleepDeadline_, &QTimer::timeout, this, [this] {
      updateTimingTipsLabel();
      // Not quite there yet (the clock moved): wait for the rest.
      if (isTimeRow(timeQuantity) && AppLifecycle::shared()->state() != AppLifecycle::State::Active)
        armSleepDeadline();
    });
  }
  const double remaining = timeQuantityTimeInterval - (now() - statPlayTimeInterval);
  sleepDeadline_->start(int(qBound(0.0, remaining, 24 * 3600.0) * 1000) + 50);
}

void SongViewController::enteredBackground() {
  followBufferBar();
  if (timingTimer) {
    stopRepeatingTimer(timingTimer);
    armSleepDeadline();
  }
}

void SongViewController::returnedToForeground() {
  followBufferBar();
  if (sleepDeadline_ && sleepDeadline_->isActive()) {
    sleepDeadline_->stop();
    // The button shows the time left at once; the end may have come meanwhile.
    updateTimingTipsLabel();
    if (isTimeRow(timeQuantity)) startScheduledTimer();
  }
}

void SongViewController::updateTimingTipsLabel() {
  const qint64 remaining = qint64(timeQuantityTimeInterval - (now() - statPlayTimeInterval));
  if (remaining < 1) {
    sleepPaused_ = true;
    autoPause();
    stopScheduledTimer();
    refreshTimeQuantity(0);
    return;
  }
  changeTimeQuantityButtonTitle(tr8("还剩%1分钟").arg(remaining / 60 + 1));
}
