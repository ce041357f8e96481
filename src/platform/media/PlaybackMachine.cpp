#include "platform/media/PlaybackMachine.h"

#include <algorithm>

using S = PlaybackMachine::State;
using E = PlaybackMachine::Event;
using C = PlaybackMachine::Command;
using M = PlaybackMachine;

// What each event does in each state. A row per event, a column per state:
//
//                   Idle             Opening           Buffering        Playing          Paused           Stalled          Ended            Failed
const M::Action M::kTable[kEvents][kStates] = {
    /* Open        */ {&M::newItem,     &M::newItem,      &M::newItem,     &M::newItem,     &M::newItem,     &M::newItem,     &M::newItem,     &M::newItem},
    /* Prepare     */ {&M::openPaused,  &M::ignore,       &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore},
    /* Play        */ {&M::openPlaying, &M::wantPlaying,  &M::ignore,      &M::ignore,      &M::resume,      &M::ignore,      &M::playAgain,   &M::retryFailed},
    /* Pause       */ {&M::pause,       &M::pause,        &M::pause,       &M::pause,       &M::ignore,      &M::pause,       &M::ignore,      &M::stopWatching},
    /* Stop        */ {&M::stop,        &M::stop,         &M::stop,        &M::stop,        &M::stop,        &M::stop,        &M::stop,        &M::stop},
    /* Seek        */ {&M::seekLater,   &M::seekNow,      &M::seekNow,     &M::seekNow,     &M::seekNow,     &M::seekNow,     &M::seekEnded,   &M::seekFailed},
    /* Ready       */ {&M::ignore,      &M::loaded,       &M::refilled,    &M::loaded,      &M::loaded,      &M::refilled,    &M::ignore,      &M::outputBack},
    /* Full        */ {&M::ignore,      &M::loaded,       &M::refilled,    &M::loaded,      &M::loaded,      &M::refilled,    &M::ignore,      &M::ignore},
    /* Buffering   */ {&M::ignore,      &M::loaded,       &M::ignore,      &M::buffering,   &M::refillsPaused, &M::ignore,    &M::ignore,      &M::ignore},
    /* Stalls      */ {&M::ignore,      &M::ignore,       &M::stalls,      &M::stalls,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore},
    /* Started     */ {&M::ignore,      &M::started,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore},
    /* Moved       */ {&M::ignore,      &M::movedWhileLoading, &M::moved,  &M::moved,       &M::moved,       &M::moved,       &M::ignore,      &M::ignore},
    /* Length      */ {&M::ignore,      &M::length,       &M::length,      &M::length,      &M::length,      &M::length,      &M::ignore,      &M::length},
    /* Seekable    */ {&M::ignore,      &M::seekable,     &M::seekable,    &M::seekable,    &M::seekable,    &M::seekable,    &M::ignore,      &M::seekable},
    /* End         */ {&M::ignore,      &M::ended,        &M::ended,       &M::ended,       &M::ended,       &M::ended,       &M::ignore,      &M::ignore},
    /* StreamFailed*/ {&M::ignore,      &M::streamFailed, &M::streamFailed, &M::streamFailed, &M::streamFailed, &M::streamFailed, &M::ignore,   &M::probeFailed},
    /* OutputFailed*/ {&M::ignore,      &M::outputFailedAtStart, &M::outputFailed, &M::outputFailed, &M::outputFailed, &M::outputFailed, &M::ignore, &M::probeFailed},
    /* Unplayable  */ {&M::ignore,      &M::unplayable,   &M::unplayable,  &M::unplayable,  &M::unplayable,  &M::unplayable,  &M::ignore,      &M::probeFailed},
    /* OutputFound */ {&M::ignore,      &M::outputFound,  &M::outputFound, &M::outputFound, &M::ignore,      &M::outputFound, &M::ignore,      &M::ignore},
    /* Background  */ {&M::ignore,      &M::ignore,       &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::background},
    /* Foreground  */ {&M::ignore,      &M::ignore,       &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::foreground},
    /* StillTimer  */ {&M::ignore,      &M::stoodStill,   &M::stoodStill,  &M::stoodStill,  &M::ignore,      &M::waitedForData, &M::ignore,    &M::ignore},
    /* RetryTimer  */ {&M::ignore,      &M::ignore,       &M::ignore,      &M::ignore,      &M::ignore,      &M::retryNow,    &M::ignore,      &M::ignore},
    /* LookTimer   */ {&M::ignore,      &M::ignore,       &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::ignore,      &M::look},
    /* SeekTimer   */ {&M::ignore,      &M::checkSeek,    &M::checkSeek,   &M::checkSeek,   &M::checkSeek,   &M::checkSeek,   &M::ignore,      &M::ignore},
};

