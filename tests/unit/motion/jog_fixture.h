#pragma once
// A ready tracker for the jog tests: home position (elevation 10, azimuth 20), soft limits,
// tolerances, the scripted controller and the manual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace kavtest {

class JogTest : public ::testing::Test, public ReadyTracker {
 protected:
  static constexpr float kHomeEl = 10.0f;
  static constexpr float kHomeAz = 20.0f;
  static constexpr int kStepByte = 13;

  void SetUp() override {
    plat::Clock::Instance().SetManual(0);
    t.m_pParams[78] = kHomeEl;
    t.m_pParams[79] = kHomeAz;
    const double limits[4] = {170.0, -170.0, 80.0, -60.0};  // max az, min az, max el, min el
    const double limits2[4] = {90.0, -90.0, 45.0, -45.0};
    for (int i = 0; i < 4; ++i) {
      t.m_softLimits[i] = limits[i];
      t.m_softLimits2[i] = limits2[i];
    }
    t.m_elTolerance = 0.01;
    t.m_azTolerance = 0.01;
    t.m_rtLive.status = 2;
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  void Advance(std::uint64_t ms) { plat::Clock::Instance().Advance(ms); }
  // The live values the in-position check reads: a sample time and the angles relative to home.
  void Live(std::uint32_t time, double el, double az) {
    t.m_rtLive.timeStamp = time;
    t.m_curEl = el;
    t.m_curAz = az;
  }
  int Step() const { return t.m_busy[kStepByte]; }
  std::vector<double> MovedTo() const { return fake->Log().LastArgs("TckServoMoveTo"); }
  std::vector<double> MovedBy() const { return fake->Log().LastArgs("TckServoMoveBy"); }
  int Moves() const { return fake->Log().Count("TckServoMoveTo") + fake->Log().Count("TckServoMoveBy"); }

  // One call of an incremental jog with the fixture's completion flag and error number.
  using JogCall = std::function<bool(bool* done, bool stop, int* err)>;
  bool Call(const JogCall& jog, bool stop = false) {
    result = jog(&done, stop, &err);
    return result;
  }
  // Calls until the step byte reads `step`; the run must not end on the way. From step 5 on, time
  // moves 11 ms and a new sample arrives 10 ms later before each call, so waits end and a gimbal
  // that stands on the target settles.
  void RunTo(const JogCall& jog, int step) {
    for (int i = 0; i < 20 && Step() != step; ++i) {
      if (Step() >= 5) {
        Advance(11);
        t.m_rtLive.timeStamp += 10;
      }
      ASSERT_TRUE(Call(jog)) << "error " << err;
      ASSERT_FALSE(done);
    }
    ASSERT_EQ(Step(), step);
  }

  // Callers for every record kind; each keeps its own copy of the record alive for the run.
  JogCall Extended(bool absolute, bool wait, float az, float el) {
    return [this, r = TARGET_EXTENDED{absolute, wait, az, el}](bool* d, bool s, int* e) mutable {
      return t.TrackerJoggingMotion(d, s, &r, e);
    };
  }
  JogCall ExtendedOffset(bool absolute, bool wait, float az, float el) {
    return [this, r = TARGET_EXTENDED{absolute, wait, az, el}](bool* d, bool s, int* e) mutable {
      return t.TrackerJoggingMotion(d, s, &r, true, e);
    };
  }
  JogCall JogEx(bool absolute, bool wait, float az, float el) {
    return [this, r = TARGET_EXTENDED{absolute, wait, az, el}](bool* d, bool s, int* e) mutable {
      return t.TrackerJogEx(d, s, &r, e);
    };
  }
  JogCall Ex(bool absolute, bool wait, float az, float el, float az2, float el2) {
    return [this, r = TARGET_EX{absolute, wait, az, el, az2, el2}](bool* d, bool s, int* e) mutable {
      return t.TrackerJoggingMotion(d, s, &r, e);
    };
  }
  JogCall Cartesian(bool wait, float x, float y, float z, float az2 = 0.0f, float el2 = 0.0f) {
    return [this, r = TARGET_Cartesian{wait, x, y, z, az2, el2}](bool* d, bool s, int* e) mutable {
      return t.TrackerJoggingMotion(d, s, &r, e);
    };
  }
  JogCall Polar(bool wait, float az, float el, float distance, float az2 = 0.0f, float el2 = 0.0f) {
    return [this, r = TARGET_Polar{wait, az, el, distance, az2, el2}](bool* d, bool s, int* e) mutable {
      return t.TrackerJoggingMotion(d, s, &r, e);
    };
  }

  bool done = false;
  int err = -1;
  bool result = false;
};

}  // namespace kavtest
