// The player's inner state machine, driven by scripted events: the streams
// at the edges (no length, stalls, early closes, a sound output away or
// back), the resume position through every opening again, and the orders in
// which a busy machine delivers the backend's news.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/media/PlaybackMachine.h"

namespace {

using PM = PlaybackMachine;
using S = PM::State;
using E = PM::Event;
using C = PM::Command;

// A machine and everything it asked for.
struct Script {
  PM m;
  std::vector<C> done;
  double backend = 0;  // the position the backend of the current opening told last

  Script& operator()(const std::vector<PM::Input>& inputs) {
    for (const PM::Input& in : inputs) {
      if (in.event == E::Moved) backend = in.seconds;
      m.handle(in);
      for (C& c : m.takeCommands()) {
        if (c.kind == C::Open) backend = 0;
        done.push_back(std::move(c));
      }
    }
    return *this;
  }
  double position() const { return m.position(backend); }
  int count(C::Kind kind) const {
    return int(std::count_if(done.begin(), done.end(), [kind](const C& c) { return c.kind == kind; }));
  }
  std::vector<C> all(C::Kind kind) const {
    std::vector<C> out;
    for (const C& c : done)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  int finishes() const { return count(C::TellEnded) + count(C::TellFailed); }
  int failCode() const {
    const std::vector<C> f = all(C::TellFailed);
    return f.empty() ? 0 : f.back().code;
  }
  // Index of the first command of a kind (-1: none).
  int first(C::Kind kind) const {
    for (size_t i = 0; i < done.size(); ++i)
      if (done[i].kind == kind) return int(i);
    return -1;
  }
};

PM::Input in(E e, double s = 0) { return PM::Input{e, s}; }
PM::Input still(bool whole = false) { return PM::Input{E::StillTimer, 0, 0, whole}; }
// The stream failed after what arrived was kept for the backend.
PM::Input failedHolding() { return PM::Input{E::StreamFailed, 0, 0, false, true}; }

// A 20 s stream, playing at 1 s.
const std::vector<PM::Input> kPlaying20 = {in(E::Open),   in(E::Play),  in(E::Ready), in(E::Length, 20),
                                           in(E::Seekable), in(E::Started), in(E::Moved, 1)};

std::vector<PM::Input> operator+(std::vector<PM::Input> a, const std::vector<PM::Input>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Streams at the edges, each a script of events: how it ends (told once, as
// an end or as which error), where it stands, how often the item was opened.
TEST(PlaybackMachine, StreamsAtTheEdgesEndHonestly) {
  const int network = MoviePlayer::ErrorNetworkConnectionLost;
  const int output = MoviePlayer::ErrorSoundOutputFailed;
  struct Case {
    const char* what;
    std::vector<PM::Input> script;
    S state;
    int ended, failCode;  // TellEnded count; the error told (0: none)
    double position;
    int openings;
  };
  const Case cases[] = {
      {"a 0.15 s sound of no known length ends where it stopped",
       {in(E::Open), in(E::Play), in(E::Ready), in(E::Started), in(E::Moved, 0.15), in(E::End, 0.15)},
       S::Ended, 1, 0, 0.15, 1},
      {"a 0.05 s sound that never told a move is opened once more at most, then ends",
       {in(E::Open), in(E::Play), in(E::Ready), in(E::Started), in(E::End, 0.05), in(E::Ready), in(E::Started),
        in(E::End, 0.05)},
       S::Ended, 1, 0, 0.05, 2},
      {"an end at 0 of 0 s before the length is known is opened again, then plays to its end",
       {in(E::Open), in(E::Play), in(E::End, 0), in(E::Ready), in(E::Length, 2), in(E::Seekable), in(E::Started),
        in(E::Moved, 1), in(E::Moved, 2), in(E::End, 2)},
       S::Ended, 1, 0, 2, 2},
      {"an end told before the length is the end",
       {in(E::Open), in(E::Play), in(E::Ready), in(E::Started), in(E::Moved, 1.9), in(E::End, 2), in(E::Length, 2)},
       S::Ended, 1, 0, 2, 1},
      {"an end well before the known length plays on where it stood",
       kPlaying20 + std::vector{in(E::Moved, 6), in(E::End, 6)}, S::Opening, 0, 0, 6, 2},
      {"a stall mid-stream waits a bounded time, then fails with the network's error, its place kept",
       kPlaying20 + std::vector{in(E::Moved, 4.9), still(), still()}, S::Failed, 0, network, 4.9, 1},
      {"a stall whose data comes plays on",
       kPlaying20 + std::vector{in(E::Moved, 4.9), still(), in(E::Moved, 5.3)}, S::Playing, 0, 0, 5.3, 1},
      {"the backend's own stall report waits the same",
       kPlaying20 + std::vector{in(E::Moved, 4.9), in(E::Stalls), in(E::Full), in(E::Moved, 5.5)}, S::Playing, 0, 0,
       5.5, 1},
      {"an early close: what came plays, its end is the network's error",
       kPlaying20 + std::vector{in(E::StreamFailed), in(E::Moved, 3), in(E::Moved, 7), in(E::End, 7)}, S::Failed, 0,
       network, 7, 1},
      {"an early close: standing still after what came is the network's error",
       kPlaying20 + std::vector{in(E::Moved, 7), in(E::StreamFailed), still()}, S::Failed, 0, network, 7, 1},
      {"a stream that fails before it loaded fails at once",
       {in(E::Open), in(E::Play), in(E::StreamFailed)}, S::Failed, 0, network, 0, 1},
      {"an early close before the load: what arrived loads and plays, standing still after it is the network's error",
       {in(E::Open), in(E::Play), failedHolding(), in(E::Ready), in(E::Started), in(E::Moved, 3), in(E::Moved, 7),
        still()},
       S::Failed, 0, network, 7, 1},
      {"an early close before the load: what arrived plays out to its end, which is the network's error",
       {in(E::Open), in(E::Play), failedHolding(), in(E::Ready), in(E::Length, 20), in(E::Started), in(E::Moved, 7),
        in(E::End, 7)},
       S::Failed, 0, network, 7, 1},
      {"an early close before the load: what arrived never loads, the network's error after a while",
       {in(E::Open), in(E::Play), failedHolding(), still()}, S::Failed, 0, network, 0, 1},
      {"a backend error mid-stream fails with its error",
       kPlaying20 + std::vector{in(E::Moved, 8), PM::Input{E::Unplayable, 0, MoviePlayer::ErrorCannotDecodeContent}},
       S::Failed, 0, MoviePlayer::ErrorCannotDecodeContent, 8, 1},
      {"a dying sound server: opened again where it was after a moment",
       kPlaying20 + std::vector{in(E::Moved, 5), in(E::OutputFailed), in(E::RetryTimer)}, S::Opening, 0, 0, 5, 2},
      {"a sound server that stays away: the sound output's error, the place kept",
       kPlaying20 + std::vector{in(E::Moved, 5), in(E::OutputFailed), in(E::RetryTimer), in(E::Ready),
                                in(E::OutputFailed)},
       S::Failed, 0, output, 5, 2},
      {"no sound output as the item loads: the sound output's error at once",
       {in(E::Open), in(E::Play), in(E::OutputFailed)}, S::Failed, 0, output, 0, 1},
      {"standing still within the last moment with all of it at hand is the end",
       kPlaying20 + std::vector{in(E::Moved, 19.4), still(true)}, S::Ended, 1, 0, 20, 1},
      {"standing still near the end while data is missing is a stall, not an end",
       kPlaying20 + std::vector{in(E::Moved, 19.4), still(false)}, S::Stalled, 0, 0, 19.4, 1},
      {"stuck at its start with all of it at hand: opened again after a short wait",
       {in(E::Open), in(E::Play), in(E::Ready), in(E::Length, 1.5), in(E::Started), still(true), still(true)},
       S::Opening, 0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script run;
    run(c.script);
    EXPECT_EQ(run.m.state(), c.state) << PM::name(run.m.state());
    EXPECT_EQ(run.count(C::TellEnded), c.ended);
    EXPECT_EQ(run.failCode(), c.failCode);
    EXPECT_LE(run.finishes(), 1);
    EXPECT_NEAR(run.position(), c.position, 1e-9);
    EXPECT_EQ(run.m.openings(), c.openings);
    EXPECT_EQ(run.count(C::Open), c.openings);
    // Never "stalled and not playable": the engine would skip the item.
    EXPECT_NE(run.m.loadState(), MoviePlayer::LoadStateStalled);
    // An item that ended is known (its length: as long as it played).
    if (c.ended) {
      EXPECT_EQ(run.count(C::TellMediaKnown), 1);
      EXPECT_LT(run.first(C::TellMediaKnown), run.first(C::TellEnded));
      EXPECT_GE(run.m.length(), run.position());
    }
  }
}

// While it waits for data the listeners see it playing and stalled (load
// state 5), never ended; the wait is bounded by the machine's timers.
TEST(PlaybackMachine, AStallIsPlayingAndStalledUntilItsBoundedWaitEnds) {
  Script run;
  run(kPlaying20 + std::vector{in(E::Moved, 4.9), still()});
  EXPECT_EQ(run.m.state(), S::Stalled);
  EXPECT_EQ(run.m.playbackState(), MoviePlayer::PlaybackStatePlaying);
  EXPECT_EQ(run.m.loadState(), MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStateStalled);
  const std::vector<C> timers = run.all(C::StartTimer);
  ASSERT_FALSE(timers.empty());
  EXPECT_EQ(timers.back().timer, PM::Timer::Still);
  EXPECT_EQ(timers.back().ms, PM::kDataWaitMs);
  EXPECT_EQ(run.finishes(), 0);
}

// Every opening again keeps the position to keep: the resume position asked
// for before the item loaded, or where playback stood.
TEST(PlaybackMachine, EveryOpeningAgainKeepsThePosition) {
  struct Case {
    const char* what;
    std::vector<PM::Input> script;
    double at;
  };
  const std::vector<PM::Input> resumeAt30 = {in(E::Open), in(E::Seek, 30), in(E::Play)};
  const Case cases[] = {
      {"an early end before the resume seek was made",
       resumeAt30 + std::vector{in(E::Ready), in(E::Started), in(E::End, 0)}, 30},
      {"an end at once before the item loaded", resumeAt30 + std::vector{in(E::End, 0)}, 30},
      {"a sound output that failed before the resume seek was made",
       resumeAt30 + std::vector{in(E::Ready), in(E::Length, 100), in(E::Started), in(E::OutputFailed),
                                in(E::RetryTimer)},
       30},
      {"a backend stuck after the resume seek with all of the item at hand",
       resumeAt30 + std::vector{in(E::Ready), in(E::Length, 100), in(E::Seekable), in(E::Started), in(E::Moved, 30.5),
                                still(true), still(true)},
       30.5},
      {"a sound output that appeared", resumeAt30 + std::vector{in(E::OutputFound)}, 30},
      {"a play after a failure",
       resumeAt30 + std::vector{in(E::Ready), in(E::Length, 100), in(E::Seekable), in(E::Started), in(E::Moved, 41),
                                PM::Input{E::Unplayable, 0, MoviePlayer::ErrorCannotDecodeContent}, in(E::Play)},
       41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script run;
    run(c.script);
    const std::vector<C> opens = run.all(C::Open);
    ASSERT_GE(opens.size(), 2u);
    EXPECT_DOUBLE_EQ(opens.back().seconds, c.at);
    // The fresh opening plays silently: it seeks there once it loaded and
    // told the length (while playing: a stream's backend knows it only
    // then), reads there meanwhile, and its sound comes on once it stands
    // there.
    EXPECT_TRUE(opens.back().play);
    EXPECT_TRUE(opens.back().muted);
    EXPECT_DOUBLE_EQ(run.position(), c.at);
    const int seeksBefore = run.count(C::Seek), unmutesBefore = run.count(C::Unmute);
    run({in(E::Ready), in(E::Seekable), in(E::Started), in(E::Moved, 0.1)});
    EXPECT_EQ(run.count(C::Seek), seeksBefore) << "a seek made before this opening told the length";
    EXPECT_DOUBLE_EQ(run.position(), c.at) << "the beginning shown meanwhile";
    EXPECT_EQ(run.count(C::Unmute), unmutesBefore) << "the beginning heard";
    run({in(E::Length, 100)});
    ASSERT_EQ(run.count(C::Seek), seeksBefore + 1);
    EXPECT_DOUBLE_EQ(run.all(C::Seek).back().seconds, c.at);
    EXPECT_EQ(run.count(C::Unmute), unmutesBefore) << "sound on before the backend stood there";
    run({in(E::Moved, c.at + 0.2)});
    EXPECT_EQ(run.count(C::Unmute), unmutesBefore + 1);
    EXPECT_DOUBLE_EQ(run.position(), c.at + 0.2);
  }
}

// The listener's pause and seek while the item loads: the pause holds (the
// load goes on, nothing plays by itself), the seek is made once the backend
// can take it, and a play afterwards plays from there.
TEST(PlaybackMachine, APauseOrASeekDuringALoadHolds) {
  {
    SCOPED_TRACE("a pause during a load");
    Script run;
    run({in(E::Open), in(E::Play), in(E::Pause), in(E::Ready), in(E::Length, 20), in(E::Seekable)});
    EXPECT_EQ(run.m.state(), S::Paused);
    EXPECT_EQ(run.m.playbackState(), MoviePlayer::PlaybackStatePaused);
    EXPECT_EQ(run.count(C::Play), 0);
    EXPECT_EQ(run.count(C::TellPrepared), 1);
    run({in(E::Play)});
    EXPECT_EQ(run.count(C::Play), 1);
    run({in(E::Started), in(E::Moved, 0.5)});
    EXPECT_EQ(run.m.state(), S::Playing);
  }
  {
    SCOPED_TRACE("a seek during a load");
    Script run;
    run({in(E::Open), in(E::Play), in(E::Seek, 12)});
    EXPECT_EQ(run.count(C::Seek), 0);
    EXPECT_DOUBLE_EQ(run.position(), 12);
    run({in(E::Ready), in(E::Started)});
    EXPECT_EQ(run.count(C::Seek), 0);  // not seekable yet
    run({in(E::Seekable), in(E::Length, 20)});
    ASSERT_EQ(run.count(C::Seek), 1);
    EXPECT_DOUBLE_EQ(run.all(C::Seek)[0].seconds, 12);
    // A seek the backend dropped is made once more.
    run({in(E::Moved, 0.3), in(E::SeekTimer)});
    EXPECT_EQ(run.count(C::Seek), 2);
    run({in(E::Moved, 0.6), in(E::SeekTimer)});
    EXPECT_EQ(run.count(C::Seek), 2);
  }
}

// A sound output that went away: looked for with growing pauses, not in the
// background; back, the item waits paused where it was (told once); a pause
// ends the looks.
TEST(PlaybackMachine, ALostSoundOutputIsLookedForUntilItIsBack) {
  Script run;
  run(kPlaying20 + std::vector{in(E::Moved, 5), in(E::OutputFailed), in(E::RetryTimer), in(E::OutputFailed)});
  ASSERT_EQ(run.m.state(), S::Failed);
  std::vector<int> looks;
  for (const C& c : run.all(C::StartTimer))
    if (c.timer == PM::Timer::Look) looks.push_back(c.ms);
  ASSERT_EQ(looks, std::vector<int>{PM::kLookFirstMs});
  const int opens = run.count(C::Open);
  run({in(E::LookTimer)});
  ASSERT_EQ(run.count(C::Open), opens + 1);
  EXPECT_FALSE(run.all(C::Open).back().play);  // a look does not play
  run({in(E::OutputFailed), in(E::LookTimer)});
  EXPECT_EQ(run.count(C::Open), opens + 2);
  looks.clear();
  for (const C& c : run.all(C::StartTimer))
    if (c.timer == PM::Timer::Look) looks.push_back(c.ms);
  EXPECT_EQ(looks, (std::vector<int>{2000, 4000, 8000}));

  run({in(E::Background), in(E::LookTimer)});
  EXPECT_EQ(run.count(C::Open), opens + 2);
  run({in(E::Foreground), in(E::LookTimer), in(E::Ready)});
  EXPECT_EQ(run.count(C::TellOutputBack), 1);
  EXPECT_EQ(run.m.state(), S::Paused);
  EXPECT_DOUBLE_EQ(run.position(), 5);
  run({in(E::Ready), in(E::LookTimer)});
  EXPECT_EQ(run.count(C::TellOutputBack), 1);

  Script paused;
  paused(kPlaying20 + std::vector{in(E::OutputFailed), in(E::RetryTimer), in(E::OutputFailed), in(E::Pause)});
  const int before = paused.count(C::Open);
  paused({in(E::LookTimer), in(E::LookTimer)});
  EXPECT_EQ(paused.count(C::Open), before);
}

// A busy machine delivers the backend's news of one opening in any order:
// every order gives the same item, prepared and known once, playing, the
// resume seek made once, and one end.
TEST(PlaybackMachine, EveryOrderOfTheBackendsNewsGivesTheSameItem) {
  std::vector<int> order = {0, 1, 2, 3, 4};
  const PM::Input news[] = {in(E::Ready), in(E::Length, 20), in(E::Seekable), in(E::Started), in(E::Moved, 5.5)};
  int orders = 0;
  do {
    ++orders;
    Script run;
    run({in(E::Open), in(E::Seek, 5), in(E::Play)});
    for (int i : order) run({news[i]});
    SCOPED_TRACE(testing::Message() << "order " << order[0] << order[1] << order[2] << order[3] << order[4]);
    EXPECT_EQ(run.m.state(), S::Playing);
    EXPECT_EQ(run.count(C::TellPrepared), 1);
    EXPECT_EQ(run.count(C::TellMediaKnown), 1);
    EXPECT_EQ(run.count(C::Seek), 1);
    EXPECT_EQ(run.m.loadState(), MoviePlayer::LoadStatePlayable | MoviePlayer::LoadStatePlaythroughOK);
    EXPECT_EQ(run.count(C::Open), 1);
    // ... and its end, told with the last move and the length in any order.
    std::vector<int> tail = {0, 1, 2};
    const PM::Input ending[] = {in(E::Moved, 19.9), in(E::End, 20), in(E::Length, 20)};
    do {
      Script end = run;
      for (int i : tail) end({ending[i]});
      EXPECT_EQ(end.m.state(), S::Ended);
      EXPECT_EQ(end.count(C::TellEnded), 1);
      EXPECT_EQ(end.finishes(), 1);
      EXPECT_DOUBLE_EQ(end.position(), 20);
    } while (std::next_permutation(tail.begin(), tail.end()));
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 120);
}

// Every event in every state: nothing reads as "stalled and not playable",
// an item is only opened to play when the listener wants it, and a
// play-through tells at most one finish.
TEST(PlaybackMachine, EveryEventInEveryStateKeepsTheRules) {
  const std::map<S, std::vector<PM::Input>> reach = {
      {S::Idle, {in(E::Open)}},
      {S::Opening, {in(E::Open), in(E::Play)}},
      {S::Playing, kPlaying20},
      {S::Buffering, kPlaying20 + std::vector{in(E::Buffering)}},
      {S::Paused, kPlaying20 + std::vector{in(E::Pause)}},
      {S::Stalled, kPlaying20 + std::vector{still()}},
      {S::Ended, kPlaying20 + std::vector{in(E::Moved, 20), in(E::End, 20)}},
      {S::Failed, kPlaying20 + std::vector{in(E::OutputFailed), in(E::RetryTimer), in(E::OutputFailed)}},
  };
  ASSERT_EQ(int(reach.size()), PM::kStates);
  for (const auto& [state, script] : reach) {
    for (int e = 0; e < PM::kEvents; ++e) {
      for (const double seconds : {0.0, 1.0, 19.95}) {
        SCOPED_TRACE(testing::Message() << PM::name(state) << " + " << PM::name(E(e)) << "(" << seconds << ")");
        Script run;
        run(script);
        ASSERT_EQ(run.m.state(), state);
        const size_t before = run.done.size();
        const int finishesBefore = run.finishes();
        run({PM::Input{E(e), seconds, MoviePlayer::ErrorCannotDecodeContent, true}});
        EXPECT_NE(run.m.loadState(), MoviePlayer::LoadStateStalled);
        EXPECT_LE(run.finishes() - finishesBefore, 1);
        for (size_t i = before; i < run.done.size(); ++i)
          if (run.done[i].kind == C::Open && run.done[i].play) EXPECT_TRUE(run.m.wantsPlaying());
        // Ended and failed items are stopped for the listeners.
        if (run.m.state() == S::Ended || run.m.state() == S::Failed)
          EXPECT_EQ(run.m.playbackState(), MoviePlayer::PlaybackStateStopped);
        // A new item forgets every earlier one.
        if (E(e) == E::Open) {
          EXPECT_EQ(run.m.state(), S::Idle);
          EXPECT_EQ(run.m.openings(), 0);
          EXPECT_DOUBLE_EQ(run.m.length(), 0);
        }
      }
    }
  }
}