// In words, row by row:
// - Open: a new item; everything of the earlier one goes, nothing is open.
// - Prepare: Idle opens the item without playing it.
// - Play: Idle opens and plays; Opening plays once it loaded; Paused plays
//   on; Ended plays from the start (a new play-through); Failed opens the
//   item again where it failed and plays.
// - Pause: the backend pauses; the load goes on. Failed: no more looks for
//   the sound output.
// - Stop: nothing stays open, the next play starts at 0.
// - Seek: kept until the backend can seek and knows the length (or a
//   moment passed without it); a seek to 0 before the item loaded is none
//   (it starts there anyway). An opening at a place plays silently until
//   it stands there: nobody hears its beginning meanwhile.
// - Ready/Full/Buffering: the first of them prepares the item; once it
//   played, a full buffer plays on, a refill is Buffering. Ready while
//   Failed: a look at the sound output found it back (Paused, told).
// - Stalls, or the position standing still while it should play (Still
//   timer) once the item loaded (before that its load goes on, timed by
//   the listener): Stalled, waiting kDataWaitMs for data (the position moving
//   plays on); then it fails with the network's error, its place kept. An
//   item that stands still within its last moment while the backend holds
//   all of it has ended; elsewhere with all of it at hand, the backend is
//   stuck: after kStillMs the item is opened again where it stood.
// - Started/Moved: the backend plays; news may come in any order (a move
//   before the start is a start).
// - Length/Seekable: kept, also from a look at the sound output (the item
//   waits in that opening once the output is back).
// - End: an end well before the known length, or at the very start of an
//   item of no known length that never moved, is early: the item is opened
//   again where it stood (kReopens times at most). After its stream failed,
//   an end is the failure. Else it is the item's end, told once.
// - StreamFailed: what the backend holds plays out; standing still after it
//   (kDrainMs once it moved, kDataWaitMs before), or its end, is the failure
//   (nothing more comes). Before the
//   item loaded it fails at once, unless what arrived is held for the
//   backend: then it has kDataWaitMs to load from it.
// - OutputFailed: before the item played, it fails at once; after, it is
//   opened again where it was after kRetryMs, once, then fails and the
//   sound output is looked for (growing pauses, not in the background).
// - Unplayable: it fails with that error.
// - OutputFound: an opening made without a sound output is opened again
//   where it stands, with the output.

void PlaybackMachine::handle(const Input& input) {
  (this->*kTable[int(input.event)][int(state_)])(input);
  // The listeners hear of what changed.
  if (playbackState() != told_) {
    told_ = playbackState();
    put(C::TellState);
  }
  const int bits = loadBitsFor(state_);
  if (bits != loadBits_) {
    loadBits_ = bits;
    put(C::TellLoadState);
  }
}

std::vector<PlaybackMachine::Command> PlaybackMachine::takeCommands() {
  std::vector<Command> out;
  out.swap(commands_);
  return out;
}

