#pragma once
// A ready tracker for the reset tests: home position (elevation 10, azimuth 20, second axes 1 and 2),
// photosensor threshold 0.2 with the beam on the reflector, the scripted controller, the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace kavtest {

class ResetTest : public ::testing::Test, public ReadyTracker {
 protected:
  static constexpr float kHomeEl = 10.0f;
  static constexpr float kHomeAz = 20.0f;

  void SetUp() override {
    plat::Clock::Instance().SetManual(0);
    t.m_pParams[78] = kHomeEl;
    t.m_pParams[79] = kHomeAz;
    t.m_pParams[80] = 1.0f;
    t.m_pParams[81] = 2.0f;
    t.m_pParams[87] = 0.2f;
    t.m_photoIntensity[0] = 1.0f;
    t.m_photoIntensity[1] = 1.0f;
    t.m_elTolerance = 0.01;
    t.m_azTolerance = 0.01;
    t.m_calParams[2] = 5.0f;
    t.m_rtLive.status = 1;
    const double limits[4] = {270.0, -270.0, 250.0, -60.0};
    std::copy(limits, limits + 4, t.m_softLimits);
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  void Advance(std::uint64_t ms) { plat::Clock::Instance().Advance(ms); }
  // The gimbal stands at these angles relative to home; a new sample arrives 10 ms later.
  void StandAt(double el, double az) {
    t.m_curEl = el;
    t.m_curAz = az;
    t.m_rtLive.elevation = static_cast<float>(el);
    t.m_rtLive.azimuth = static_cast<float>(az);
    t.m_rtLive.timeStamp += 10;
  }
  void Tracking(bool on) {
    t.m_rtLive.status = on ? 2 : 1;
    t.m_rtLive.beamLost = 0;
  }
  std::vector<double> MovedTo() const { return fake->Log().LastArgs("TckServoMoveTo"); }
  int Count(const char* name) const { return fake->Log().Count(name); }

  using Op = std::function<bool(bool* done, bool stop, int* err)>;
  Op Angular(float distance, float az, float el, bool reference) {
    return [this, r = RESET_ANGULAR{distance, az, el, reference}](bool* d, bool s, int* e) mutable {
      return t.TrackerResetOperation(d, s, &r, e);
    };
  }
  Op Cartesian(float x, float y, float z, bool reference) {
    return [this, r = RESET_CARTESIAN{x, y, z, reference}](bool* d, bool s, int* e) mutable {
      return t.TrackerResetOperation(d, s, &r, e);
    };
  }
  bool Call(const Op& op, bool stop = false) {
    result = op(&done, stop, &err);
    return result;
  }

  bool done = false;
  int err = -1;
  bool result = false;
};

}  // namespace kavtest
