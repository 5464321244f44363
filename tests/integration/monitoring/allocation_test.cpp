// The real-time cycle allocates nothing, counted through the monitoring thread's own wait path: the
// controller's per-sample event wakes the thread, which computes the sample and signals
// "UpdateEvent". Every kind of work a cycle can carry is running in turn: automatic re-referencing
// after beam breaks, ADM averaging, and each capture the library runs itself.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/lock.h"
#include "support/allocation_counter.h"
#include "support/ready_tracker.h"
#include "support/streaming_controller.h"

namespace {

using kavtest::StreamingController;

constexpr int kCycles = 3000;

class CycleAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "the sanitizer runtime owns the allocator";
    if (!kav::test::shared_library_allocations_counted()) {
      GTEST_SKIP() << "the cycle runs in the tracker's DLL, whose allocations this program does not see";
    }
    ASSERT_TRUE(kav::test::counter_sees_allocations());
    controller.Log().SetQuiet(true);
    r.t.Attach(&controller);
    r.t.m_trackerSN = 4343;
    r.t.m_admAvailable = 1;
    r.t.m_distanceBase = 2000.0f;
    r.t.m_admThermalRef = 1.0f;
    r.t.m_admDriftLimitCold = 0.25f;
    r.t.m_admDriftLimitWarm = 0.1f;
    r.t.m_admWarmupHours = 1.0f;
    r.t.m_admBand[0] = 0.4f;
    r.t.m_admBand[1] = 1.2f;
    data = plat::CreateEvent(true, false, "Event4343");
    ASSERT_NE(data, nullptr);
    update = static_cast<plat::EventHandle>(r.t.m_hUpdateEvent);
    r.t.ResumeRtStream();
  }
  void TearDown() override {
    if (!data) return;
    int err = 0;
    r.t.TrackerTaskingStop(&err);
    r.t.PauseRtStream();
    r.t.Attach(r.fake);
    plat::CloseEvent(data);
  }

  // One sample through the thread: the event, the cycle, the update.
  bool Cycle() {
    plat::ResetEvent(update);
    plat::SetEvent(data);
    return plat::Wait(update, 10000) == plat::WaitResult::kSignaled;
  }
  // Heap allocations over `n` cycles, with `between` run under the lock before each cycle.
  long AllocationsOver(int n, const std::function<void(int)>& between = nullptr) {
    for (int i = 0; i < 20; ++i) Cycle();  // the first cycles may make lazily built state
    const long before = kav::test::heap_allocations();
    for (int i = 0; i < n; ++i) {
      if (between) {
        std::lock_guard<plat::RecursiveLock> lock(*static_cast<plat::RecursiveLock*>(r.t.m_cs));
        between(i);
      }
      EXPECT_TRUE(Cycle()) << "cycle " << i;
    }
    return kav::test::heap_allocations() - before;
  }
  void Trigger() {
    int err = 0;
    r.t.TrackerCommandTrigger(&err);
  }

  kavtest::ReadyTracker r;
  StreamingController controller;
  plat::EventHandle data = nullptr;
  plat::EventHandle update = nullptr;
  std::vector<FIFO_RECORD> records = std::vector<FIFO_RECORD>(4096);
};

TEST_F(CycleAllocationTest, TrackingWithBeamBreaksAndReReferencing) {
  r.t.m_admFly = 1;
  EXPECT_EQ(AllocationsOver(kCycles), 0);
  EXPECT_GE(controller.time, static_cast<std::uint32_t>(kCycles)) << "every cycle fetched a sample";
}

TEST_F(CycleAllocationTest, AdmAveraging) {
  controller.withBreaks = false;
  ASSERT_TRUE(r.t.SetADMAvgNumber(2));
  EXPECT_EQ(AllocationsOver(kCycles,
                            [&](int i) {
                              if (i % 200 != 0) return;
                              r.t.m_admAvgIdle = 0;
                              r.t.m_admAvgIndex = 0;
                              r.t.m_stepTicks = plat::Clock::Instance().TickCount();
                            }),
            0);
}

TEST_F(CycleAllocationTest, EveryLibraryCapture) {
  controller.withBreaks = false;
  for (int i = 0; i < 20; ++i) Cycle();  // tracking, so that a capture may be armed
  struct Kind {
    const char* name;
    std::function<bool(int*)> arm;
  };
  FIFO_RECORD* out = records.data();
  const unsigned long n = static_cast<unsigned long>(records.size());
  const Kind kinds[] = {
      {"averaged point per trigger", [&](int* e) { return r.t.TrackerCapturingOperation(2, out, n, 5ul, 0.0f, e); }},
      {"continuous readings", [&](int* e) { return r.t.TrackerCapturingOperation(3, out, n, 5ul, 0.0f, e); }},
      {"time interval", [&](int* e) { return r.t.TrackerCapturingOperation(4, out, n, 2ul, 0.0f, e); }},
      {"distance step", [&](int* e) { return r.t.TrackerCapturingOperation(5, out, n, 0.001f, 0.0f, e); }},
      {"stable points", [&](int* e) { return r.t.TrackerCapturingOperation(-2, out, n, 10l, 1.0f, 50.0f, 5ul, e); }},
      {"stable points in both faces",
       [&](int* e) { return r.t.TrackerCapturingOperation(-3, out, n, 10l, 1.0f, 50.0f, 5ul, e); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    int err = 0;
    ASSERT_TRUE(k.arm(&err)) << r.t.errorMsg(err);
    EXPECT_EQ(AllocationsOver(kCycles / 3, [&](int i) {
                if (i % 50 == 0) Trigger();
              }),
              0);
    ASSERT_TRUE(r.t.TrackerTaskingStop(&err)) << r.t.errorMsg(err);
  }
}

}  // namespace
