#pragma once
#include <string>
#include <vector>

#include "platform/media/MoviePlayer.h"

// The inner state of the movie player, as one machine: what the listener and
// the media backend tell it (events), and what it asks of them in return
// (commands). It knows no media framework: an adapter turns the backend's
// notifications into events and the commands into calls, and runs the
// machine's timers. What each event does in each state is the table in
// PlaybackMachine.cpp.
//
// States:
// - Idle: nothing is open (no content yet, or stopped); plays from keep().
// - Opening: the backend was given the item (at keep()) and has not played
//   it yet; it may have loaded it (then it is prepared to play).
// - Buffering: it played and now refills its buffer.
// - Playing: it plays, and its position moves.
// - Paused: the listener paused (also during a load).
// - Stalled: it should play but stands still: waiting for data, or for the
//   item to be opened again after its sound output failed. It waits a
//   bounded time for data, then fails with the network's error.
// - Ended: the backend reached the item's real end.
// - Failed: it ended with an error, its place kept: play() opens it again
//   there; after a failed sound output, looks for the output go on.
//
// Every opening of the item (the first, and each one after a failure or an
// early end) goes through one routine, at the position to keep: the resume
// position asked for, or where playback stood.
class PlaybackMachine {
 public:
  enum class State { Idle, Opening, Buffering, Playing, Paused, Stalled, Ended, Failed };
  static constexpr int kStates = 8;

  enum class Event {
    // The listener.
    Open,     // new content: everything of the earlier item is forgotten
    Prepare,  // load without playing
    Play,
    Pause,
    Stop,
    Seek,  // seconds
    // The backend of the current opening (news of earlier ones never comes).
    Ready,         // loaded: playable, play-through possible
    Full,          // its buffer is full again
    Buffering,     // playable, refilling its buffer
    Stalls,        // says it stalled
    Started,       // says it plays
    Moved,         // its position (seconds)
    Length,        // its length is known (seconds)
    Seekable,      // seeks made now are kept
    End,           // it says the media ended, at this position (seconds)
    StreamFailed,  // the network failed (what it holds may still play)
    OutputFailed,  // its sound output could not be opened or went away
    Unplayable,    // it cannot play the item (code: MoviePlayer's error)
    OutputFound,   // a sound output appeared, and this opening has none
    // The application.
    Background,
    Foreground,
    // The machine's timers (StartTimer/StopTimer).
    StillTimer,  // the item stood still while it should play
    RetryTimer,  // the pause before opening again is over
    LookTimer,   // time to look for the sound output again
    SeekTimer,   // time to check that a seek took
  };
  static constexpr int kEvents = 25;

  enum class Timer { Still, Retry, Look, Seek };

  struct Input {
    Event event;
    double seconds = 0;  // Seek, Moved, Length, End
    int code = 0;        // Unplayable
    // StillTimer: whether the backend holds all of the item (a file, or a
    // stream read to its end).
    bool whole = false;
    // StreamFailed: what arrived is held for the backend (it may still load
    // and play from it).
    bool held = false;
  };

  struct Command {
    enum Kind {
      Open,       // a fresh backend player for the item, at `seconds`; plays when `play`, silently when `muted`
      Unmute,     // the backend's sound on (its opening stands where it was opened)
      Close,      // the backend player goes
      Play,       // the backend plays
      Pause,      // the backend pauses
      Seek,       // the backend seeks to `seconds`
      StartTimer, // `timer` fires once after `ms`
      StopTimer,
      // What the listeners are told (they read the values from the player).
      TellState,
      TellLoadState,
      TellPrepared,
      TellMediaKnown,
      TellEnded,
      TellFailed,  // `code`
      TellOutputBack,
    };
    Kind kind;
    double seconds = 0;
    bool play = false;
    Timer timer = Timer::Still;
    int ms = 0;
    int code = 0;
    std::string note = {};  // for the log: why
    bool muted = false;
  };

  // Seconds and counts the machine keeps to.
  static constexpr int kStillMs = 2000;        // standing still this long while it should play: stalled
  static constexpr int kDataWaitMs = 15000;    // a stall waits this long for data
  static constexpr int kDrainMs = 1500;        // after a failed stream: standing still this long is its end
  static constexpr int kRetryMs = 1000;        // pause before opening again after a sound output failed
  static constexpr int kSeekCheckMs = 600;
  static constexpr int kLengthWaitMs = 3000;   // a seek waits this long for a stream's length
  static constexpr int kLookFirstMs = 2000;
  static constexpr int kLookMaxMs = 60000;
  static constexpr int kLookLimitMs = 5 * 60000;
  static constexpr double kEndMargin = 1.0;    // an end this far before the length is early
  static constexpr double kAtStart = 0.1;      // an end of an item of no known length before it moved
  static constexpr double kMediaKnownAfter = 2.0;  // seconds played: a stream of no known length is known
  static constexpr int kReopens = 2;           // openings again per play-through (early ends, a stuck backend)

  // Takes one event: the machine changes, and the commands for it are
  // appended to what takeCommands() hands over.
  void handle(const Input& input);
  void handle(Event event, double seconds = 0) { handle(Input{event, seconds}); }
  std::vector<Command> takeCommands();

