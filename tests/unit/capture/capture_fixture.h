#pragma once
// A ready tracker for the capture tests: the scripted controller, the manual clock, a plain
// parameter record (no geometric model, beam positions in mm, no smoothing) so that a tracking
// sample at elevation 0 and azimuth 0 lies on the y axis at its interferometer distance, and a
// change of face that the tests script.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kavtracker/tracker2.h"
#include "realtime/realtime.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace kavtest {

class CaptureProbe final : public CTracker2 {
 public:
  // The change of face completes after `backsightCalls` calls (failing the calls listed in
  // `backsightFailures`, counted from 1).
  bool TrackerBacksightOperation(bool* done, bool abort, int* err) override {
    ++backsightCalls;
    lastBacksightDoneIn = *done;
    lastBacksightAbort = abort;
    for (int failing : backsightFailures) {
      if (failing == backsightCalls) {
        *done = true;
        if (err) *err = 13;
        return false;
      }
    }
    if (++backsightProgress >= backsightLength) {
      backsightProgress = 0;
      *done = true;
    }
    return true;
  }

  int backsightLength = 2;
  int backsightCalls = 0;
  int backsightProgress = 0;
  std::vector<int> backsightFailures;
  bool lastBacksightDoneIn = true;
  bool lastBacksightAbort = true;

  using CTracker2::m_admAvailable;
  using CTracker2::m_admBand;
  using CTracker2::m_admBBRef;
  using CTracker2::m_admBBRefFactory;
  using CTracker2::m_admCross;
  using CTracker2::m_admDistanceCurve;
  using CTracker2::m_admFlyBusy;
  using CTracker2::m_admIntensityCurve;
  using CTracker2::m_admParam;
  using CTracker2::m_admTargetOffset;
  using CTracker2::m_beamOffsetBias;
  using CTracker2::m_busy;
  using CTracker2::m_calParams;
  using CTracker2::m_captureAverage;
  using CTracker2::m_captureCount;
  using CTracker2::m_captureCount2;
  using CTracker2::m_captureDwell;
  using CTracker2::m_captureFirstFace;
  using CTracker2::m_captureParam;
  using CTracker2::m_capturePoints;
  using CTracker2::m_captureReadingDone;
  using CTracker2::m_captureRecords;
  using CTracker2::m_captureSpeedLimit;
  using CTracker2::m_captureTolerance;
  using CTracker2::m_captureTrigger;
  using CTracker2::m_distanceBase;
  using CTracker2::m_fifoRaw;
  using CTracker2::m_pParams;
  using CTracker2::m_pTracker;
  using CTracker2::m_readSamples;
  using CTracker2::m_rtInfo;
  using CTracker2::m_rtLive;
  using CTracker2::m_simActive;
  using CTracker2::m_simRecordsToLatch;
  using CTracker2::m_simRecordWords;
  using CTracker2::m_simTaskId;
  using CTracker2::m_simTaskSetUp;
  using CTracker2::m_simTaskState;
  using CTracker2::m_smoothCount;
  using CTracker2::m_statusChannel;
  using CTracker2::m_systemState;
  // One cycle of the monitoring thread, driven by the test instead of the thread.
  void MonitoringCycle() { kav::realtime::RealTime(*this).MonitoringCycle(); }
  using CTracker2::RealtimeDataCollection;
};

class CaptureTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kCycleMs = 50;

  CaptureTest() {
    fake = FakeController::last;
    t.m_pParams = new float[125]();
    t.m_pParams[93] = 0.5f;
    t.m_pParams[95] = 0.5f;
    t.m_pParams[108] = 1.0f;
    t.m_pParams[110] = 1.0f;
    t.m_smoothCount = 1;
    t.m_systemState = 1;
  }
  void SetUp() override { plat::Clock::Instance().SetManual(1000); }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // A tracking sample at elevation 0 and azimuth `azimuth` (degrees) whose interferometer reads
  // `distance` mm, beam locked and in position; the next sample time.
  SampleBuilder Tracking(float distance, float azimuth = 0.0f) {
    time += kCycleMs;
    SampleBuilder s;
    s.TimeStamp(time).State(2).Angles(0.0f, azimuth).Ifm(distance).Environment(21.5f, 750.0f);
    s.Status(kStatusLocked | kStatusInPosition);
    s.Put<float>(24, 0.5f).Put<float>(32, 0.5f);
    return s;
  }
  // One monitoring cycle on this sample; the process clock moves with the sample clock.
  void Cycle(const SampleBuilder& sample) {
    plat::Clock::Instance().Advance(kCycleMs);
    fake->PushSample(sample);
    t.MonitoringCycle();
  }
  // Cycles still at `distance` until the condition holds; false when it does not within `limit`.
  template <typename Condition>
  bool CycleUntil(float distance, Condition condition, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (condition()) return true;
      Cycle(Tracking(distance));
    }
    return condition();
  }
  int Count(const char* name) const { return fake->Log().Count(name); }
  std::vector<double> Last(const char* name) const { return fake->Log().LastArgs(name); }

  ScopedFakeFactory factory;
  CaptureProbe t;
  FakeController* fake = nullptr;
  std::uint32_t time = 10000;
  int err = -1;
};

}  // namespace kavtest
