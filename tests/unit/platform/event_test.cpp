/*
 * Tests named and unnamed events: creating them, opening by name, setting, resetting, closing, and
 * waiting on one event or on several with WaitAny. A named event is shared by every handle to it,
 * and the name is gone once its last handle closes; each create or open returns its own handle
 * value. Manual-reset events stay set across waits, while auto-reset ones clear on the wait that
 * takes them. Timed waits on a manual clock move it by their timeout, bad handles and arguments
 * give kFailed, and two tests use real threads: one for wakeups and one for closing an event under
 * a waiter.
 */
#include "platform/event.h"

#include <thread>

#include "clock_fixture.h"
#include "platform/thread.h"

namespace plat_test {
namespace {

using plat::EventHandle;
using plat::WaitResult;

// Inherits the clock reset, so tests that switch to manual time hand real time back afterwards.
class PlatEventTest : public PlatClockTest {};

TEST_F(PlatEventTest, CreatingAnExistingNameOpensTheSameEvent) {
  // Starts true, so the false result below shows the call wrote it.
  bool existed = true;
  EventHandle first = plat::CreateEvent(true, false, "PlatTest.Shared", &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);

  // The second create's flags are ignored: it joins the existing manual-reset, clear event.
  EventHandle second = plat::CreateEvent(false, true, "PlatTest.Shared", &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  // A second handle to the same event is a different value, so comparing handles cannot reveal a
  // shared name.
  EXPECT_NE(second, first);
  // A zero timeout only polls; kTimeout shows the event is still clear, because this create's
  // initial-state flag of true was ignored.
  EXPECT_EQ(plat::Wait(second, 0), WaitResult::kTimeout);

  EventHandle opened = plat::OpenEvent("PlatTest.Shared");
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(plat::SetEvent(opened));
  EXPECT_EQ(plat::Wait(first, 0), WaitResult::kSignaled);
  EXPECT_EQ(plat::Wait(second, 0), WaitResult::kSignaled);  // manual reset: still set

  // Closing some handles keeps the event for the others.
  EXPECT_TRUE(plat::CloseEvent(first));
  EXPECT_TRUE(plat::CloseEvent(opened));
  EXPECT_EQ(plat::Wait(second, 0), WaitResult::kSignaled);
  EventHandle reopened = plat::OpenEvent("PlatTest.Shared");
  ASSERT_NE(reopened, nullptr);
  // A reset through a newly opened handle is seen through the older second handle: all handles
  // share one state.
  EXPECT_TRUE(plat::ResetEvent(reopened));
  EXPECT_EQ(plat::Wait(second, 0), WaitResult::kTimeout);

  // With the last handle the name leaves the namespace; a new create starts a new event.
  EXPECT_TRUE(plat::CloseEvent(second));
  EXPECT_TRUE(plat::CloseEvent(reopened));
  EXPECT_EQ(plat::OpenEvent("PlatTest.Shared"), nullptr);
  // This create's initial state of true now takes effect, which shows it made a new event.
  EventHandle fresh = plat::CreateEvent(true, true, "PlatTest.Shared", &existed);
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(plat::Wait(fresh, 0), WaitResult::kSignaled);
  EXPECT_TRUE(plat::CloseEvent(fresh));
}

TEST_F(PlatEventTest, OpeningAMissingNameFails) {
  EXPECT_EQ(plat::OpenEvent("PlatTest.NobodyMadeThis"), nullptr);
  // Empty and null names are refused here, whereas CreateEvent takes both as a request for an
  // unnamed event.
  EXPECT_EQ(plat::OpenEvent(""), nullptr);
  EXPECT_EQ(plat::OpenEvent(nullptr), nullptr);
}

TEST_F(PlatEventTest, UnnamedEventsAreDistinct) {
  // Null and empty names each make an unnamed event, and setting one does not reach the other.
  EventHandle a = plat::CreateEvent(true, false, nullptr);
  EventHandle b = plat::CreateEvent(true, false, "");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  plat::SetEvent(a);
  EXPECT_EQ(plat::Wait(b, 0), WaitResult::kTimeout);
  EXPECT_TRUE(plat::CloseEvent(a));
  EXPECT_TRUE(plat::CloseEvent(b));
}

TEST_F(PlatEventTest, ManualResetStaysSetAutoResetReleasesOneWait) {
  struct Case {
    bool manualReset;
    WaitResult secondWait;
  };
  // Both kinds run the same sequence; only the second wait after a set differs. A manual-reset
  // event is still set, while an auto-reset one was consumed by the first wait.
  for (const Case c : {Case{true, WaitResult::kSignaled}, Case{false, WaitResult::kTimeout}}) {
    SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
    EventHandle event = plat::CreateEvent(c.manualReset, false, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(plat::Wait(event, 0), WaitResult::kTimeout);
    plat::SetEvent(event);
    EXPECT_EQ(plat::Wait(event, 0), WaitResult::kSignaled);
    EXPECT_EQ(plat::Wait(event, 0), c.secondWait);
    // A set followed by a reset leaves either kind clear.
    plat::SetEvent(event);
    plat::ResetEvent(event);
    EXPECT_EQ(plat::Wait(event, 0), WaitResult::kTimeout);
    plat::CloseEvent(event);
  }
}

TEST_F(PlatEventTest, WaitAnyReportsTheLowestSignalledIndexAndClearsOnlyThatOne) {
  // Index 0 is manual reset; indices 1 and 2 are auto reset.
  EventHandle events[3] = {plat::CreateEvent(true, false, nullptr), plat::CreateEvent(false, false, nullptr),
                           plat::CreateEvent(false, false, nullptr)};
  int index = -1;
  EXPECT_EQ(plat::WaitAny(events, 3, 0, &index), WaitResult::kTimeout);
  // On a timeout the index is left at -1.
  EXPECT_EQ(index, -1);

  plat::SetEvent(events[2]);
  plat::SetEvent(events[1]);
  // With 1 and 2 both set, the lowest index wins whatever the order of the sets, and only that
  // auto-reset event is consumed.
  EXPECT_EQ(plat::WaitAny(events, 3, 0, &index), WaitResult::kSignaled);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(plat::WaitAny(events, 3, 0, &index), WaitResult::kSignaled);  // 1 was cleared, 2 was not
  EXPECT_EQ(index, 2);
  EXPECT_EQ(plat::WaitAny(events, 3, 0, &index), WaitResult::kTimeout);

  plat::SetEvent(events[0]);
  plat::SetEvent(events[2]);
  for (int round = 0; round < 2; ++round) {  // a manual-reset event at index 0 keeps winning
    EXPECT_EQ(plat::WaitAny(events, 3, 0, &index), WaitResult::kSignaled);
    EXPECT_EQ(index, 0);
  }
  for (EventHandle e : events) plat::CloseEvent(e);
}

TEST_F(PlatEventTest, TimedWaitsOnAManualClockAdvanceItByTheirTimeout) {
  EventHandle event = plat::CreateEvent(true, false, nullptr);
  EventHandle other = plat::CreateEvent(true, false, nullptr);
  clock().SetManual();
  const uint64_t start = clock().NowMs();

  // Each timed wait that expires on a manual clock moves it by its own timeout: 500 then 250, so
  // 750 in total.
  EXPECT_EQ(plat::Wait(event, 500), WaitResult::kTimeout);
  EXPECT_EQ(clock().NowMs(), start + 500);
  const EventHandle both[2] = {event, other};
  int index = 0;
  EXPECT_EQ(plat::WaitAny(both, 2, 250, &index), WaitResult::kTimeout);
  EXPECT_EQ(clock().NowMs(), start + 750);

  // A wait satisfied at once takes no time.
  plat::SetEvent(other);
  EXPECT_EQ(plat::WaitAny(both, 2, 1000, &index), WaitResult::kSignaled);
  EXPECT_EQ(index, 1);
  // An infinite wait on a manual-reset event that is already set returns at once and leaves the
  // clock at 750.
  EXPECT_EQ(plat::Wait(other, plat::kInfinite), WaitResult::kSignaled);
  EXPECT_EQ(clock().NowMs(), start + 750);
  plat::CloseEvent(event);
  plat::CloseEvent(other);
}

TEST_F(PlatEventTest, InvalidHandlesAndArgumentsFailWithoutTouchingAnything) {
  EventHandle closed = plat::CreateEvent(true, true, nullptr);
  ASSERT_TRUE(plat::CloseEvent(closed));
  EventHandle live = plat::CreateEvent(true, true, nullptr);

  // A null handle and a closed handle each fail every call. A WaitAny that mixes the set live
  // handle with a bad one fails as a whole, rather than reporting the live one.
  for (EventHandle bad : {static_cast<EventHandle>(nullptr), closed}) {
    EXPECT_FALSE(plat::SetEvent(bad));
    EXPECT_FALSE(plat::ResetEvent(bad));
    EXPECT_FALSE(plat::CloseEvent(bad));
    EXPECT_EQ(plat::Wait(bad, plat::kInfinite), WaitResult::kFailed);
    const EventHandle mixed[2] = {live, bad};
    int index = 0;
    EXPECT_EQ(plat::WaitAny(mixed, 2, plat::kInfinite, &index), WaitResult::kFailed);
  }
  int index = 0;
  // WaitAny refuses a zero count, a null array, and one handle more than kMaxWaitObjects; exactly
  // kMaxWaitObjects is accepted, even when every entry is the same live handle.
  EXPECT_EQ(plat::WaitAny(&live, 0, 0, &index), WaitResult::kFailed);
  EXPECT_EQ(plat::WaitAny(nullptr, 1, 0, &index), WaitResult::kFailed);
  EventHandle many[plat::kMaxWaitObjects + 1];
  for (EventHandle& e : many) e = live;
  EXPECT_EQ(plat::WaitAny(many, plat::kMaxWaitObjects + 1, 0, &index), WaitResult::kFailed);
  EXPECT_EQ(plat::WaitAny(many, plat::kMaxWaitObjects, 0, &index), WaitResult::kSignaled);
  EXPECT_TRUE(plat::CloseEvent(live));
}

TEST_F(PlatEventTest, ASetFromAnotherThreadWakesAnInfiniteWait) {
  EventHandle request = plat::CreateEvent(false, false, nullptr);
  EventHandle stop = plat::CreateEvent(true, false, "PlatTest.Stop");
  EventHandle reply = plat::CreateEvent(false, false, nullptr);
  int stopIndex = -1;
  int served = 0;
  // The server loops on WaitAny over the auto-reset request event and the named manual-reset stop
  // event; anything other than kSignaled simply waits again.
  std::thread server([&] {
    const EventHandle waitFor[2] = {request, stop};
    for (;;) {
      int index = -1;
      if (plat::WaitAny(waitFor, 2, plat::kInfinite, &index) != WaitResult::kSignaled) continue;
      if (index == 1) {
        stopIndex = index;
        return;
      }
      ++served;
      plat::SetEvent(reply);
    }
  });
  for (int i = 0; i < 100; ++i) {
    plat::SetEvent(request);
    // Waiting for the reply before the next set keeps two requests from merging in the auto-reset
    // event, so served must come to exactly 100.
    ASSERT_EQ(plat::Wait(reply, plat::kInfinite), WaitResult::kSignaled);
  }
  EventHandle stopByName = plat::OpenEvent("PlatTest.Stop");
  // The stop is raised through a second handle opened by name, which wakes the server's wait on
  // the first handle.
  plat::SetEvent(stopByName);
  server.join();
  EXPECT_EQ(served, 100);
  EXPECT_EQ(stopIndex, 1);
  for (EventHandle e : {request, stop, reply, stopByName}) plat::CloseEvent(e);
}

TEST_F(PlatEventTest, ClosingTheLastHandleDuringAWaitIsSafe) {
  EventHandle event = plat::CreateEvent(true, false, nullptr);
  struct Shared {
    EventHandle event;
    EventHandle started;
    WaitResult result = WaitResult::kSignaled;
  } shared{event, plat::CreateEvent(true, false, nullptr)};
  plat::ThreadHandle waiter = plat::CreateThread(
      +[](void* arg) -> uint32_t {
        auto* s = static_cast<Shared*>(arg);
        plat::SetEvent(s->started);
        s->result = plat::Wait(s->event, plat::kInfinite);
        return 0;
      },
      &shared, false, nullptr);
  ASSERT_NE(waiter, nullptr);
  ASSERT_EQ(plat::Wait(shared.started, kGenerousMs), WaitResult::kSignaled);
  EXPECT_TRUE(plat::CloseEvent(event));  // before or during the wait
  // Nobody can set the event any more; only the termination request ends the wait.
  plat::TerminateThread(waiter, 1);
  ASSERT_EQ(plat::WaitThread(waiter, kGenerousMs), WaitResult::kSignaled);
  // Either result is accepted: which one occurs depends on whether the close came before the Wait
  // call or while it was blocked.
  EXPECT_TRUE(shared.result == WaitResult::kInterrupted || shared.result == WaitResult::kFailed);
  plat::CloseThread(waiter);
  plat::CloseEvent(shared.started);
}

}  // namespace
}  // namespace plat_test