  State state() const { return state_; }
  // What the listeners see.
  MoviePlayer::PlaybackState playbackState() const;
  int loadState() const { return loadBits_; }
  // The position: the backend's while it is open and no seek waits, else
  // the one kept.
  double position(double backend) const;
  double length() const { return length_; }
  bool isPrepared() const { return preparedTold_; }
  bool wantsPlaying() const { return want_; }
  // Openings of the item since it was given (for the log and the tests).
  int openings() const { return openings_; }
  static const char* name(State s);
  static const char* name(Event e);

 private:
  using Action = void (PlaybackMachine::*)(const Input&);
  static const Action kTable[kEvents][kStates];

  // --- actions of the table -----------------------------------------------
  void ignore(const Input&) {}
  void newItem(const Input&);
  void openPaused(const Input&);
  void openPlaying(const Input&);
  void wantPlaying(const Input&);
  void resume(const Input&);
  void playAgain(const Input&);
  void retryFailed(const Input&);
  void pause(const Input&);
  void stopWatching(const Input&);
  void stop(const Input&);
  void seekLater(const Input&);
  void seekNow(const Input&);
  void seekFailed(const Input&);
  void seekEnded(const Input&);
  void loaded(const Input&);
  void refilled(const Input&);
  void outputBack(const Input&);
  void buffering(const Input&);
  void refillsPaused(const Input&);
  void stalls(const Input&);
  void started(const Input&);
  void moved(const Input&);
  void movedWhileLoading(const Input&);
  void length(const Input&);
  void seekable(const Input&);
  void ended(const Input&);
  void endedWhilePaused(const Input&);
  void streamFailed(const Input&);
  void outputFailedAtStart(const Input&);
  void outputFailed(const Input&);
  void probeFailed(const Input&);
  void unplayable(const Input&);
  void outputFound(const Input&);
  void background(const Input&);
  void foreground(const Input&);
  void stoodStill(const Input&);
  void waitedForData(const Input&);
  void retryNow(const Input&);
  void look(const Input&);
  void checkSeek(const Input&);

  // --- shared steps ----------------------------------------------------------
  // The one routine that opens the item: a fresh backend player at `at`,
  // playing when the listener wants it.
  void openAt(double at, const char* why);
  // Opened again after a failure or an early end, where it stood (counted).
  void reopen(const char* why);
  void close();
  void fail(int code, const char* why);
  void finishAsEnded(double at);
  // Makes a waiting seek once the backend can take it (withoutLength: also
  // before it knows the item's length).
  void applySeek(bool withoutLength = false);
  // An opening held silent stands where it was opened: its sound on.
  void release();
  void tellMediaKnownIfDue();
  void watchForOutput();
  void endWatch();
  void armStill(int ms);
  int stillWait() const;  // how long it may stand still while it should play
  void newPlayThrough();
  // Where playback stands: a seek waiting, else the backend's place.
  double here() const { return pendingSeek_ >= 0 ? pendingSeek_ : at_; }
  void put(Command command) { commands_.push_back(std::move(command)); }
  void put(Command::Kind kind) {
    Command c{kind};
    put(std::move(c));
  }
  void timer(Timer t, int ms) {
    Command c{Command::StartTimer};
    c.timer = t;
    c.ms = ms;
    put(std::move(c));
  }
  void stopTimer(Timer t) {
    Command c{Command::StopTimer};
    c.timer = t;
    put(std::move(c));
  }
  int loadBitsFor(State s) const;

  State state_ = State::Idle;
  bool want_ = false;         // the listener wants it playing
  bool open_ = false;         // a backend player holds the item
  double keep_ = 0;           // where the next opening starts; the position while nothing plays
  double at_ = 0;             // the backend's last position
  double length_ = 0;         // 0: not known
  double pendingSeek_ = -1;   // a seek waiting for the backend to take it
  double seekTarget_ = -1;    // the seek made last, until it was checked
  bool seekRetried_ = false;
  bool held_ = false;         // this opening plays silently until it stands where it was opened
  bool loaded_ = false;       // this opening loaded
  bool seekable_ = false;     // ... and can seek
  bool refilling_ = false;    // ... and its buffer runs low
  bool moved_ = false;        // ... and its position moved
  bool lengthTold_ = false;   // ... and its backend told the length
  bool played_ = false;       // the backend played during this play-through
  bool broken_ = false;       // this opening's stream failed: what it holds plays out
  bool preparedTold_ = false;  // once per item
  bool mediaTold_ = false;     // once per item
  bool finishedTold_ = false;  // once per play-through
  int reopens_ = 0;           // per play-through
  int openings_ = 0;
  // The watch for a failed sound output.
  bool watching_ = false;
  bool watchSuspended_ = false;  // in the background
  bool probing_ = false;         // an opening looks whether the output is back
  int probeTicks_ = 0;
  int lookMs_ = 0;
  int lookedMs_ = 0;
  int failCode_ = 0;
  int loadBits_ = MoviePlayer::LoadStateUnknown;
  MoviePlayer::PlaybackState told_ = MoviePlayer::PlaybackStateStopped;
  std::vector<Command> commands_;
};
