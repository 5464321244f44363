/*
 * AcquisitionProbe subclasses CTracker2 to open its protected state to the tests and, when
 * scripting is on, to answer ADM nest referencing from a queue of canned answers. AcquisitionTest
 * builds one probe per test, fills its parameter record, soft limits, tolerances and filter
 * factors, and gives helpers that move both clocks and read the fake controller's call log. The
 * constructor reads FakeController::last only after factory and t exist, because members are built
 * in declaration order before the constructor body runs.
 */
#pragma once
// A ready tracker for the homing, mode and search tests: the scripted controller, the manual clock
// (process clock and tick count), a home position (elevation 10, azimuth 20) and live values that the
// tests set directly in place of the real-time calculation. The ADM nest referencing can be scripted.

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "kavtracker/tracker2.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace kavtest {

// Opens CTracker2's protected members to the tests through using-declarations, and can stand in
// for its ADM nest referencing.
class AcquisitionProbe final : public CTracker2 {
 public:
  // One scripted answer of the ADM nest referencing.
  struct AdmAnswer {
    bool ok;
    bool done;
    float result;
    int error;
  };

  // With scriptAdm off, the call goes to the base unchanged. With it on, each call is counted, the
  // flag it was handed is recorded and one queued answer is consumed. done and result are always
  // written, but err is written only when it is non-null.
  bool AdmBBCalibration(bool* done, bool stop, float* result, int* err) override {
    if (!scriptAdm) return CTracker2::AdmBBCalibration(done, stop, result, err);
    ++admCalls;
    lastAdmDoneIn = *done;
    // An empty queue answers ok and not done, so a scripted referencing keeps running until a test
    // queues an answer with done set.
    const AdmAnswer a = admAnswers.empty() ? AdmAnswer{true, false, 0.0f, 0} : admAnswers.front();
    if (!admAnswers.empty()) admAnswers.pop_front();
    *done = a.done;
    *result = a.result;
    if (err) *err = a.error;
    return a.ok;
  }

  bool scriptAdm = false;
  std::deque<AdmAnswer> admAnswers;
  int admCalls = 0;
  // Starts true, so reading false proves that a call came in with a cleared flag.
  bool lastAdmDoneIn = true;

  using CTracker2::m_admAvailable;
  using CTracker2::m_admAvgDistance;
  using CTracker2::m_admAvgError;
  using CTracker2::m_admAvgFailed;
  using CTracker2::m_admAvgIdle;
  using CTracker2::m_admAvgIndex;
  using CTracker2::m_admAvgIntensity;
  using CTracker2::m_admAvgNumber;
  using CTracker2::m_admBBResult;
  using CTracker2::m_admBirdBathOffset;
  using CTracker2::m_admFlyBusy;
  using CTracker2::m_admMoved;
  using CTracker2::m_admRawDistance;
  using CTracker2::m_admReading;
  using CTracker2::m_admResultIntensity;
  using CTracker2::m_admSearchParam;
  using CTracker2::m_admStartAz;
  using CTracker2::m_admStartEl;
  using CTracker2::m_admThermalCorrected;
  using CTracker2::m_airPressure;
  using CTracker2::m_airTemperature;
  using CTracker2::m_azTolerance;
  using CTracker2::m_beamBreakLatch;
  using CTracker2::m_beamOffsetRaw;
  using CTracker2::m_birdBathDistance;
  using CTracker2::m_birdBathOffset;
  using CTracker2::m_busy;
  using CTracker2::m_calParams;
  using CTracker2::m_cs;
  using CTracker2::m_curAz;
  using CTracker2::m_curEl;
  using CTracker2::m_distanceBase;
  using CTracker2::m_distanceOpActive;
  using CTracker2::m_elHomeOffset;
  using CTracker2::m_elTolerance;
  using CTracker2::m_expansionCoef;
  using CTracker2::m_filterFactor;
  using CTracker2::m_filterFactorNormal;
  using CTracker2::m_filterRestore;
  using CTracker2::m_ledState;
  using CTracker2::m_ledStatus;
  using CTracker2::m_motionLimit;
  using CTracker2::m_photoIntensity;
  using CTracker2::m_pParams;
  using CTracker2::m_pTracker;
  using CTracker2::m_refTemperature;
  using CTracker2::m_rtLive;
  using CTracker2::m_searchWasTracking;
  using CTracker2::m_servoTarget;
  using CTracker2::m_settleCount;
  using CTracker2::m_softLimits;
  using CTracker2::m_softLimits2;
  using CTracker2::m_systemState;
  using CTracker2::m_thermalState;
};

class AcquisitionTest : public ::testing::Test {
 protected:
  static constexpr float kHomeEl = 10.0f;
  static constexpr float kHomeAz = 20.0f;
  static constexpr float kThreshold = 0.3f;  // photosensor intensity threshold (record entry 87)

  // The parameter record is value-initialised, so every entry the constructor does not set reads
  // 0.
  AcquisitionTest() {
    fake = FakeController::last;
    t.m_pParams = new float[125]();
    t.m_pParams[78] = kHomeEl;
    t.m_pParams[79] = kHomeAz;
    t.m_pParams[80] = 1.5f;
    t.m_pParams[81] = -2.5f;
    t.m_pParams[87] = kThreshold;
    const double limits[4] = {170.0, -170.0, 80.0, -60.0};
    const double limits2[4] = {90.0, -90.0, 45.0, -45.0};
    for (int i = 0; i < 4; ++i) {
      t.m_softLimits[i] = limits[i];
      t.m_softLimits2[i] = limits2[i];
    }
    t.m_elTolerance = 0.01;
    t.m_azTolerance = 0.01;
    t.m_birdBathDistance = 254.0;
    t.m_filterFactorNormal = 4.0f;
    t.m_filterFactor = 4.0f;
    t.m_systemState = 1;
  }
  // SetUp runs after the constructor, so the manual clock is set to 0 only once the tracker is
  // built. TearDown returns the clock to real time so later tests do not inherit manual time.
  void SetUp() override { plat::Clock::Instance().SetManual(0); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  static void Advance(std::uint64_t ms) { plat::Clock::Instance().Advance(ms); }
  // Writes the live status byte and beam-lost flag directly, where the real-time calculation would
  // otherwise set them.
  void Track(std::uint8_t status, bool beamLost = false) {
    t.m_rtLive.status = status;
    t.m_rtLive.beamLost = beamLost ? 1 : 0;
  }
  // Lets time pass on both the process clock and the sample clock.
  void Pass(std::uint32_t ms) {
    Advance(ms);
    t.m_rtLive.timeStamp += ms;
  }
  int Count(const char* name) const { return fake->Log().Count(name); }
  std::vector<double> Last(const char* name) const { return fake->Log().LastArgs(name); }
  // The names of the controller calls since the log was last cleared, in order.
  std::vector<std::string> Sent() const { return fake->Log().Names(); }

  ScopedFakeFactory factory;
  AcquisitionProbe t;
  FakeController* fake = nullptr;
  // done starts false and err at -1, so a test can tell whether a call wrote its error.
  bool done = false;
  int err = -1;
};

}  // namespace kavtest
