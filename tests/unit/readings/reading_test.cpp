// The averaged readings: one step per call, sampling the live values at the caller's rate.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

// The reading buffer is kept between runs; a finished run leaves nothing in it to continue with.
bool NoRunHeld(const kavtest::TrackerProbe& p) {
  // A zero in the first sample slot counts as an empty buffer, so a run that kept its buffer still
  // passes once that slot is cleared.
  return p.m_busy[10] == 0 && (!p.m_readSamples || p.m_readSamples[0] == 0.0);
}

// Three live Cartesian coordinates, which SetLive copies into m_rtLive.x, y and z.
struct Point {
  float a, b, c;
};

class ReadingTest : public ::testing::Test, public ReadyTracker {
 protected:
  // Index into m_busy of the reading's step: 0 when idle and 1 while samples are taken. The eight
  // calls counted for four samples and the stop test's walk through steps 0 to 4 show three more
  // steps after the samples.
  static constexpr int kStepByte = 10;

  // Tracking with a valid distance; unless a test feeds samples through the calculation itself,
  // every call finds one new measured sample.
  void SetUp() override {
    t.m_rtLive.status = 2;
    // The manual clock starts at 0 so that the timeout test can move time with Advance. TearDown
    // restores the real clock so that later tests do not inherit this one.
    plat::Clock::Instance().SetManual(0);
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }
  void NextSample() {
    // A call finds a new sample only when the measured-sample counter has risen. Tests that drive
    // Cycle themselves clear freshEachCall, so that only their cycles count.
    if (freshEachCall) ++t.m_measuredSamples;
  }

  void SetLive(const Point& p) {
    t.m_rtLive.x = p.a;
    t.m_rtLive.y = p.b;
    t.m_rtLive.z = p.c;
  }
  bool Nest(unsigned int count, bool stop = false) {
    NextSample();
    // The outputs go into the fixture fields, so after each call a test reads that call's done
    // flag, progress, mean, deviations and error.
    return t.TrackerNestReading(&done, stop, count, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err);
  }
  bool Static(unsigned int count, bool stop = false) {
    NextSample();
    return t.StaticPosReading(&done, stop, count, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err);
  }
  int Step() const { return t.m_busy[kStepByte]; }
  // A whole nest reading of the given samples, one per call; returns the number of calls.
  int RunNest(const std::vector<Point>& samples) {
    const unsigned int count = static_cast<unsigned int>(samples.size());
    int calls = 0;
    std::size_t next = 0;
    // The cap of 2000 calls ends a run that never finishes. The largest run here, 1500 samples,
    // needs 1504 calls.
    while (!done && calls < 2000) {
      // Samples are set only on sampling calls, so the start call and the three closing calls see
      // whatever was set last.
      if (Step() == 1 && next < samples.size()) SetLive(samples[next++]);
      EXPECT_TRUE(Nest(count)) << "error " << err;
      ++calls;
    }
    return calls;
  }

  bool freshEachCall = true;
  bool done = false;
  // The -1 starting values show which outputs a call never wrote, as the tooling-ball test checks.
  // mean.reference starts true, so a reading that cleared it would show.
  int err = -1;
  float progress = -1.0f;
  RESET_CARTESIAN mean = {-1.0f, -1.0f, -1.0f, true};
  float meanDev = -1.0f, maxDev = -1.0f, rmsDev = -1.0f;
};

