// The library's capture step, driven through whole monitoring cycles on samples built byte by byte:
// what each mode stores, when, and how it ends.

#include "capture_fixture.h"

namespace kavtest {
namespace {

class CaptureStepTest : public CaptureTest {
 protected:
  bool Trigger() { return t.TrackerCommandTrigger(&err); }
  // Cycles a capture of triggered averaged points until it has written `records` records.
  void TakeTriggeredPoint(float distance) {
    const std::uint32_t before = t.m_captureCount;
    ASSERT_TRUE(Trigger()) << err;
    ASSERT_TRUE(CycleUntil(
        distance, [&] { return t.m_captureCount > before; }, 20));
  }
};

TEST_F(CaptureStepTest, TriggeredPointsStoreOneAveragedPointPerTrigger) {
  FIFO_RECORD records[2] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(2, records, 2ul, 3ul, 0.0f, &err));
  for (int i = 0; i < 5; ++i) Cycle(Tracking(1000.0f));
  EXPECT_EQ(t.m_captureCount, 0u) << "nothing without a trigger";

  // The trigger is consumed once the point is stored; until then a second one is refused.
  ASSERT_TRUE(Trigger());
  EXPECT_FALSE(Trigger());
  EXPECT_EQ(err, 15);
  // Samples that carry the values a record copies unchanged.
  const auto marked = [&](float distance) {
    SampleBuilder s = Tracking(distance);
    s.Put<std::uint32_t>(68, 0xA1u).Put<std::uint32_t>(108, 0xB2u).Put<std::uint32_t>(188, 0xC3u);
    s.Put<float>(40, 1.0f).Put<float>(44, 2.0f).Put<float>(48, 3.0f).Put<float>(52, 4.0f);
    Cycle(s);
  };
  marked(1000.0f);  // the reading starts with the next cycle
  EXPECT_FALSE(t.m_captureReadingDone);
  for (float d : {1000.0f, 1000.3f, 999.7f}) marked(d);
  EXPECT_EQ(t.m_captureCount, 0u);
  for (int i = 0; i < 10 && t.m_captureCount == 0; ++i) marked(1000.0f);
  ASSERT_EQ(t.m_captureCount, 1u);
  EXPECT_EQ(t.m_captureTrigger, 0);

  const FIFO_RECORD& r = records[0];
  EXPECT_NEAR(r.y, 1000.0, 1e-3) << "mean of the three samples";
  EXPECT_NEAR(r.x, 0.0, 1e-3);
  EXPECT_NEAR(r.distance, 1000.0, 1e-3);
  EXPECT_NEAR(r.azimuth, 0.0, 1e-4);
  EXPECT_NEAR(r.elevation, 0.0, 1e-4);
  EXPECT_EQ(r.timeStamp, time);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.temperature, 21.5f);
  EXPECT_EQ(r.pressure, 750.0f);
  EXPECT_EQ(r.extra3[0], 0xA1u);
  EXPECT_EQ(r.extra3[1], 0xB2u);
  EXPECT_EQ(r.extra4[0], 0xC3u);
  EXPECT_EQ(r.extra4[1], kStatusLocked | kStatusInPosition);
  EXPECT_EQ(r.extra2[0], 2.0);
  EXPECT_EQ(r.extra2[2], 4.0);

  TakeTriggeredPoint(1500.0f);
  EXPECT_NEAR(records[1].distance, 1500.0, 1e-3);
  EXPECT_EQ(t.m_simActive, 0) << "the last record ends the capture";
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_captureCount2, 2u);
}

TEST_F(CaptureStepTest, AFailedReadingIsRetriedWithoutStoringAnything) {
  FIFO_RECORD records[1] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(2, records, 1ul, 2ul, 0.0f, &err));
  // Out of position the reading refuses to start: no stale average may be stored.
  const auto outOfPosition = [&] {
    SampleBuilder s = Tracking(800.0f);
    s.Status(kStatusLocked);
    Cycle(s);
  };
  for (int i = 0; i < 20; ++i) outOfPosition();
  ASSERT_EQ(t.m_rtLive.notInPosition, 1);
  ASSERT_TRUE(Trigger());
  for (int i = 0; i < 40; ++i) outOfPosition();
  EXPECT_EQ(t.m_captureCount, 0u);
  EXPECT_EQ(t.m_captureTrigger, 1);
  EXPECT_EQ(t.m_simActive, 1);
  ASSERT_TRUE(CycleUntil(
      800.0f, [&] { return t.m_captureCount == 1; }, 40));
  EXPECT_NEAR(records[0].distance, 800.0, 1e-3);
}

