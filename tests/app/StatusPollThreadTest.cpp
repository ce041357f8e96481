/*
 * Runs StatusPollThread at short intervals to check its life cycle: ticks come on the poll's own
 * thread, stop() ends them, and the object then deletes itself. Each test holds the poll in a
 * QPointer, so the pointer turning null is the sign that it has gone. The tick lambdas capture
 * locals by reference, so a passing test waits for that sign before those locals die.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>

#include "TestHome.h"
#include "app/StatusPollThread.h"

namespace {

TEST(StatusPollThreadTest, TicksOnItsOwnThreadAndEndsWhenStopped) {
  std::atomic<int> ticks{0};
  std::atomic<bool> onPollThread{true};
  QThread* mainThread = QThread::currentThread();
  QPointer<StatusPollThread> poll = new StatusPollThread(20, [&] {
    if (QThread::currentThread() == mainThread || !StatusPollThread::current()) onPollThread = false;
    ++ticks;
  });
  poll->start();
  ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }, 3000));
  EXPECT_TRUE(onPollThread);
  EXPECT_EQ(StatusPollThread::runningCount(), 1);
  poll->stop();
  ASSERT_TRUE(waitUntil([&] { return poll.isNull(); }, 3000));  // deletes itself once ended
  const int after = ticks;
  // Three 20 ms intervals: a poll that still ran would tick in this time.
  QThread::msleep(60);
  QCoreApplication::processEvents();
  EXPECT_EQ(ticks, after);
  EXPECT_EQ(StatusPollThread::runningCount(), 0);
}

TEST(StatusPollThreadTest, FirstTickComesOneIntervalAfterTheStart) {
  std::atomic<int> ticks{0};
  QPointer<StatusPollThread> poll = new StatusPollThread(400, [&] { ++ticks; });
  poll->start();
  QThread::msleep(150);
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(waitUntil([&] { return ticks >= 1; }, 3000));
  poll->stop();
  ASSERT_TRUE(waitUntil([&] { return poll.isNull(); }, 3000));
}

TEST(StatusPollThreadTest, AStoppedPollWaitsForItsOpenRequestButTicksNoMore) {
  std::atomic<int> ticks{0};
  QPointer<StatusPollThread> poll = new StatusPollThread(15, [&] {
    // The old value is tested, so only the first tick opens a request and one endRequest()
    // balances it.
    if (ticks++ == 0) StatusPollThread::current()->beginRequest();
  });
  poll->start();
  ASSERT_TRUE(waitUntil([&] { return ticks >= 1; }, 3000));
  poll->stop();
  QThread::msleep(80);
  QCoreApplication::processEvents();
  EXPECT_FALSE(poll.isNull());  // still waiting for the answer
  // A second tick may slip in before stop() takes effect.
  EXPECT_LE(ticks, 2);
  poll->endRequest();
  ASSERT_TRUE(waitUntil([&] { return poll.isNull(); }, 3000));
}

TEST(StatusPollThreadTest, StopBeforeTheLoopRunsEndsAtOnce) {
  std::atomic<int> ticks{0};
  QPointer<StatusPollThread> poll = new StatusPollThread(10, [&] { ++ticks; });
  poll->stop();
  poll->start();
  ASSERT_TRUE(waitUntil([&] { return poll.isNull(); }, 3000));
  EXPECT_EQ(ticks, 0);
}

}  // namespace