TEST_F(ReadingTest, AveragesTheLiveCoordinatesAndTheirDeviations) {
  // Four samples at the corners of a square of side 2 around (10, 20, 30): every deviation is sqrt 2.
  const std::vector<Point> samples = {{9, 19, 30}, {11, 19, 30}, {11, 21, 30}, {9, 21, 30}};
  std::vector<float> progressSeen;
  const unsigned int count = 4;
  std::size_t next = 0;
  int calls = 0;
  while (!done) {
    const bool sampling = Step() == 1;
    // Exactly four calls find step 1, so next stays within the four samples.
    if (sampling) SetLive(samples[next++]);
    ASSERT_TRUE(Nest(count));
    ++calls;
    // Progress is read after each sampling call and rises by 100 / 4 = 25 per sample.
    if (sampling) progressSeen.push_back(progress);
    // Ten calls are a bound above the expected eight, so a run that does not finish fails instead
    // of looping.
    ASSERT_LE(calls, 10);
  }
  EXPECT_EQ(calls, 8) << "start, four samples, mean, deviations, finish";
  EXPECT_EQ(progressSeen, (std::vector<float>{25.0f, 50.0f, 75.0f, 100.0f}));
  EXPECT_EQ(err, 0);
  EXPECT_FLOAT_EQ(mean.x, 10.0f);
  EXPECT_FLOAT_EQ(mean.y, 20.0f);
  EXPECT_FLOAT_EQ(mean.z, 30.0f);
  EXPECT_TRUE(mean.reference) << "the reference flag is left alone";
  EXPECT_FLOAT_EQ(meanDev, std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(maxDev, std::sqrt(2.0f));
  EXPECT_FLOAT_EQ(rmsDev, std::sqrt(2.0f));
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(NoRunHeld(t));
}

TEST_F(ReadingTest, DeviationsDistinguishMeanMaximumAndRms) {
  // Along x only: 0, 0, 0, 4 -> mean 1, deviations 1, 1, 1, 3.
  RunNest({{0, 5, 5}, {0, 5, 5}, {0, 5, 5}, {4, 5, 5}});
  // The mean deviation is (1 + 1 + 1 + 3) / 4 = 1.5, and the rms is sqrt((1 + 1 + 1 + 9) / 4) =
  // sqrt 3.
  EXPECT_FLOAT_EQ(mean.x, 1.0f);
  EXPECT_FLOAT_EQ(meanDev, 1.5f);
  EXPECT_FLOAT_EQ(maxDev, 3.0f);
  EXPECT_FLOAT_EQ(rmsDev, std::sqrt(3.0f));
}

TEST_F(ReadingTest, StaticReadingSamplesAzimuthElevationAndDistance) {
  // These Cartesian values are far from every expected mean, so they would show if the static
  // reading used x, y and z instead of the angles and the distance.
  t.m_rtLive.x = t.m_rtLive.y = t.m_rtLive.z = 999.0f;
  const float az[2] = {10.0f, 12.0f};
  int next = 0;
  while (!done) {
    if (Step() == 1) {
      t.m_rtLive.azimuth = az[next++];
      t.m_rtLive.elevation = -5.0f;
      t.m_rtLive.distance = 2500.0f;
    }
    ASSERT_TRUE(Static(2));
  }
  // The mean holds azimuth, elevation and distance in x, y and z. Azimuths 10 and 12 average to 11
  // and each lies 1 away from it, while the elevation and the distance do not vary.
  EXPECT_FLOAT_EQ(mean.x, 11.0f);
  EXPECT_FLOAT_EQ(mean.y, -5.0f);
  EXPECT_FLOAT_EQ(mean.z, 2500.0f);
  EXPECT_FLOAT_EQ(maxDev, 1.0f);
}

TEST_F(ReadingTest, EachSampleIsTakenOnce) {
  // Calls between two samples take nothing; the second sample completes a reading of two.
  freshEachCall = false;
  t.m_distanceBase = 1000.0f;
  t.m_smoothCount = 1;
  Cycle(Tracking(1, 0.0f, 0.0f, 0.0f));
  const float y0 = t.m_rtLive.y;
  // This call starts the run. By the check below only one sample has been counted, although cycles
  // 1 and 2 both came before it.
  ASSERT_TRUE(Nest(2));
  Cycle(Tracking(2, 0.0f, 0.0f, 0.0f));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Nest(2));
  EXPECT_EQ(t.m_readIndex, 1u) << "one sample, however many calls";
  Cycle(Tracking(2, 0.0f, 0.0f, 40.0f));
  ASSERT_TRUE(Nest(2));
  EXPECT_EQ(t.m_readIndex, 1u) << "a sample with the same time stamp is no new sample";
  Cycle(Tracking(3, 0.0f, 0.0f, 40.0f));
  while (!done) ASSERT_TRUE(Nest(2));
  // Samples at y0 and y0 + 40 average to y0 + 20. So the sample of cycle 3 was taken, and the
  // repeated time stamp 2 was not.
  EXPECT_NEAR(mean.y, y0 + 20.0f, 1e-3);
}

