// The real-time cycle must not allocate: count heap allocations across many cycles.

#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "support/ready_tracker.h"
#include "support/streaming_controller.h"

namespace {

using kavtest::StreamingController;

TEST(RealtimeAllocation, CycleAllocatesNothing) {
  if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
  ASSERT_TRUE(kav::test::counter_sees_allocations());
  for (bool adm : {false, true}) {
    kavtest::ReadyTracker r;
    StreamingController controller;
    r.t.Attach(&controller);
    r.t.m_admAvailable = adm ? 1 : 0;
    r.t.m_distanceBase = 2000.0f;
    r.t.m_admThermalRef = 1.0f;
    r.t.m_admDriftLimitCold = 0.25f;
    r.t.m_admDriftLimitWarm = 0.1f;
    r.t.m_admWarmupHours = 1.0f;
    r.t.m_admBand[0] = 0.4f;
    r.t.m_admBand[1] = 1.2f;
    r.t.MonitoringCycle();  // warm up: the first cycle may touch lazily made state
    const long before = kav::test::heap_allocations();
    for (int i = 0; i < 20000; ++i) r.t.MonitoringCycle();
    EXPECT_EQ(kav::test::heap_allocations() - before, 0) << (adm ? "ADM tracker" : "tracker without ADM");
    EXPECT_EQ(controller.time, 20001u);
    r.t.Attach(r.fake);
  }
}

}  // namespace
