#pragma once
// A ready tracker for the checking and backsight tests: the scripted controller, the manual clock,
// zero offsets (elevation 0.5, azimuth 1.0), soft limits that allow the face change through the
// zenith, a photosensor threshold of 0.2, and live values that the tests set directly in place of
// the real-time calculation.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace kavtest {

class FaceProbe final : public CTracker2 {
 public:
  using CTracker2::FacingOperation;
  using CTracker2::m_angles;
  using CTracker2::m_beamBreakLatch;
  using CTracker2::m_busy;
  using CTracker2::m_calParams;
  using CTracker2::m_curAz;
  using CTracker2::m_curEl;
  using CTracker2::m_distanceBase;
  using CTracker2::m_distanceOpActive;
  using CTracker2::m_encCountAz;
  using CTracker2::m_encCountEl;
  using CTracker2::m_encTableAz;
  using CTracker2::m_encTableEl;
  using CTracker2::m_faceDone;
  using CTracker2::m_faceGoal;
  using CTracker2::m_faceStep;
  using CTracker2::m_faceTolerance;
  using CTracker2::m_lastDistance;
  using CTracker2::m_photoIntensity;
  using CTracker2::m_pParams;
  using CTracker2::m_rtLive;
  using CTracker2::m_softLimits;
  using CTracker2::m_systemState;
};

class FaceTest : public ::testing::Test {
 protected:
  static constexpr float kElZero = 0.5f;
  static constexpr float kAzZero = 1.0f;
  static constexpr std::size_t kChecking = 7;
  static constexpr std::size_t kBacksight = 8;

  FaceTest() {
    fake = FakeController::last;
    t.m_pParams = new float[125]();
    t.m_pParams[78] = kElZero;
    t.m_pParams[79] = kAzZero;
    t.m_pParams[87] = 0.2f;
    t.m_systemState = 1;
    t.m_softLimits[0] = 270.0;
    t.m_softLimits[1] = -270.0;
    t.m_softLimits[2] = 250.0;
    t.m_softLimits[3] = -60.0;
    t.m_lastDistance = 5000.0f;
  }
  void SetUp() override {
    plat::Clock::Instance().SetManual(1000);
    BeamOn(true);
    // Following the target in the front face at elevation 10, azimuth 30.
    Track(10.0, 30.0);
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  void Advance(std::uint64_t ms) { plat::Clock::Instance().Advance(ms); }

  // The gimbal follows the target: encoder angles relative to home (el, az), compensated angles
  // (vertical, horizontal) and the live record.
  void Track(double el, double az) { TrackAt(el, az, el, az); }
  void TrackAt(double el, double az, double v, double h) {
    StandAt(el, az);
    t.m_angles[0] = v;
    t.m_angles[1] = h;
    t.m_rtLive.elevation = static_cast<float>(v);
    t.m_rtLive.azimuth = static_cast<float>(h);
    t.m_rtLive.status = 2;
    t.m_rtLive.beamLost = 0;
  }
  // The gimbal stands at these encoder angles relative to home.
  void StandAt(double el, double az) {
    t.m_curEl = el;
    t.m_curAz = az;
  }
  // The gimbal stands on a raw encoder target of the face change.
  void StandOnGoal() { StandAt(t.m_faceGoal[0] - kElZero, t.m_faceGoal[1] - kAzZero); }
  void Lose() {
    t.m_rtLive.status = 3;
    t.m_rtLive.beamLost = 1;
  }
  void Servo() { t.m_rtLive.status = 1; }
  void BeamOn(bool on) {
    t.m_photoIntensity[0] = on ? 1.0f : 0.1f;
    t.m_photoIntensity[1] = on ? 1.0f : 0.1f;
  }

  bool Backsight(bool abort = false) {
    result = t.TrackerBacksightOperation(&done, abort, &err);
    return result;
  }
  bool Checking(unsigned char seconds, bool abort = false) {
    result = t.TrackerCheckingOperation(&done, abort, seconds, diff, angles, &err);
    return result;
  }

  int Count(const char* name) const { return fake->Log().Count(name); }
  std::vector<double> Last(const char* name) const { return fake->Log().LastArgs(name); }
  std::vector<std::string> Names() const { return fake->Log().Names(); }

  ScopedFakeFactory factory;
  FaceProbe t;
  FakeController* fake = nullptr;
  bool done = false;
  bool result = false;
  int err = -1;
  float diff[2] = {-1.0f, -1.0f};
  float angles[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

}  // namespace kavtest