MoviePlayer::PlaybackState PlaybackMachine::playbackState() const {
  switch (state_) {
    case S::Opening: return want_ ? MoviePlayer::PlaybackStatePlaying : MoviePlayer::PlaybackStateStopped;
    case S::Buffering:
    case S::Playing:
    case S::Stalled: return MoviePlayer::PlaybackStatePlaying;
    case S::Paused: return MoviePlayer::PlaybackStatePaused;
    case S::Idle:
    case S::Ended:
    case S::Failed: return MoviePlayer::PlaybackStateStopped;
  }
  return MoviePlayer::PlaybackStateStopped;
}

int PlaybackMachine::loadBitsFor(State s) const {
  const int ok = MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK;
  switch (s) {
    case S::Opening: return loaded_ ? ok : int(MoviePlayer::LoadStateUnknown);
    // Paused, the buffer still fills (or runs low), and says so.
    case S::Paused: return loaded_ ? (refilling_ ? int(MoviePlayer::LoadStatePlayable) : ok) : loadBits_;
    case S::Buffering: return MoviePlayer::LoadStatePlayable;
    case S::Playing: return ok;
    // Never "stalled and not playable": that would skip the item.
    case S::Stalled: return MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled;
    // A new item is not known to load yet.
    case S::Idle: return preparedTold_ ? loadBits_ : int(MoviePlayer::LoadStateUnknown);
    case S::Ended:
    case S::Failed: return loadBits_;
  }
  return loadBits_;
}

double PlaybackMachine::position(double backend) const {
  switch (state_) {
    case S::Idle:
    case S::Ended:
    case S::Failed: return keep_;
    default: break;
  }
  if (!open_) return keep_;
  if (pendingSeek_ >= 0) return pendingSeek_;
  // A fresh opening reads 0 until it moved to where it was opened.
  if (!moved_ && backend < keep_) return keep_;
  return backend;
}

const char* PlaybackMachine::name(State s) {
  static const char* const names[] = {"idle", "opening", "buffering", "playing", "paused", "stalled", "ended", "failed"};
  return names[int(s)];
}

const char* PlaybackMachine::name(Event e) {
  static const char* const names[] = {
      "open",     "prepare", "play",   "pause",    "stop",       "seek",         "ready",        "full",       "buffering",
      "stalls",   "started", "moved",  "length",   "seekable",   "end",          "streamFailed", "outputFailed",
      "unplayable", "outputFound", "background", "foreground", "stillTimer", "retryTimer", "lookTimer", "seekTimer"};
  return names[int(e)];
}

// --- shared steps ---------------------------------------------------------------

void PlaybackMachine::openAt(double at, const char* why) {
  keep_ = std::max(0.0, at);
  at_ = keep_;
  // A seek to where it starts, once the backend can take it (a seek to 0
  // is none: a fresh opening starts there).
  pendingSeek_ = keep_ > 0 ? keep_ : -1;
  seekTarget_ = -1;
  seekRetried_ = false;
  loaded_ = seekable_ = moved_ = broken_ = refilling_ = lengthTold_ = false;
  open_ = true;
  ++openings_;
  // Opened at a place, the backend plays silently until it stands there: a
  // stream's backend knows the length it needs for the seek only once it
  // plays, and nobody hears the item's beginning meanwhile.
  held_ = pendingSeek_ >= 0;
  stopTimer(Timer::Still);
  stopTimer(Timer::Seek);
  C open{C::Open, keep_, want_, Timer::Still, 0, 0, why};
  open.muted = held_;
  put(std::move(open));
  state_ = S::Opening;
}

void PlaybackMachine::reopen(const char* why) {
  ++reopens_;
  openAt(here(), why);
}

void PlaybackMachine::close() {
  if (open_) put(C::Close);
  open_ = false;
  probing_ = false;
  held_ = false;
  loaded_ = seekable_ = moved_ = false;
  stopTimer(Timer::Still);
  stopTimer(Timer::Seek);
  stopTimer(Timer::Retry);
}

