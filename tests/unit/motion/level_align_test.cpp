// The level alignment: bird-bath sequence, four azimuths with settling and 1000 readings each, and
// half the differences of opposite means.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/clock.h"
#include "support/ready_tracker.h"

namespace {

// Index in t.m_busy that holds the level alignment's step; Step() reads it, and tests write it to
// enter a step directly or to clear a run.
constexpr int kStepByte = 14;
// Index in t.m_busy of the bird-bath sub-step. PassBirdBath reacts when it reaches 1 and 5, and it
// is back at 0 once step 1 has ended.
constexpr int kBirdBathByte = 11;

class LevelAlignTest : public ::testing::Test, public kavtest::ReadyTracker {
 protected:
  // Home position written into parameter slots 78 and 79; every jog target is expected at this
  // home plus the wanted angle, so azimuth 90 is commanded as 110.
  static constexpr float kHomeEl = 10.0f;
  static constexpr float kHomeAz = 20.0f;

  void SetUp() override {
    // A manual clock that starts at 0 makes every wait depend only on Advance, so the 10 s
    // settling can be hit to the millisecond.
    plat::Clock::Instance().SetManual(0);
    t.m_pParams[78] = kHomeEl;
    t.m_pParams[79] = kHomeAz;
    t.m_pParams[87] = 0.2f;
    const double limits[4] = {270.0, -270.0, 80.0, -60.0};  // max az, min az, max el, min el
    for (int i = 0; i < 4; ++i) t.m_softLimits[i] = limits[i];
    t.m_photoIntensity[0] = 1.0f;
    t.m_photoIntensity[1] = 1.0f;
    t.m_elTolerance = 0.01;
    t.m_azTolerance = 0.01;
    // Status 1 counts as servo mode: with it, no TckServo is commanded before a move.
    t.m_rtLive.status = 1;
  }
  // Restores the real clock so that the manual time does not leak into later tests.
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  void Advance(std::uint64_t ms) { plat::Clock::Instance().Advance(ms); }
  int Step() const { return t.m_busy[kStepByte]; }
  int Count(const char* name) const { return fake->Log().Count(name); }

  // err is set to -1 before each call, so a test can tell that the call wrote it.
  bool Align(bool stop = false) {
    err = -1;
    result = t.TrackerLevelAlign(running, stop, out, &err);
    return result;
  }
  // Calls while the bird-bath sequence runs: the gimbal reaches the nest and locks on the beam.
  void PassBirdBath() {
    // Each pass moves time on by 501 ms. The 40-pass cap makes a sequence that never leaves step 1
    // fail at the assertion below instead of looping forever.
    for (int i = 0; i < 40 && Step() == 1; ++i) {
      Advance(501);
      ASSERT_TRUE(Align());
      ASSERT_TRUE(running);
      // Once the nest move is commanded (sub-step 1 or more), the gimbal is put at the nest:
      // elevation at the home offset, azimuth 0.
      if (t.m_busy[kBirdBathByte] >= 1) {
        t.m_curEl = t.m_elHomeOffset;
        t.m_curAz = 0.0;
      }
      // From sub-step 5 on, status 2 with no beam loss stands for a lock on the beam.
      if (t.m_busy[kBirdBathByte] >= 5) {
        t.m_rtLive.status = 2;
        t.m_rtLive.beamLost = 0;
      }
    }
    ASSERT_EQ(Step(), 2);
    EXPECT_EQ(t.m_busy[kBirdBathByte], 0);
  }
  // 1000 readings around `mean` (one per call), then the call that stores the mean.
  void Read(float mean) {
    const int step = Step();
    for (int i = 0; i < 1000; ++i) {
      // Readings alternate mean - 0.5 and mean + 0.5, so the 1000 of them average exactly to mean:
      // for mean 20, 500 readings are 19.5 and 500 are 20.5.
      t.m_rtLive.aux1 = mean + (i % 2 ? 0.5f : -0.5f);
      ASSERT_TRUE(Align());
      ASSERT_EQ(Step(), step) << "reading " << i;
    }
    t.m_rtLive.aux1 = 1.0e6f;  // not taken: the mean is formed before another reading
    ASSERT_TRUE(Align());
    EXPECT_EQ(Step(), step + 1);
    EXPECT_EQ(t.m_settleCount, 0);
  }

