#pragma once
#include <QString>

// The platform's idle-timer switch: while it is off (setIdleTimerDisabled(true))
// the screen is kept awake through org.freedesktop.ScreenSaver's Inhibit call on
// the session bus. Without a bus or without that service it is quietly off.
// Changes made in one turn of the event loop are applied together, so that
// switching off and on again at once costs no bus call. Main thread only.
class ScreenSaverInhibitor {
 public:
  static ScreenSaverInhibitor& shared();

  void setIdleTimerDisabled(bool disabled);
  // What the app asked for last.
  bool isIdleTimerDisabled() const { return wanted_; }
  // Whether an inhibition is held on the bus right now.
  bool isInhibiting() const { return cookie_ != 0; }

  // Applies a pending change at once (tests, shutdown).
  void applyNow();

  // Uses the bus at this address instead of the session bus (tests); an empty
  // text goes back to the session bus. Drops a held inhibition first.
  static void useBusAddress(const QString& address);

 private:
  ScreenSaverInhibitor() = default;
  void scheduleApply();

  bool wanted_ = false;
  bool scheduled_ = false;
  bool unavailable_ = false;  // no bus or no service: not tried again
  unsigned int cookie_ = 0;
};