TEST_F(CaptureStepTest, ContinuousReadingsStoreNothingAndKeepTheTrigger) {
  ASSERT_TRUE(t.TrackerCapturingOperation(3, nullptr, 0ul, 2ul, 0.0f, &err));
  ASSERT_TRUE(Trigger());
  int readingsStarted = 0;
  for (int i = 0; i < 30; ++i) {
    const bool idle = t.m_busy[10] == 0;
    Cycle(Tracking(900.0f));
    if (idle && t.m_busy[10] != 0) ++readingsStarted;
  }
  EXPECT_GE(readingsStarted, 3) << "one reading after the other";
  EXPECT_EQ(t.m_captureCount, 0u);
  EXPECT_EQ(t.m_captureTrigger, 1);
  EXPECT_FALSE(Trigger());
  EXPECT_EQ(err, 15);
}

TEST_F(CaptureStepTest, TimeIntervalStoresLiveSamplesWithTheRawBeamPositions) {
  FIFO_RECORD records[3] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(4, records, 3ul, 100ul, 0.0f, &err));
  for (int i = 0; i < 4; ++i) Cycle(Tracking(500.0f));
  EXPECT_EQ(t.m_captureCount, 0u);
  ASSERT_TRUE(Trigger());
  std::vector<std::uint32_t> stamps;
  for (int i = 0; i < 12 && t.m_simActive; ++i) {
    SampleBuilder s = Tracking(500.0f + static_cast<float>(i));
    s.Put<float>(28, 0.25f).Put<float>(36, -0.5f);
    Cycle(s);
    if (t.m_captureCount > stamps.size()) stamps.push_back(time);
    if (t.m_simActive) {
      EXPECT_FALSE(Trigger()) << "the trigger is never consumed";
    }
  }
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(stamps[1] - stamps[0], 100u);
  EXPECT_EQ(stamps[2] - stamps[1], 100u);
  EXPECT_EQ(records[0].timeStamp, stamps[0]);
  EXPECT_EQ(records[0].temperature, 0.25f);
  EXPECT_EQ(records[0].pressure, -0.5f);
  EXPECT_NEAR(records[1].distance - records[0].distance, 2.0, 1e-3) << "live, not averaged";
  EXPECT_EQ(t.m_simTaskState, 255);
  // The finished capture leaves no trigger behind.
  EXPECT_EQ(t.m_captureTrigger, 0);
}

TEST_F(CaptureStepTest, TimeIntervalOfZeroStoresEveryCycle) {
  FIFO_RECORD records[3] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(4, records, 3ul, 0ul, 0.0f, &err));
  ASSERT_TRUE(Trigger());
  Cycle(Tracking(500.0f));  // takes the trigger
  for (float d : {501.0f, 502.0f, 503.0f}) Cycle(Tracking(d));
  EXPECT_EQ(t.m_captureCount, 3u);
  EXPECT_NEAR(records[2].distance, 503.0, 1e-3);
}

TEST_F(CaptureStepTest, DistanceStepStoresOnlyAfterTheTargetHasMovedTheStep) {
  FIFO_RECORD records[3] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(5, records, 3ul, 1.0f, 0.0f, &err));
  ASSERT_TRUE(Trigger());
  float d = 700.0f;
  Cycle(Tracking(d));
  EXPECT_EQ(t.m_captureCount, 0u) << "nothing at the trigger";
  std::vector<float> stored;
  for (int i = 0; i < 40 && t.m_simActive; ++i) {
    d += 0.3f;
    Cycle(Tracking(d));
    if (t.m_captureCount > stored.size()) stored.push_back(d);
  }
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_NEAR(records[0].y, 701.2, 1e-3) << "the first sample at least 1 mm from the start";
  EXPECT_NEAR(records[1].y, 702.4, 1e-3);
  EXPECT_NEAR(records[2].y, 703.6, 1e-3);
  EXPECT_EQ(t.m_simTaskState, 255);
}

TEST_F(CaptureStepTest, StablePointsTriggerThemselvesWhenTheTargetStandsStill) {
  FIFO_RECORD records[2] = {};
  // Still for 300 ms, 1 mm apart, below 5 mm/s, 2 samples a point.
  ASSERT_TRUE(t.TrackerCapturingOperation(-2, records, 2ul, 300l, 10.0f, 5.0f, 2ul, &err));
  for (int i = 0; i < 10; ++i) Cycle(Tracking(1200.0f));
  EXPECT_EQ(t.m_simTaskState, 6) << "waits for the first trigger";
  ASSERT_TRUE(Trigger());
  Cycle(Tracking(1200.0f));
  EXPECT_EQ(t.m_simTaskState, 10);
  ASSERT_TRUE(CycleUntil(
      1200.0f, [&] { return t.m_captureCount == 1; }, 40));
  EXPECT_NEAR(records[0].distance, 1200.0, 1e-3);

  // Standing on at the same point stores nothing more.
  for (int i = 0; i < 40; ++i) Cycle(Tracking(1200.0f));
  EXPECT_EQ(t.m_captureCount, 1u);

  // Moving on: nothing while the target moves, the next point once it stands still again.
  float d = 1200.0f;
  for (int i = 0; i < 20; ++i) {
    d += 5.0f;  // 100 mm/s
    Cycle(Tracking(d));
  }
  EXPECT_EQ(t.m_captureCount, 1u);
  ASSERT_TRUE(CycleUntil(
      d, [&] { return t.m_captureCount == 2; }, 200));
  EXPECT_NEAR(records[1].distance, d, 1e-3);
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_simActive, 0);
}