  // Passed by reference to TrackerLevelAlign; the run clears it when it ends.
  bool running = true;
  // Filled with -1 so a test can see whether the call wrote the results.
  float out[2] = {-1.0f, -1.0f};
  int err = -1;
  bool result = false;
};

TEST_F(LevelAlignTest, RunsAllStepsAndReturnsHalfTheOppositeDifferences) {
  ASSERT_TRUE(Align());
  EXPECT_EQ(err, 0);
  ASSERT_EQ(Step(), 1);
  ASSERT_EQ(Count("TckServoMoveTo"), 0) << "the bird-bath sequence starts on the next call";
  PassBirdBath();
  EXPECT_EQ(Count("TckServoMoveTo"), 1) << "moved to the nest";

  // Starts just before the tick counter wraps: the settling must survive the wrap.
  plat::Clock::Instance().SetTickCount(0xFFFFFFFFu - 4000u);
  t.m_rtLive.elevation = 3.25f;  // the current elevation is kept for every jog
  t.m_rtLive.azimuth = 7.0f;
  t.m_levelSum = 123.0f;  // left from an earlier run
  // Each azimuth takes three steps: 2+3k commands the jog, 3+3k waits 10 s, 4+3k takes the
  // readings. The means land in m_levelAvg[k] in this order, and after k = 3 the run sits at step
  // 14.
  const float azimuths[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
  const float means[4] = {-100.0f, 20.0f, 60.0f, -40.0f};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(azimuths[k]);
    const int servo = Count("TckServo");
    ASSERT_TRUE(Align());
    ASSERT_EQ(Step(), 3 + 3 * k);
    EXPECT_GT(Count("TckServo"), servo) << "tracking: servo mode first";
    // The first move went to the nest, so the jog for azimuth k is move 2 + k.
    ASSERT_EQ(Count("TckServoMoveTo"), 2 + k);
    const std::vector<double> to = fake->Log().LastArgs("TckServoMoveTo");
    ASSERT_EQ(to.size(), 4u);
    EXPECT_DOUBLE_EQ(to[0], kHomeEl + 3.25);
    EXPECT_DOUBLE_EQ(to[1], kHomeAz + azimuths[k]);

    // 9999 ms keeps the run settling; one more millisecond (10000 in all) ends the wait. The tick
    // count was set 4001 ms before it wraps, so the first wait crosses the wrap.
    Advance(9999);
    ASSERT_TRUE(Align());
    ASSERT_EQ(Step(), 3 + 3 * k) << "settling lasts 10 s";
    EXPECT_NE(t.m_levelSum, 0.0f) << "left from before";
    Advance(1);
    ASSERT_TRUE(Align());
    ASSERT_EQ(Step(), 4 + 3 * k);
    EXPECT_EQ(t.m_levelSum, 0.0f);
    EXPECT_EQ(t.m_settleCount, 0);
    Read(means[k]);
    EXPECT_NEAR(t.m_levelAvg[k], means[k], 1e-3);
  }
  ASSERT_EQ(Step(), 14);
  EXPECT_EQ(Count("TckServoMoveTo"), 5) << "nothing moves the gimbal back";
  ASSERT_TRUE(Align());
  EXPECT_EQ(err, 0);
  // Half the differences of opposite means: (-100 - 60) / 2 = -80 at -90/90, and (20 - (-40)) / 2
  // = 30 at 0/180.
  EXPECT_NEAR(out[0], -80.0f, 1e-3);
  EXPECT_NEAR(out[1], 30.0f, 1e-3);
  EXPECT_FALSE(running);
  EXPECT_EQ(Step(), 0);
}

TEST_F(LevelAlignTest, InServoModeTheJogCommandsNoModeChange) {
  // Step 5 is the jog for the second azimuth.
  t.m_busy[kStepByte] = 5;
  t.m_rtLive.status = 1;
  ASSERT_TRUE(Align());
  EXPECT_EQ(Count("TckServo"), 0);
  EXPECT_EQ(Count("TckServoMoveTo"), 1);
  EXPECT_EQ(Step(), 6);
}

TEST_F(LevelAlignTest, ARefusedJogIsNotReportedAndTheRunGoesOn) {
  // With the minimum azimuth at -45, the jog to -90 at step 2 is refused. err stays 0 and the step
  // still advances, but nothing is moved.
  t.m_softLimits[1] = -45.0;  // azimuth -90 lies outside
  t.m_busy[kStepByte] = 2;
  ASSERT_TRUE(Align());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Count("TckServoMoveTo"), 0);
  EXPECT_EQ(Step(), 3);
}

TEST_F(LevelAlignTest, StartNeedsAReadySystemAndTheRunningFlag) {
  const struct {
    std::uint8_t state;
    bool running;
  } cases[] = {{0, true}, {2, true}, {3, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << int{c.state} << ", running " << c.running);
    t.m_systemState = c.state;
    running = c.running;
    EXPECT_FALSE(Align());
    EXPECT_EQ(err, 5);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(running, c.running) << "the flag is left as it is";
  }
  EXPECT_EQ(fake->Log().Count("TckServo") + Count("TckServoMoveTo"), 0);
}

