/*
 * Decides from counters in the user defaults whether to ask for a rating, and calls the registered
 * callback when it is time. A launch or significant event first runs trackVersion, which restarts
 * the counters for a new app version, and then maybeShow, which asks isDue. The user's answer
 * comes back through userAnswered or the single-answer setters and changes what isDue finds next
 * time.
 */
#include "platform/services/RatingPrompt.h"

#include "BuildConfig.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {
QString g_ratingAppId;
int g_days = 30;
int g_uses = 20;
std::function<void()> g_didDisplay;

const char* kFirstUse = "rating_first_use_date";
const char* kUses = "rating_use_count";
const char* kTrackedVersionKey = "rating_tracking_version";
const char* kRated = "rating_rated_current_version";
const char* kDeclined = "rating_declined_to_rate";
const char* kReminder = "rating_reminder_date";
const char* kAnswers = "rating_answer_count";

void trackVersion() {
  auto& d = UserDefaults::standard();
  const QString version = QStringLiteral(WENLO_APP_VERSION);
  if (d.stringForKey(kTrackedVersionKey) != version) {
    d.setString(version, kTrackedVersionKey);
    d.setString(Clock::now().toString(Qt::ISODate), kFirstUse);
    d.setInteger(0, kUses);
    d.setBool(false, kRated);
    d.setBool(false, kDeclined);
    d.removeObjectForKey(kReminder);
    d.setInteger(0, kAnswers);
  }
}

void maybeShow(bool canPrompt) {
  if (!canPrompt || !RatingPrompt::isDue()) return;
  qCInfo(lcPlatform) << "rating prompt is due";
  // Stamped before the callback runs, so a further event on the same day finds the prompt no
  // longer due.
  UserDefaults::standard().setString(Clock::now().toString(Qt::ISODate), kReminder);
  if (g_didDisplay) g_didDisplay();
}
}  // namespace

void RatingPrompt::setAppId(const QString& appId) { g_ratingAppId = appId; }
void RatingPrompt::setDaysUntilPrompt(int days) { g_days = qMax(0, days); }
void RatingPrompt::setUsesUntilPrompt(int uses) { g_uses = qMax(0, uses); }
void RatingPrompt::setDidDisplayPrompt(std::function<void()> callback) { g_didDisplay = std::move(callback); }

void RatingPrompt::appLaunched(bool canPrompt) {
  trackVersion();
  auto& d = UserDefaults::standard();
  // Counted before the check and whatever canPrompt says: with 20 uses required and 19 stored,
  // this launch makes it 20 and can prompt itself.
  d.setInteger(d.integerForKey(kUses) + 1, kUses);
  maybeShow(canPrompt);
}

void RatingPrompt::userDidSignificantEvent(bool canPrompt) {
  trackVersion();
  maybeShow(canPrompt);
}

int RatingPrompt::useCount() { return int(UserDefaults::standard().integerForKey(kUses)); }

bool RatingPrompt::isDue() {
  auto& d = UserDefaults::standard();
  if (d.boolForKey(kRated) || d.boolForKey(kDeclined)) return false;
  const QDateTime now = Clock::now();
  const QDateTime first = QDateTime::fromString(d.stringForKey(kFirstUse), Qt::ISODate);
  // daysTo counts changes of date, not 24-hour spans: with 30 days, a first use on 1 March at
  // 23:00 is old enough from 31 March at 00:00. A missing or unreadable date means not due.
  if (!first.isValid() || first.daysTo(now) < g_days) return false;
  if (d.integerForKey(kUses) < g_uses) return false;
  const QDateTime reminder = QDateTime::fromString(d.stringForKey(kReminder), Qt::ISODate);
  if (reminder.isValid() && reminder.daysTo(now) < 1) return false;  // asked today already
  return true;
}

void RatingPrompt::userRated() { UserDefaults::standard().setBool(true, kRated); }
void RatingPrompt::userDeclined() { UserDefaults::standard().setBool(true, kDeclined); }
void RatingPrompt::userAskedLater() {
  UserDefaults::standard().setString(Clock::now().toString(Qt::ISODate), kReminder);
}

bool RatingPrompt::userAnswered(int choice) {
  trackVersion();
  auto& d = UserDefaults::standard();
  if (choice == 1) {
    userRated();
    return true;
  }
  const qint64 answers = d.integerForKey(kAnswers) + 1;
  d.setInteger(answers, kAnswers);
  if (answers >= 2) {
    userDeclined();
  } else {
    // Counted again from here: due after another round of launches.
    d.setInteger(0, kUses);
    // The first-use date is kept, so the days already waited still count and the launches are what
    // has to build up again.
    d.removeObjectForKey(kReminder);
  }
  return false;
}

int RatingPrompt::answerCount() { return int(UserDefaults::standard().integerForKey(kAnswers)); }

QString RatingPrompt::storeUrl() {
  return QStringLiteral("https://apps.example.invalid/app/id%1").arg(g_ratingAppId);
}
