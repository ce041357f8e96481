#pragma once
#include <QString>
#include <functional>

// Counts launches and significant uses and tells when the rating prompt is
// due: after at least daysUntilPrompt days since the first launch and
// usesUntilPrompt launches, once per version, unless the user declined.
// Counters live in the user defaults.
class RatingPrompt {
 public:
  static void setAppId(const QString& appId);
  static void setDaysUntilPrompt(int days);
  static void setUsesUntilPrompt(int uses);
  // Called when the prompt is shown (the app then schedules its rating page).
  static void setDidDisplayPrompt(std::function<void()> callback);

  // Counts one launch; when canPrompt and the prompt is due, shows it.
  static void appLaunched(bool canPrompt);
  static void userDidSignificantEvent(bool canPrompt);
  static bool isDue();
  static int useCount();

  // The user's answer to the prompt.
  static void userRated();
  static void userDeclined();
  static void userAskedLater();
  // The answer given on the app's own rating page: 1 rate (the version counts
  // as rated: no further prompts for it), 2 later or 0 declined. The first
  // "later" or "declined" makes the prompt due again after another
  // usesUntilPrompt launches; after the second it is not shown again.
  // Answers whether the store's rating page should be opened (choice 1).
  static bool userAnswered(int choice);
  static int answerCount();
  static QString storeUrl();
};
