// The real-time cycle must not allocate: count heap allocations across many cycles.

#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "support/ready_tracker.h"

namespace {

// A lamp that remembers nothing (the scripted controller's call log allocates).
class QuietLamp : public LED_MANAGER {
 public:
  int updateStatus(LEDSTATUS) override { return 1; }
  int ParamReceiptAckldg() override { return 1; }
};

// Hands out the same tracking sample again and again with a rising time stamp, without the call
// log of the scripted controller.
class StreamingController : public kavtest::FakeController {
 public:
  StreamingController() { m_ledMgr = &lamp; }
  QuietLamp lamp;
  int RetrieveRTData(void* out) override {
    RT_SAMPLE s{};
    s.timeStamp = ++time;
    s.state = time % 500 < 450 ? kModeTracking : kModeTrackingNoReflector;
    s.elevation = 10.0f;
    s.azimuth = 20.0f + 1e-5f * static_cast<float>(time % 100);
    s.ifmDisplacement = 0.01f * static_cast<float>(time % 1000);
    s.photoSignalA = s.photoSignalB = 0.5f;
    s.temperature = 21.0f;
    s.pressure = 750.0f;
    s.statusBits = time % 500 < 450 ? (kStatusLocked | kStatusInPosition) : 0;
    s.admIntensity = 8000.0f;
    s.admRawDistance = 2000.0f + 0.001f * static_cast<float>(time % 7);
    s.levelB = 100.0f;
    std::memcpy(out, &s, sizeof s);
    return 1;
  }
  std::uint32_t time = 0;
};

TEST(RealtimeAllocation, CycleAllocatesNothing) {
  if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "the sanitizer runtime owns operator new";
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