TEST_F(LevelAlignTest, TheLastStepChecksBothComponentsAndWritesThemAnyway) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float avg[4];  // at -90, 0, 90, 180
    float r0, r1;
    int error;
  } cases[] = {
      {{-100.0f, 20.0f, 60.0f, -40.0f}, -80.0f, 30.0f, 0},
      {{17999.0f, 0.0f, 1.0f, 17999.0f}, 8999.0f, -8999.5f, 0},
      {{18000.0f, 0.0f, 0.0f, 0.0f}, 9000.0f, 0.0f, 46},
      {{0.0f, 0.0f, 18000.0f, 0.0f}, -9000.0f, 0.0f, 46},
      {{17999.8f, 0.0f, 0.0f, 18000.0f}, 8999.9f, -9000.0f, 47},
      {{0.0f, 18000.0f, 0.0f, 0.0f}, 0.0f, 9000.0f, 47},
      {{20000.0f, 20000.0f, 0.0f, 0.0f}, 10000.0f, 10000.0f, 46},
      {{nan, 0.0f, 0.0f, 0.0f}, nan, 0.0f, 46},
      {{0.0f, nan, 0.0f, 0.0f}, 0.0f, nan, 47},
  };
  // Each case re-enters step 14 and resets the flag and the output, so every case is judged on its
  // own writes.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "expected " << c.r0 << ", " << c.r1);
    for (int i = 0; i < 4; ++i) t.m_levelAvg[i] = c.avg[i];
    t.m_busy[kStepByte] = 14;
    running = true;
    out[0] = out[1] = -1.0f;
    // A component fails once its magnitude reaches 9000 or it is NaN: 46 for the first, 47 for the
    // second, and 46 when both fail. The results are written even when the call fails.
    EXPECT_EQ(Align(), c.error == 0);
    EXPECT_EQ(err, c.error);
    if (std::isnan(c.r0)) {
      EXPECT_TRUE(std::isnan(out[0]));
    } else {
      EXPECT_FLOAT_EQ(out[0], c.r0);
    }
    if (std::isnan(c.r1)) {
      EXPECT_TRUE(std::isnan(out[1]));
    } else {
      EXPECT_FLOAT_EQ(out[1], c.r1);
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(Step(), 0);
  }
}

TEST_F(LevelAlignTest, AStopEndsTheRunFromAnyStep) {
  for (int step : {0, 1, 2, 3, 4, 9, 13}) {
    SCOPED_TRACE(step);
    t.m_busy[kStepByte] = static_cast<std::uint8_t>(step);
    running = true;
    // A stop returns true with err 0 from each listed step, and clears both the step and the
    // running flag.
    EXPECT_TRUE(Align(true));
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(running);
    EXPECT_EQ(Step(), 0);
  }
  // A stop on the last step still delivers the result of the step.
  const float avg[4] = {4.0f, 2.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) t.m_levelAvg[i] = avg[i];
  t.m_busy[kStepByte] = 14;
  running = true;
  EXPECT_TRUE(Align(true));
  EXPECT_FLOAT_EQ(out[0], 2.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  EXPECT_FALSE(running);
}

TEST_F(LevelAlignTest, AStopInTheBirdBathEndsItAndGivesTheDistanceBack) {
  ASSERT_TRUE(Align());
  ASSERT_TRUE(Align());  // bird-bath step 0: servo and move to the nest
  ASSERT_EQ(t.m_busy[kBirdBathByte], 1);
  // The distance operation is marked active when the nest move begins.
  ASSERT_EQ(t.m_distanceOpActive, 1);
  ASSERT_EQ(Count("TckServoMoveTo"), 1);
  t.m_curAz = 45.0;  // still on the way to the nest
  ASSERT_TRUE(Align(true));
  EXPECT_FALSE(running);
  EXPECT_EQ(Step(), 0);
  EXPECT_EQ(t.m_busy[kBirdBathByte], 0);
  EXPECT_EQ(t.m_distanceOpActive, 0) << "the automatic re-referencing would stay off";

  // After the stop, a new run starts again at step 1 and makes its own nest move.
  running = true;
  ASSERT_TRUE(Align());
  ASSERT_EQ(Step(), 1);
  PassBirdBath();
  EXPECT_EQ(Count("TckServoMoveTo"), 2) << "the next run moves to the nest afresh";
}

TEST_F(LevelAlignTest, AStepBeyondTheLastFailsAndDoesNothing) {
  // Step 15 lies beyond the last step: the call fails with err 0 and changes nothing.
  t.m_busy[kStepByte] = 15;
  EXPECT_FALSE(Align());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Step(), 15);
  EXPECT_TRUE(running);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(fake->Log().Count("TckServo") + Count("TckServoMoveTo"), 0);
  EXPECT_FALSE(Align(true));
  EXPECT_EQ(Step(), 0) << "a stop clears it";
  EXPECT_FALSE(running);
}

TEST_F(LevelAlignTest, AMissingResultArrayIsNotWritten) {
  t.m_busy[kStepByte] = 14;
  // With no result array and no error pointer, the final step still succeeds and clears the run.
  EXPECT_TRUE(t.TrackerLevelAlign(running, false, nullptr, nullptr));
  EXPECT_FALSE(running);
  EXPECT_EQ(Step(), 0);
}

}  // namespace
