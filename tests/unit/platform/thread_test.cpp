/*
 * Tests the thread layer together with events and the recursive lock. Threads are created running
 * or suspended, and a suspension parks a thread at a safe point: its start gate, a SafePoint call,
 * or an event wait. WaitThreadParked waits until the thread is parked there. Termination ends a
 * thread with the given code, wakes it from waits and sleeps, and SafePoint inside a held
 * RecursiveLock neither parks nor ends the thread. Probe holds the events and flags through which
 * the thread functions below report, and every wait has a kGenerousMs limit, so no check depends
 * on timing.
 */
#include "platform/thread.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "clock_fixture.h"
#include "platform/event.h"
#include "platform/lock.h"

namespace plat_test {
namespace {

using plat::EventHandle;
using plat::ThreadHandle;
using plat::WaitResult;

// Real threads in real time: every wait has a generous limit and none is a timing assertion.
class PlatThreadTest : public PlatClockTest {
 protected:
  // Records a failure if the exit code cannot be read and returns 0 in that case.
  static uint32_t ExitCode(ThreadHandle thread) {
    uint32_t code = 0;
    EXPECT_TRUE(plat::GetExitCodeThread(thread, &code));
    return code;
  }
  // An ASSERT here leaves only this helper; the failure is recorded, but the caller goes on.
  static void ExpectEnds(ThreadHandle thread, uint32_t code) {
    ASSERT_EQ(plat::WaitThread(thread, kGenerousMs), WaitResult::kSignaled);
    EXPECT_EQ(ExitCode(thread), code);
  }
};

// State shared with the thread functions below; events are manual reset.
struct Probe {
  // Set by thread functions once inside, so a test knows they are running before it suspends or
  // terminates them.
  EventHandle started = plat::CreateEvent(true, false, nullptr);
  EventHandle go = plat::CreateEvent(true, false, nullptr);  // never set unless a test says so
  // Set by the thread in the handle-closing test to show it ran on after its handle was closed.
  EventHandle done = plat::CreateEvent(true, false, nullptr);
  // Filled in by the test after CreateThread returns; the function that reads it is created
  // suspended, so it cannot run before this is set.
  ThreadHandle self = nullptr;
  plat::RecursiveLock lock;
  std::atomic<bool> entered{false};
  std::atomic<bool> passedSafePointInLock{false};
  // Atomic because the thread writes it and the test reads it after the thread has ended.
  std::atomic<WaitResult> waitResult{WaitResult::kSignaled};
  std::atomic<uint32_t> seenId{0};
  std::atomic<long> cycles{0};

  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    plat::CloseEvent(started);
    plat::CloseEvent(go);
    plat::CloseEvent(done);
  }
};

Probe& P(void* arg) { return *static_cast<Probe*>(arg); }

uint32_t RecordAndReturn7(void* arg) {
  P(arg).entered = true;
  P(arg).seenId = plat::CurrentThreadId();
  return 7;
}

uint32_t WaitForGoThenReturn42(void* arg) {
  P(arg).entered = true;
  P(arg).waitResult = plat::Wait(P(arg).go, plat::kInfinite);
  return 42;
}

uint32_t LoopOnSafePoints(void* arg) {
  P(arg).entered = true;
  plat::SetEvent(P(arg).started);
  while (plat::SafePoint()) std::this_thread::yield();
  return 5;
}

uint32_t BlockInAnEventWait(void* arg) {
  P(arg).entered = true;
  plat::SetEvent(P(arg).started);
  P(arg).waitResult = plat::Wait(P(arg).go, plat::kInfinite);
  return 6;
}

uint32_t BlockInALongSleep(void* arg) {
  P(arg).entered = true;
  plat::SetEvent(P(arg).started);
  // A ten-minute sleep: only termination can end this thread within the tests' limits.
  plat::SleepMs(10 * 60 * 1000);
  return 6;
}

// Takes the lock between safe points and even tries to stop inside it.
uint32_t WorkInsideTheLock(void* arg) {
  Probe& probe = P(arg);
  plat::SetEvent(probe.started);
  while (plat::SafePoint()) {
    std::lock_guard<plat::RecursiveLock> guard(probe.lock);
    if (!plat::SafePoint()) break;  // must neither park nor be killed here
    probe.cycles.fetch_add(1);
  }
  return 1;
}

TEST_F(PlatThreadTest, ASuspendedThreadDoesNotEnterItsFunctionUntilResumed) {
  Probe probe;
  uint32_t id = 0;
  ThreadHandle thread = plat::CreateThread(RecordAndReturn7, &probe, true, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  // Priority can be set on a thread that has not entered its function yet.
  EXPECT_TRUE(plat::SetThreadPriority(thread, 0));

  // Parked at its start gate, before the function.
  ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
  EXPECT_FALSE(probe.entered);
  // Parked before its function, it reports kStillActive.
  EXPECT_EQ(ExitCode(thread), plat::kStillActive);

  // ResumeThread returns the count before the call: 1 for a thread created suspended.
  EXPECT_EQ(plat::ResumeThread(thread), 1);
  ExpectEnds(thread, 7);
  EXPECT_TRUE(probe.entered);
  // The id from CreateThread matches the one the thread sees for itself.
  EXPECT_EQ(probe.seenId, id);
  EXPECT_NE(plat::CurrentThreadId(), id);
  EXPECT_TRUE(plat::CloseThread(thread));
}

TEST_F(PlatThreadTest, SuspensionsNestAndReportThePreviousCount) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(RecordAndReturn7, &probe, true, nullptr);
  ASSERT_NE(thread, nullptr);
  // Created suspended counts as 1, so two suspends report 1 then 2, and the first resume reports
  // 3. After two resumes one suspension remains, so the thread stays at its start gate until the
  // last resume reports 1.
  EXPECT_EQ(plat::SuspendThread(thread), 1);
  EXPECT_EQ(plat::SuspendThread(thread), 2);
  EXPECT_EQ(plat::ResumeThread(thread), 3);
  EXPECT_EQ(plat::ResumeThread(thread), 2);
  ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
  EXPECT_FALSE(probe.entered);  // one suspension is still pending
  EXPECT_EQ(plat::ResumeThread(thread), 1);
  ExpectEnds(thread, 7);
  // An ended thread can be neither suspended nor resumed.
  EXPECT_EQ(plat::SuspendThread(thread), -1);
  EXPECT_EQ(plat::ResumeThread(thread), -1);
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, SuspendCountHasAnUpperLimit) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(RecordAndReturn7, &probe, true, nullptr);
  ASSERT_NE(thread, nullptr);
  // From a count of 1, suspends report 1 up to kMaxSuspendCount - 1, leaving the count at
  // kMaxSuspendCount; the next suspend is refused with -1.
  for (int count = 1; count < plat::kMaxSuspendCount; ++count) ASSERT_EQ(plat::SuspendThread(thread), count);
  EXPECT_EQ(plat::SuspendThread(thread), -1);
  // Termination still works at the maximum count.
  EXPECT_TRUE(plat::TerminateThread(thread, 3));
  ExpectEnds(thread, 3);
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, ExitCodeIsStillActiveUntilTheFunctionReturns) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(WaitForGoThenReturn42, &probe, false, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(ExitCode(thread), plat::kStillActive);  // it cannot end before "go"
  EXPECT_EQ(plat::ResumeThread(thread), 0);         // not suspended: nothing to undo
  plat::SetEvent(probe.go);
  ExpectEnds(thread, 42);
  EXPECT_EQ(probe.waitResult, WaitResult::kSignaled);
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, TerminatingASuspendedThreadEndsItWithTheGivenCode) {
  struct Case {
    const char* where;
    plat::ThreadEntry entry;
    bool createdSuspended;
  };
  // Three places to be parked: before the function, inside SafePoint, and inside an event wait.
  // For the running cases the test first waits for started, so the suspend lands after the thread
  // entered its function.
  const Case cases[] = {
      {"never started", RecordAndReturn7, true},
      {"parked at a safe point", LoopOnSafePoints, false},
      {"parked in an event wait", BlockInAnEventWait, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Probe probe;
    ThreadHandle thread = plat::CreateThread(c.entry, &probe, c.createdSuspended, nullptr);
    ASSERT_NE(thread, nullptr);
    if (!c.createdSuspended) {
      ASSERT_EQ(plat::Wait(probe.started, kGenerousMs), WaitResult::kSignaled);
      // On a running thread, SuspendThread reports the previous count, 0.
      EXPECT_EQ(plat::SuspendThread(thread), 0);
    }
    ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
    EXPECT_EQ(ExitCode(thread), plat::kStillActive);
    EXPECT_TRUE(plat::TerminateThread(thread, 77));
    ExpectEnds(thread, 77);
    // entered is false only for the thread that never started, so terminating it skipped its
    // function entirely.
    EXPECT_EQ(probe.entered, !c.createdSuspended);
    if (c.entry == BlockInAnEventWait) {
      // A wait ended by termination reports kInterrupted.
      EXPECT_EQ(probe.waitResult, WaitResult::kInterrupted);
    }
    EXPECT_TRUE(plat::TerminateThread(thread, 78));  // already ended: the code stays
    EXPECT_EQ(ExitCode(thread), 77u);
    plat::CloseThread(thread);
  }
}

TEST_F(PlatThreadTest, TerminationWakesARunningThreadFromWaitsAndSleeps) {
  // Each running thread is blocked in a different place: an event wait, a long sleep, or a
  // SafePoint loop. The exit code is 9 in every case, not the function's own return value.
  for (const plat::ThreadEntry entry : {BlockInAnEventWait, BlockInALongSleep, LoopOnSafePoints}) {
    Probe probe;
    ThreadHandle thread = plat::CreateThread(entry, &probe, false, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(plat::Wait(probe.started, kGenerousMs), WaitResult::kSignaled);
    EXPECT_TRUE(plat::TerminateThread(thread, 9));
    ExpectEnds(thread, 9);
    if (entry == BlockInAnEventWait) {
      EXPECT_EQ(probe.waitResult, WaitResult::kInterrupted);
    }
    plat::CloseThread(thread);
  }
}

TEST_F(PlatThreadTest, ASuspendedThreadDoesNotReturnFromAWaitUntilResumed) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(BlockInAnEventWait, &probe, false, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(plat::Wait(probe.started, kGenerousMs), WaitResult::kSignaled);
  EXPECT_EQ(plat::SuspendThread(thread), 0);
  // Its only safe point is inside the wait: once parked, it is in there.
  ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
  // Setting go while the thread is parked does not let it out of its wait: it stays parked and
  // still active.
  plat::SetEvent(probe.go);
  EXPECT_EQ(plat::WaitThreadParked(thread, 0), WaitResult::kSignaled);
  EXPECT_EQ(ExitCode(thread), plat::kStillActive);
  EXPECT_EQ(plat::ResumeThread(thread), 1);
  ExpectEnds(thread, 6);
  // After the resume, the wait completes as signalled, not interrupted.
  EXPECT_EQ(probe.waitResult, WaitResult::kSignaled);
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, AThreadIsNeverParkedWhileItHoldsItsLock) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(WorkInsideTheLock, &probe, false, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(plat::Wait(probe.started, kGenerousMs), WaitResult::kSignaled);
  // Fifty rounds of suspend, park, and try_lock. A try_lock from this thread succeeds only while
  // the worker is outside its lock_guard, so each success shows the park happened outside the
  // lock.
  for (int round = 0; round < 50; ++round) {
    ASSERT_EQ(plat::SuspendThread(thread), 0);
    ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
    // Parked, so outside its lock: the lock is free for others.
    ASSERT_TRUE(probe.lock.try_lock()) << "round " << round;
    probe.lock.unlock();
    ASSERT_EQ(plat::ResumeThread(thread), 1);
  }
  // A termination while it works ends it at a safe point; the lock it held is released on the way out.
  EXPECT_TRUE(plat::TerminateThread(thread, 99));
  ExpectEnds(thread, 99);
  // The lock is free after a termination that arrived while the worker was looping.
  EXPECT_TRUE(probe.lock.try_lock());
  probe.lock.unlock();
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, ASafePointInsideALockDoesNotPark) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(
      +[](void* arg) -> uint32_t {
        Probe& p = P(arg);
        p.lock.lock();
        // Suspends itself while holding the lock; the SafePoint below must not park it there.
        plat::SuspendThread(p.self);
        p.passedSafePointInLock = plat::SafePoint();  // holds the lock: must return at once
        p.lock.unlock();
        return plat::SafePoint() ? 11 : 12;  // parks here until resumed
      },
      &probe, true, nullptr);
  ASSERT_NE(thread, nullptr);
  probe.self = thread;
  // Resuming from the creation suspension lets it run up to its own suspension.
  EXPECT_EQ(plat::ResumeThread(thread), 1);
  ASSERT_EQ(plat::WaitThreadParked(thread, kGenerousMs), WaitResult::kSignaled);
  EXPECT_TRUE(probe.passedSafePointInLock);
  EXPECT_TRUE(probe.lock.try_lock());
  probe.lock.unlock();
  // Reports 1: only the thread's own suspension was left.
  EXPECT_EQ(plat::ResumeThread(thread), 1);
  // The second SafePoint returned true after the resume, so the code is 11.
  ExpectEnds(thread, 11);
  plat::CloseThread(thread);
}

TEST_F(PlatThreadTest, AThreadLearnsOfTerminationWithoutBlocking) {
  struct Seen {
    ThreadHandle self = nullptr;
    EventHandle started = plat::CreateEvent(true, false, nullptr);
    WaitResult waitSelf = WaitResult::kSignaled;
    WaitResult waitSelfParked = WaitResult::kSignaled;
    bool safePointAfterRequest = true;
  } seen;
  ThreadHandle thread = plat::CreateThread(
      +[](void* arg) -> uint32_t {
        auto& s = *static_cast<Seen*>(arg);
        s.waitSelf = plat::WaitThread(s.self, 0);  // could never succeed
        s.waitSelfParked = plat::WaitThreadParked(s.self, 0);
        plat::SetEvent(s.started);
        while (!plat::TerminationRequested()) std::this_thread::yield();
        s.safePointAfterRequest = plat::SafePoint();
        return 0;
      },
      &seen, true, nullptr);
  ASSERT_NE(thread, nullptr);
  seen.self = thread;
  plat::ResumeThread(thread);
  ASSERT_EQ(plat::Wait(seen.started, kGenerousMs), WaitResult::kSignaled);
  EXPECT_FALSE(plat::TerminationRequested());  // not a thread of the layer
  EXPECT_TRUE(plat::SafePoint());
  plat::TerminateThread(thread, 4);
  ExpectEnds(thread, 4);
  // Waiting on itself fails at once for both wait kinds instead of blocking.
  EXPECT_EQ(seen.waitSelf, WaitResult::kFailed);
  EXPECT_EQ(seen.waitSelfParked, WaitResult::kFailed);
  // SafePoint after the request returned false, and the exit code is still 4 although the function
  // returns 0.
  EXPECT_FALSE(seen.safePointAfterRequest);
  plat::CloseThread(thread);
  plat::CloseEvent(seen.started);
}

TEST_F(PlatThreadTest, ClosingTheHandleLetsARunningThreadFinish) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(
      +[](void* arg) -> uint32_t {
        plat::Wait(P(arg).go, plat::kInfinite);
        plat::SetEvent(P(arg).done);
        return 0;
      },
      &probe, false, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(plat::CloseThread(thread));  // the thread runs on; its block goes when it ends
  plat::SetEvent(probe.go);
  // done being set shows the thread outlived its closed handle.
  EXPECT_EQ(plat::Wait(probe.done, kGenerousMs), WaitResult::kSignaled);
}

TEST_F(PlatThreadTest, InvalidHandlesAreRefused) {
  Probe probe;
  ThreadHandle closed = plat::CreateThread(RecordAndReturn7, &probe, true, nullptr);
  ASSERT_NE(closed, nullptr);
  ASSERT_TRUE(plat::TerminateThread(closed, 0));
  ASSERT_EQ(plat::WaitThread(closed, kGenerousMs), WaitResult::kSignaled);
  ASSERT_TRUE(plat::CloseThread(closed));

  EventHandle anEvent = plat::CreateEvent(true, true, nullptr);
  // A null handle, a closed handle, and an event handle cast to a thread handle are each refused
  // by every call.
  for (ThreadHandle bad : {static_cast<ThreadHandle>(nullptr), closed, reinterpret_cast<ThreadHandle>(anEvent)}) {
    uint32_t code = 0;
    EXPECT_EQ(plat::SuspendThread(bad), -1);
    EXPECT_EQ(plat::ResumeThread(bad), -1);
    EXPECT_FALSE(plat::GetExitCodeThread(bad, &code));
    EXPECT_FALSE(plat::TerminateThread(bad, 1));
    EXPECT_EQ(plat::WaitThread(bad, plat::kInfinite), WaitResult::kFailed);
    EXPECT_EQ(plat::WaitThreadParked(bad, plat::kInfinite), WaitResult::kFailed);
    EXPECT_FALSE(plat::SetThreadPriority(bad, 0));
    EXPECT_FALSE(plat::CloseThread(bad));
  }
  // A null entry function is refused at creation.
  EXPECT_EQ(plat::CreateThread(nullptr, nullptr, false, nullptr), nullptr);
  plat::CloseEvent(anEvent);
}

TEST_F(PlatThreadTest, ATimedThreadWaitOnAManualClockAdvancesIt) {
  Probe probe;
  ThreadHandle thread = plat::CreateThread(RecordAndReturn7, &probe, true, nullptr);
  ASSERT_NE(thread, nullptr);
  clock().SetManual();
  const uint64_t start = clock().NowMs();
  // A timed thread wait that expires moves the manual clock by its 300 ms timeout.
  EXPECT_EQ(plat::WaitThread(thread, 300), WaitResult::kTimeout);
  EXPECT_EQ(clock().NowMs(), start + 300);
  plat::TerminateThread(thread, 2);
  EXPECT_EQ(plat::WaitThread(thread, plat::kInfinite), WaitResult::kSignaled);  // infinite: real time
  // The infinite wait did not move the manual clock, so it still reads start + 300.
  EXPECT_EQ(clock().NowMs(), start + 300);
  EXPECT_EQ(ExitCode(thread), 2u);
  plat::CloseThread(thread);
}

}  // namespace
}  // namespace plat_test