void PlaybackMachine::fail(int code, const char* why) {
  keep_ = here();
  pendingSeek_ = -1;
  close();
  broken_ = false;
  state_ = S::Failed;
  failCode_ = code;
  // Looked for before the failure is told: a pause in answer ends the looks.
  if (code == MoviePlayer::ErrorSoundOutputFailed) watchForOutput();
  if (finishedTold_) return;
  finishedTold_ = true;
  put({C::TellFailed, keep_, false, Timer::Still, 0, code, why});
}

void PlaybackMachine::finishAsEnded(double at) {
  keep_ = std::max(at, 0.0);
  // An end within the last moment is at the length; an item of no known
  // length is as long as it played.
  if (length_ > 0 && keep_ >= length_ - kEndMargin) keep_ = length_;
  if (length_ <= 0) length_ = keep_;
  pendingSeek_ = -1;
  close();
  state_ = S::Ended;
  tellMediaKnownIfDue();
  if (finishedTold_) return;
  finishedTold_ = true;
  put(C::TellEnded);
}

void PlaybackMachine::applySeek(bool withoutLength) {
  if (pendingSeek_ < 0 || !loaded_ || !seekable_ || !open_) return;
  // A stream's backend drops a seek past the part whose length it knows:
  // the seek waits until this opening told the length (an earlier one may
  // have), kLengthWaitMs at most (the Seek timer).
  if (!lengthTold_ && !withoutLength) {
    timer(Timer::Seek, kLengthWaitMs);
    return;
  }
  const double target = pendingSeek_;
  pendingSeek_ = -1;
  seekTarget_ = target;
  Command seek{C::Seek};
  seek.seconds = target;
  seek.note = withoutLength ? "no length came" : seekRetried_ ? "again: the first did not take" : "";
  put(std::move(seek));
  // The backend may still drop it: looked at again once it had time to act.
  timer(Timer::Seek, kSeekCheckMs);
}

void PlaybackMachine::release() {
  if (!held_) return;
  held_ = false;
  if (open_) put(C::Unmute);
}

void PlaybackMachine::tellMediaKnownIfDue() {
  if (mediaTold_ || !preparedTold_) return;
  // Known once its length is; a stream that never tells its length once it
  // played a while, or at its end.
  if (length_ <= 0 && state_ != S::Ended && at_ < kMediaKnownAfter) return;
  mediaTold_ = true;
  put(C::TellMediaKnown);
}

void PlaybackMachine::watchForOutput() {
  watching_ = true;
  watchSuspended_ = false;
  probing_ = false;
  lookMs_ = kLookFirstMs;
  lookedMs_ = 0;
  timer(Timer::Look, lookMs_);
}

void PlaybackMachine::endWatch() {
  watching_ = false;
  watchSuspended_ = false;
  stopTimer(Timer::Look);
  // The look's player goes; the item waits without one.
  if (probing_) close();
  probing_ = false;
}

void PlaybackMachine::armStill(int ms) { timer(Timer::Still, ms); }

// After its stream failed, what the backend holds plays out: until this
// opening first moved it has as long as a load takes; once it moved,
// standing still a moment is the end of what came.
int PlaybackMachine::stillWait() const {
  if (!broken_) return kStillMs;
  return moved_ ? kDrainMs : kDataWaitMs;
}

void PlaybackMachine::newPlayThrough() {
  reopens_ = 0;
  finishedTold_ = false;
  played_ = false;
  broken_ = false;
}

// --- actions ------------------------------------------------------------------------

void PlaybackMachine::newItem(const Input&) {
  endWatch();
  close();
  stopTimer(Timer::Look);
  state_ = S::Idle;
  want_ = false;
  keep_ = at_ = length_ = 0;
  pendingSeek_ = seekTarget_ = -1;
  seekRetried_ = false;
  preparedTold_ = mediaTold_ = false;
  failCode_ = 0;
  openings_ = 0;
  newPlayThrough();
}

