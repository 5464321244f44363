#pragma once
// The library against the simulated tracker: real threads, scaled time, the fixtures' parameter
// files, and the simulator's truth to compare with.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "sim/default_scene.h"
#include "velcore/registry.h"

namespace tracker_it {

// Exposes what the tests check besides the public interface.
class Tracker final : public CTracker2 {
 public:
  using CTracker2::m_distanceOpActive;
  using CTracker2::m_elHomeOffset;
  using CTracker2::m_hRealtimeThread;
  using CTracker2::m_portIndex;
  using CTracker2::m_systemState;
};

inline std::string FixtureBase(const char* name) { return std::string(KAV_FIXTURES) + "/" + name; }

class TrackerFixture : public ::testing::Test {
 public:
  // Simulated time runs this much faster than real time; low enough that the monitoring thread
  // keeps up under the sanitizers on a loaded machine.
  static constexpr double kTimeScale = 5.0;

  void SetUp() override {
    velcore::ClearSimulators();
    ASSERT_TRUE(plat::Clock::Instance().SetScaled(kTimeScale));
  }
  void TearDown() override {
    tracker.reset();
    velcore::ClearSimulators();
    plat::Clock::Instance().SetReal();
  }

  velcore::SimulatorHandle Register(kav::sim::Scene scene, const char* port = "COM1", unsigned long rate = 115200) {
    std::string error;
    velcore::SimulatorHandle handle = velcore::RegisterSimulator(port, rate, scene, &error);
    EXPECT_TRUE(handle) << error;
    return handle;
  }

  // Polls until the condition holds or `clockMs` of simulated time have passed (with a real-time
  // limit for slow machines).
  static bool WaitFor(const std::function<bool()>& done, double clockMs) {
    const double deadline = plat::NowMsPrecise() + clockMs;
    const auto realLimit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (plat::NowMsPrecise() > deadline || std::chrono::steady_clock::now() > realLimit) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Calls a step-wise operation until its completion flag is set; false with the error on failure.
  template <typename Step>
  static bool Run(Step step, int* err, double clockMs = 60000.0) {
    bool done = false;
    bool ok = true;
    WaitFor(
        [&] {
          ok = step(&done, err);
          return done || !ok;
        },
        clockMs);
    return ok && done;
  }

  // Waits for `n` fresh samples processed by the library.
  static void WaitSamples(int n) {
    plat::EventHandle update = plat::OpenEvent("UpdateEvent");
    ASSERT_NE(update, nullptr);
    for (int i = 0; i < n; ++i) {
      plat::ResetEvent(update);
      plat::Wait(update, 1000);
    }
    plat::CloseEvent(update);
  }

  // Step-wise initialisation over every port with the given parameter file base.
  bool Initialise(const std::string& base, int* err) {
    std::string prm = base;
    char second[] = "";
    bool done = false;
    bool ok = true;
    const bool finished = WaitFor(
        [&] {
          ok = tracker->TrackerInitialization(&done, false, prm.data(), second, err);
          return done;
        },
        120000.0);
    return finished && ok;
  }

  // Tracks the reflector the beam points at and sets the interferometer to its true distance, as a
  // distance reset at a known point does. The limits are generous: on a loaded machine the simulated
  // clock may run well ahead of the monitoring thread.
  void TrackAndReset(const velcore::SimulatorHandle& sim) {
    static_cast<SIXDTRACKER*>(tracker->GetTck())->TckTrack();
    ASSERT_TRUE(
        WaitFor([&] { return sim->Truth().returnPresent && tracker->TrackerMonitoringData(8)->status == 2; }, 30000.0));
    WaitSamples(20);
    ASSERT_TRUE(tracker->ResetDistance(static_cast<float>(sim->Truth().trueDistance)));
    ASSERT_TRUE(WaitFor([&] { return tracker->TrackerMonitoringData(8)->beamLost == 0; }, 30000.0));
    WaitSamples(50);
  }

  std::unique_ptr<Tracker> tracker = std::make_unique<Tracker>();
};

inline double Distance(const kav::sim::Vec3& a, double x, double y, double z) {
  return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y) + (a.z - z) * (a.z - z));
}

}  // namespace tracker_it
