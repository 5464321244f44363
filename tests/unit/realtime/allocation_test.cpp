// The real-time cycle must not allocate: count heap allocations across many cycles.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/ready_tracker.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
}  // namespace

// The replacement operators pair malloc with free; GCC's check does not know that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Hands out the same tracking sample again and again with a rising time stamp, without the call
// log of the scripted controller (which allocates).
class QuietLamp : public LED_MANAGER {
 public:
  int updateStatus(LEDSTATUS) override { return 1; }
  int ParamReceiptAckldg() override { return 1; }
};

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
    g_allocations = 0;
    g_counting = true;
    for (int i = 0; i < 20000; ++i) r.t.MonitoringCycle();
    g_counting = false;
    EXPECT_EQ(g_allocations.load(), 0) << (adm ? "ADM tracker" : "tracker without ADM");
    EXPECT_EQ(controller.time, 20001u);
    r.t.Attach(r.fake);
  }
}

}  // namespace