void PlaybackMachine::openPaused(const Input&) { openAt(keep_, "prepare"); }

void PlaybackMachine::openPlaying(const Input&) {
  want_ = true;
  openAt(keep_, "play");
}

void PlaybackMachine::wantPlaying(const Input&) {
  if (want_) return;
  want_ = true;
  put(C::Play);
}

void PlaybackMachine::resume(const Input&) {
  want_ = true;
  if (!open_) {
    openAt(keep_, "play after a pause");
    return;
  }
  put(C::Play);
  if (!loaded_ || !played_) {
    state_ = S::Opening;
    return;
  }
  state_ = S::Playing;
  armStill(stillWait());
}

void PlaybackMachine::playAgain(const Input&) {
  newPlayThrough();
  want_ = true;
  openAt(0, "play after the end");
}

void PlaybackMachine::retryFailed(const Input&) {
  endWatch();
  newPlayThrough();
  want_ = true;
  openAt(keep_, "play after a failure");
}

void PlaybackMachine::pause(const Input&) {
  want_ = false;
  if (state_ == S::Idle) return;
  stopTimer(Timer::Still);
  if (!open_) {
    // Waiting to be opened again: it opens at the next play.
    stopTimer(Timer::Retry);
    keep_ = here();
    state_ = S::Paused;
    return;
  }
  put(C::Pause);
  state_ = S::Paused;
}

void PlaybackMachine::stopWatching(const Input&) {
  want_ = false;
  endWatch();
}

void PlaybackMachine::stop(const Input&) {
  endWatch();
  close();
  want_ = false;
  keep_ = at_ = 0;
  pendingSeek_ = seekTarget_ = -1;
  newPlayThrough();
  state_ = S::Idle;
}

void PlaybackMachine::seekLater(const Input& in) {
  keep_ = std::max(0.0, in.seconds);
  at_ = keep_;
}

void PlaybackMachine::seekNow(const Input& in) {
  const double to = std::max(0.0, in.seconds);
  keep_ = to;
  seekRetried_ = false;
  if (!open_) {
    at_ = to;
    return;
  }
  // Before the item loaded it starts at its beginning anyway: made later,
  // such a seek would move a stream that already began.
  if (to == 0 && !loaded_) {
    pendingSeek_ = -1;
    release();
    return;
  }
  pendingSeek_ = to;
  applySeek();
}

void PlaybackMachine::seekFailed(const Input& in) { keep_ = std::max(0.0, in.seconds); }

void PlaybackMachine::seekEnded(const Input& in) {
  // Moved after its end: it plays from there at the next play.
  newPlayThrough();
  keep_ = at_ = std::max(0.0, in.seconds);
  state_ = S::Idle;
}

void PlaybackMachine::refillsPaused(const Input& in) {
  loaded(in);
  refilling_ = true;
}

void PlaybackMachine::loaded(const Input&) {
  loaded_ = true;
  refilling_ = false;
  if (!preparedTold_) {
    preparedTold_ = true;
    put(C::TellPrepared);
  }
  applySeek();
  tellMediaKnownIfDue();
}

void PlaybackMachine::refilled(const Input& in) {
  if (!open_) return;
  loaded(in);
  state_ = S::Playing;
  armStill(stillWait());
}

void PlaybackMachine::outputBack(const Input&) {
  if (!probing_) return;
  // The look's player opened its sound output: the item waits in it, paused
  // where it was, for play().
  probing_ = false;
  watching_ = false;
  stopTimer(Timer::Look);
  loaded_ = true;
  want_ = false;
  played_ = true;
  state_ = S::Paused;
  finishedTold_ = false;
  applySeek();
  put(C::TellOutputBack);
}

void PlaybackMachine::buffering(const Input& in) {
  loaded(in);  // its load may be told after its start
  refilling_ = true;
  state_ = S::Buffering;
  armStill(stillWait());
}