TEST_F(ReadingTest, SilentControllerEndsTheReadingWithATimeOut) {
  freshEachCall = false;
  t.m_distanceBase = 1000.0f;
  Cycle(Tracking(1, 0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(Nest(5));
  Cycle(Tracking(2, 0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(Nest(5));
  // The clock counts milliseconds. 5000 without a new sample is still allowed and 5001 ends the
  // run with error 53, so the limit includes 5000.
  plat::Clock::Instance().Advance(5000);
  EXPECT_TRUE(Nest(5)) << "five seconds without a sample are still within patience";
  plat::Clock::Instance().Advance(1);
  EXPECT_FALSE(Nest(5));
  EXPECT_EQ(err, 53);
  EXPECT_TRUE(done);
  EXPECT_TRUE(NoRunHeld(t));
}

TEST_F(ReadingTest, SingleSampleHasNoDeviation) {
  const int calls = RunNest({{1.5f, -2.5f, 3.25f}});
  // Start, one sample, then the three closing calls.
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(mean.x, 1.5f);
  EXPECT_EQ(mean.y, -2.5f);
  EXPECT_EQ(mean.z, 3.25f);
  EXPECT_EQ(meanDev, 0.0f);
  EXPECT_EQ(maxDev, 0.0f);
  EXPECT_EQ(rmsDev, 0.0f);
  EXPECT_EQ(progress, 100.0f);
}

TEST_F(ReadingTest, CountLimits) {
  const std::vector<Point> many(1500, Point{1.0f, 2.0f, 3.0f});
  // A count of 1500 is accepted: 1500 sampling calls plus the start and three closing calls make
  // 1504.
  EXPECT_EQ(RunNest(many), 1504);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(mean.z, 3.0f);

  for (unsigned int bad : {0u, 1501u}) {
    SCOPED_TRACE(bad);
    // The previous run left done set; clearing it shows that the refusal sets it again.
    done = false;
    // A count of 0 or 1501 is refused on the first call with error 36, and no step is taken.
    EXPECT_FALSE(Nest(bad));
    EXPECT_EQ(err, 36);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(NoRunHeld(t));
  }
}

TEST_F(ReadingTest, RefusalsEndTheReadingAndReleaseItsSamples) {
  const struct {
    const char* name;
    bool midRun;  // refused after two samples rather than at the start
    void (*arrange)(kavtest::TrackerProbe&);
    int error;
  } cases[] = {
      {"distance error while tracking", false,
       [](kavtest::TrackerProbe& p) {
         p.m_rtLive.distanceError = 1;
         p.m_rtLive.status = 2;
       },
       35},
      {"distance error appears mid-run", true,
       [](kavtest::TrackerProbe& p) {
         p.m_rtLive.distanceError = 1;
         p.m_rtLive.status = 2;
       },
       35},
      {"distance error while not tracking", false,
       [](kavtest::TrackerProbe& p) {
         p.m_rtLive.distanceError = 1;
         p.m_rtLive.status = 3;
       },
       35},
      {"beam lost", true, [](kavtest::TrackerProbe& p) { p.m_rtLive.beamLost = 1; }, 35},
      {"not tracking", true, [](kavtest::TrackerProbe& p) { p.m_rtLive.status = 1; }, 35},
      {"not in position at the start", false, [](kavtest::TrackerProbe& p) { p.m_rtLive.notInPosition = 1; }, 11},
      {"no parameter record", false,
       [](kavtest::TrackerProbe& p) {
         delete[] p.m_pParams;
         p.m_pParams = nullptr;
       },
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own tracker, because some arrangements delete the parameter record or
    // leave flags set.
    ReadyTracker r;
    bool d = false;
    int e = -1;
    float prog = 0, m1 = 0, m2 = 0, m3 = 0;
    RESET_CARTESIAN avg = {};
    r.t.m_rtLive.status = 2;
    auto call = [&] {
      ++r.t.m_measuredSamples;
      return r.t.TrackerNestReading(&d, false, 5, &prog, &avg, &m1, &m2, &m3, &e);
    };
    if (c.midRun) {
      // Start plus two samples; the buffer then exists, so the refusal must release it.
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(call());
      ASSERT_NE(r.t.m_readSamples, nullptr);
    }
    c.arrange(r.t);
    // The errors by case: 35 for a distance error whatever the status, for a lost beam and for
    // status 1 in mid-run; 11 when not in position at the start; 6 without a parameter record.
    EXPECT_FALSE(call());
    EXPECT_EQ(e, c.error);
    EXPECT_TRUE(d);
    EXPECT_EQ(r.t.m_busy[kStepByte], 0);
    EXPECT_TRUE(NoRunHeld(r.t));
  }
}

TEST_F(ReadingTest, ConditionsThatOnlyMatterInTheirPlace) {
  // Not being in position matters only at the start.
  EXPECT_TRUE(Nest(2));
  // This is set after the start call, so the run ignores it and finishes with error 0.
  t.m_rtLive.notInPosition = 1;
  while (!done) ASSERT_TRUE(Nest(2));
  EXPECT_EQ(err, 0);
}

TEST_F(ReadingTest, StopRequestEndsTheReadingAtEveryStep) {
  // With a count of 1 each step takes one call, so the walk reaches steps 0 to 4 in turn. A stop
  // request at any of them returns true with error 0 and leaves nothing held.
  for (int step = 0; step <= 4; ++step) {
    SCOPED_TRACE(testing::Message() << "stop at step " << step);
    done = false;
    while (Step() != step) ASSERT_TRUE(Nest(1));
    EXPECT_TRUE(Nest(1, true));
    EXPECT_EQ(err, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(NoRunHeld(t));
  }
  // After a stop in the middle of sampling the next call starts afresh.
  done = false;
  SetLive({1, 1, 1});
  ASSERT_TRUE(Nest(3));
  ASSERT_TRUE(Nest(3));
  // The start call and one sampling call leave one sample.
  EXPECT_EQ(t.m_readIndex, 1u);
  ASSERT_TRUE(Nest(3, true));
  done = false;
  ASSERT_TRUE(Nest(3));
  EXPECT_EQ(Step(), 1);
  // The next call starts a new run at step 1 with the sample index back at 0.
  EXPECT_EQ(t.m_readIndex, 0u);
  SetLive({4, 4, 4});
  while (!done) ASSERT_TRUE(Nest(3));
  EXPECT_EQ(mean.x, 4.0f) << "nothing of the stopped run remains";
}

TEST_F(ReadingTest, CountChangedDuringTheRunIsRefused) {
  ASSERT_TRUE(Nest(2));
  ASSERT_TRUE(Nest(2));
  EXPECT_FALSE(Nest(3)) << "a larger count would sample past the buffer";
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(done);
  EXPECT_TRUE(NoRunHeld(t));
}

TEST_F(ReadingTest, CopyTakenDuringAReadingHasNoSamplesToContinueWith) {
  SetLive({1, 1, 1});
  ASSERT_TRUE(Nest(3));
  ASSERT_TRUE(Nest(3));
  // The copy has the step byte of a sampling run but no sample buffer, so its call is refused with
  // error 36. The original keeps its buffer.
  kavtest::TrackerProbe copy(t);
  EXPECT_EQ(copy.m_busy[kStepByte], 1);
  EXPECT_EQ(copy.m_readSamples, nullptr) << "buffers stay with their owner";
  bool copyDone = false;
  EXPECT_FALSE(copy.TrackerNestReading(&copyDone, false, 3, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err));
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(copyDone);
  // The original goes on undisturbed.
  while (!done) ASSERT_TRUE(Nest(3));
  EXPECT_EQ(mean.x, 1.0f);
}

TEST_F(ReadingTest, MissingOutputIsAnArgumentError) {
  // A null mean output is refused with error 36 and done is set.
  EXPECT_FALSE(t.TrackerNestReading(&done, false, 2, &progress, nullptr, &meanDev, &maxDev, &rmsDev, &err));
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(done);
  // With a null done pointer the error is still reported, but done cannot be, so only err and the
  // released run are checked.
  EXPECT_FALSE(t.TrackerNestReading(nullptr, false, 2, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err));
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(NoRunHeld(t));
}

TEST_F(ReadingTest, BothReadingsShareOneRun) {
  SetLive({2, 2, 2});
  t.m_rtLive.azimuth = 50.0f;
  ASSERT_TRUE(Nest(2));
  ASSERT_TRUE(Nest(2));    // x, y, z
  // The nest calls started the run with count 2 and took x = 2. This call takes azimuth 50 as the
  // second sample, so the mean's x becomes (2 + 50) / 2 = 26.
  ASSERT_TRUE(Static(2));  // the static reading continues the same run with azimuth, elevation, distance
  EXPECT_EQ(Step(), 2);
  while (!done) ASSERT_TRUE(Static(2));
  EXPECT_FLOAT_EQ(mean.x, 26.0f);
}

TEST_F(ReadingTest, ToolingBallIsNotSupported) {
  // Any step byte would do; this one shows that the tooling-ball call leaves it as it is.
  t.m_busy[kStepByte] = 3;
  t.m_rtLive.beamLost = 1;
  EXPECT_FALSE(
      t.TrackerToolingBall(&done, false, 1.0f, 2.0f, 3.0f, 10, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err));
  EXPECT_EQ(err, 35) << "without a measured distance that comes first";
  t.m_rtLive.beamLost = 0;
  EXPECT_FALSE(
      t.TrackerToolingBall(&done, false, 1.0f, 2.0f, 3.0f, 10, &progress, &mean, &meanDev, &maxDev, &rmsDev, &err));
  EXPECT_EQ(err, 45);
  EXPECT_TRUE(done);
  // The -1 starting values are untouched: a refused tooling-ball call writes no measurement
  // output.
  EXPECT_EQ(progress, -1.0f);
  EXPECT_EQ(mean.x, -1.0f);
  EXPECT_EQ(rmsDev, -1.0f);
  EXPECT_EQ(t.m_busy[kStepByte], 3) << "the reading's step byte is not touched";
}

}  // namespace