TEST_F(CaptureStepTest, StablePointsNeedTheFullDwellAfterStopping) {
  FIFO_RECORD records[1] = {};
  ASSERT_TRUE(t.TrackerCapturingOperation(-2, records, 1ul, 2000l, 10.0f, 5.0f, 2ul, &err));
  ASSERT_TRUE(Trigger());
  Cycle(Tracking(1200.0f));
  // 1.5 s still: shorter than the dwell.
  for (int i = 0; i < 30; ++i) Cycle(Tracking(1200.0f));
  EXPECT_EQ(t.m_captureTrigger, 0);
  ASSERT_TRUE(CycleUntil(
      1200.0f, [&] { return t.m_captureTrigger != 0 || t.m_captureCount == 1; }, 40));
}

TEST_F(CaptureStepTest, TwoFaceCaptureStoresTheMeanOfBothFaces) {
  FIFO_RECORD records[2] = {};
  t.backsightLength = 3;
  t.backsightFailures = {1};  // the first change of face fails once and is simply tried again
  ASSERT_TRUE(t.TrackerCapturingOperation(-3, records, 2ul, 200l, 10.0f, 5.0f, 2ul, &err));
  ASSERT_TRUE(Trigger());
  // First face: points at 1000 and 1100 mm.
  ASSERT_TRUE(CycleUntil(1000.0f, [&] { return t.m_captureCount == 1; }));
  ASSERT_TRUE(CycleUntil(1100.0f, [&] { return t.m_captureCount == 2; }));
  EXPECT_EQ(t.m_simTaskState, 12);
  EXPECT_EQ(t.m_captureCount2, 0u) << "no record in the first pass";
  FIFO_INFO info{};
  t.TrackerFIFOinformation(&info, &err);
  EXPECT_EQ(info.stored, 2u);
  EXPECT_EQ(info.received, 0u);

  // Not yet back at the first point: no change of face.
  for (int i = 0; i < 20; ++i) Cycle(Tracking(1100.0f));
  EXPECT_EQ(t.m_simTaskState, 12);
  ASSERT_TRUE(CycleUntil(1000.0f, [&] { return t.m_simTaskState == 14; }));
  EXPECT_EQ(t.backsightCalls, 4) << "one failed call, then three";
  EXPECT_FALSE(t.lastBacksightAbort);

  // Second face reads 1000.4 for the first point: within 1 mm, the mean is stored.
  ASSERT_TRUE(Trigger());
  ASSERT_TRUE(CycleUntil(1000.4f, [&] { return t.m_captureCount2 == 1; }));
  EXPECT_NEAR(records[0].distance, 1000.2, 1e-3);
  // A second-face reading 2 mm from the second point stores nothing and keeps the index.
  ASSERT_TRUE(Trigger());
  ASSERT_TRUE(CycleUntil(
      1102.0f, [&] { return t.m_captureTrigger == 0; }, 40));
  EXPECT_EQ(t.m_captureCount2, 1u);
  EXPECT_EQ(records[1].distance, 0.0f);
  ASSERT_TRUE(Trigger());
  ASSERT_TRUE(CycleUntil(1099.8f, [&] { return t.m_captureCount2 == 2; }));
  EXPECT_NEAR(records[1].distance, 1099.9, 1e-3);
  EXPECT_EQ(t.m_simTaskState, 15);
  t.TrackerFIFOinformation(&info, &err);
  EXPECT_EQ(info.stored, 2u);
  EXPECT_EQ(info.received, 2u);

  // Back to the first face after a second, then the capture ends.
  const int callsBefore = t.backsightCalls;
  ASSERT_TRUE(CycleUntil(
      1099.8f, [&] { return t.m_simActive == 0; }, 60));
  EXPECT_EQ(t.backsightCalls - callsBefore, 3);
  EXPECT_EQ(t.m_simTaskState, 255);
}

TEST_F(CaptureStepTest, AnUnknownStateEndsTheCapture) {
  t.m_simTaskState = 200;
  t.m_simActive = 1;
  t.m_captureTrigger = 1;
  Cycle(Tracking(600.0f));
  EXPECT_EQ(t.m_simTaskState, 255);
  EXPECT_EQ(t.m_simActive, 0);
  EXPECT_EQ(t.m_captureTrigger, 0);
}

}  // namespace
}  // namespace kavtest