void PlaybackMachine::stalls(const Input&) {
  if (broken_) return;  // the drain's watch decides
  state_ = S::Stalled;
  armStill(kDataWaitMs);
}

void PlaybackMachine::started(const Input&) {
  if (!want_) return;
  played_ = true;
  state_ = S::Playing;
  armStill(stillWait());
}

void PlaybackMachine::movedWhileLoading(const Input& in) {
  at_ = in.seconds;
  if (held_ && pendingSeek_ < 0 && seekTarget_ >= 0 && at_ + 0.5 >= seekTarget_) release();
  if (in.seconds > keep_ + 0.05 || (keep_ == 0 && in.seconds > 0.05)) moved_ = true;
  // The backend's start may be told after its first move.
  if (moved_ && want_) started(in);
}

void PlaybackMachine::moved(const Input& in) {
  const bool forward = in.seconds > at_ + 0.01;
  at_ = in.seconds;
  if (held_ && pendingSeek_ < 0 && seekTarget_ >= 0 && at_ + 0.5 >= seekTarget_) release();
  if (!forward) return;
  moved_ = true;
  tellMediaKnownIfDue();
  if (state_ == S::Paused) return;
  if (state_ != S::Playing) state_ = S::Playing;  // data came
  armStill(stillWait());
}

void PlaybackMachine::length(const Input& in) {
  if (in.seconds <= 0) return;
  length_ = in.seconds;
  lengthTold_ = true;
  applySeek();
  tellMediaKnownIfDue();
}

void PlaybackMachine::seekable(const Input&) {
  seekable_ = true;
  applySeek();
}

void PlaybackMachine::ended(const Input& in) {
  // Only the end of an opening asked to play: not a late report of one that
  // was never started.
  if (!want_ && !played_) return;
  const double at = std::max(in.seconds, 0.0);
  if (at > at_) at_ = at;
  if (broken_) {
    // What the failed stream held has played: no more comes.
    fail(MoviePlayer::ErrorNetworkConnectionLost, "the stream failed, and what came of it has played");
    return;
  }
  // Where playback stands: a seek still waiting (the resume position) counts.
  const double stands = std::max(at, pendingSeek_);
  // Without a length: an end at the backend's very start before it ever
  // moved (a resume seek still waiting was the cause, not the item's end).
  const bool early = length_ > 0 ? stands < length_ - kEndMargin : (!moved_ && at < kAtStart && reopens_ == 0);
  if (early && reopens_ < kReopens) {
    pendingSeek_ = -1;
    at_ = stands;
    reopen("the backend ended it early");
    return;
  }
  finishAsEnded(at);
}

void PlaybackMachine::streamFailed(const Input& in) {
  // The backend may still play what it holds; standing still after it, or
  // its end, is the failure. Before the item loaded it plays only from what
  // arrived and is held for it: it has a while to load, else nothing will
  // play.
  if (!loaded_ && !in.held) {
    fail(MoviePlayer::ErrorNetworkConnectionLost, "the stream failed while it loaded");
    return;
  }
  broken_ = true;
  if (want_) armStill(stillWait());
}

void PlaybackMachine::outputFailedAtStart(const Input&) {
  fail(MoviePlayer::ErrorSoundOutputFailed, "no sound output for the item");
}

void PlaybackMachine::outputFailed(const Input&) {
  if (!played_ || reopens_ >= 1) {
    fail(MoviePlayer::ErrorSoundOutputFailed, "the sound output failed");
    return;
  }
  // The sound server may be restarting: opened again where it was after a
  // moment. Until then nothing is open (the failed player goes now, so that
  // its dead connection is let go).
  keep_ = here();
  pendingSeek_ = -1;
  close();
  if (state_ != S::Paused) state_ = S::Stalled;
  ++reopens_;
  timer(Timer::Retry, kRetryMs);
}

void PlaybackMachine::probeFailed(const Input&) {
  // A look at the sound output: still away; the next look opens again.
  if (probing_) close();
  probing_ = false;
}

void PlaybackMachine::unplayable(const Input& in) {
  if (broken_) return;  // the failed stream's own report
  fail(in.code ? in.code : MoviePlayer::ErrorCannotDecodeContent, "the backend cannot play it");
}

void PlaybackMachine::outputFound(const Input&) {
  if (!open_) return;
  openAt(here(), "a sound output appeared");
}

void PlaybackMachine::background(const Input&) {
  if (!watching_) return;
  stopTimer(Timer::Look);
  if (probing_) close();
  probing_ = false;
  watchSuspended_ = true;
}

void PlaybackMachine::foreground(const Input&) {
  if (!watching_ || !watchSuspended_) return;
  watchSuspended_ = false;
  lookMs_ = kLookFirstMs;
  timer(Timer::Look, lookMs_);
}

void PlaybackMachine::stoodStill(const Input& in) {
  if (broken_) {
    fail(MoviePlayer::ErrorNetworkConnectionLost, "the stream failed, and what came of it has played");
    return;
  }
  if (!want_ || !open_) return;
  // Nothing of it loaded yet: this is still its load, which the listener
  // times (a backend's word that it plays is no sign that data came).
  if (!loaded_) return;
  // Within its last moment, with all of it at hand: the backend did not tell
  // the end.
  if (in.whole && length_ > 0 && here() >= length_ - kEndMargin) {
    finishAsEnded(length_);
    return;
  }
  // With all of it at hand no data is missing: the backend is stuck, and
  // the item is opened again after a shorter wait.
  state_ = S::Stalled;
  armStill(in.whole ? kStillMs : kDataWaitMs);
}

void PlaybackMachine::waitedForData(const Input& in) {
  if (!open_) return;  // waits for its reopening (RetryTimer)
  // All of it at hand and still no move: the backend is stuck, a fresh one
  // plays on. Otherwise no data came in the time given: opening the stream
  // again would ask the same server again (the backend already retried).
  if (in.whole && reopens_ < kReopens) {
    reopen("the backend stood still with all of the item at hand");
    return;
  }
  fail(MoviePlayer::ErrorNetworkConnectionLost, "no data came");
}

void PlaybackMachine::retryNow(const Input&) {
  if (open_) return;
  openAt(keep_, "the sound output failed");
}

void PlaybackMachine::look(const Input&) {
  if (!watching_ || watchSuspended_) return;
  if (lookedMs_ >= kLookLimitMs) {
    // Away for minutes: the next play tries again.
    endWatch();
    return;
  }
  // One look at a time: one still under way at the next turn goes on, and
  // is given up at the turn after.
  if (!probing_ || ++probeTicks_ >= 2) {
    if (probing_) close();
    probeTicks_ = 0;
    const bool wanted = want_;
    want_ = false;
    openAt(keep_, "a look at the sound output");
    want_ = wanted;
    state_ = S::Failed;
    probing_ = true;
  }
  lookedMs_ += lookMs_;
  lookMs_ = std::min(lookMs_ * 2, kLookMaxMs);
  timer(Timer::Look, lookMs_);
}

void PlaybackMachine::checkSeek(const Input&) {
  // No length came: the seek is made without it.
  if (pendingSeek_ >= 0 && seekTarget_ < 0) {
    applySeek(true);
    return;
  }
  if (seekTarget_ < 0) return;
  const double target = seekTarget_;
  seekTarget_ = -1;
  if (pendingSeek_ >= 0) return;
  // Playing on from the target only moves past it; behind it by more than a
  // moment means the seek did not take.
  if (at_ + 0.5 >= target || seekRetried_) {
    release();  // there, or as near as the backend goes
    return;
  }
  seekRetried_ = true;
  pendingSeek_ = target;
  applySeek();
}
