// The bird-bath sequence on the caller's step byte: true exactly in the call that finishes it.

#include <cmath>

#include "unit/reset/reset_fixture.h"

namespace {

// Drives GoToBirdBath on one step byte that the fixture keeps between calls, as a caller of the
// sequence would.
class BirdBathTest : public kavtest::ResetTest {
 protected:
  // The nest is at elevation offset -1.5 and the nominal distance is 254 with an offset of 0.5;
  // the air is 5 degrees above the 20 degree reference, so the expansion correction differs from
  // one.
  void SetUp() override {
    ResetTest::SetUp();
    t.m_elHomeOffset = -1.5;
    t.m_birdBathDistance = 254.0;
    t.m_birdBathOffset = 0.5f;
    t.m_refTemperature = 20.0;
    t.m_expansionCoef = 12.0;
    fake->sensors = {{25.0f, 750.0f, 0.0f, 0.0f}};
  }
  bool Go() { return t.GoToBirdBath(&step); }
  // Calls through steps 0-4 with the gimbal in the nest; ends at step 5 with tracking commanded.
  void RunToTracking() {
    // Twelve calls bound the loop; 501 ms before each passes the 500 ms waits, and reaching step 1
    // puts the gimbal in the nest so the next call can go on.
    for (int i = 0; i < 12 && step != 5; ++i) {
      Advance(501);
      ASSERT_FALSE(Go());
      if (step == 1) StandAt(t.m_elHomeOffset, 0.0);
    }
    ASSERT_EQ(step, 5);
  }
  // Zero is the idle step; the sequence returns it to zero when it finishes or starts over.
  std::uint8_t step = 0;
};

TEST_F(BirdBathTest, MovesToTheNestSetsTheCorrectedDistanceAndLocks) {
  const std::uint32_t before = plat::Clock::Instance().ProcessMs();
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 1);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  EXPECT_EQ(Count("TckServo"), 1);
  EXPECT_EQ(plat::Clock::Instance().ProcessMs() - before, 500u) << "pause after engaging the servos";
  const std::vector<double> to = MovedTo();
  ASSERT_EQ(to.size(), 4u);
  // The target is home elevation plus the nest offset, home azimuth, and the second axes 1 and 2
  // from the parameter record.
  EXPECT_DOUBLE_EQ(to[0], kHomeEl - 1.5);
  EXPECT_DOUBLE_EQ(to[1], kHomeAz);
  EXPECT_DOUBLE_EQ(to[2], 1.0);
  EXPECT_DOUBLE_EQ(to[3], 2.0);

  // Elevation 0 is 1.5 from the nest, far outside the 0.01 tolerance; the azimuth of 0.005 below
  // is inside it.
  StandAt(0.0, 0.0);
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 1) << "not in the nest yet";
  StandAt(-1.5, 0.005);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 2);
  t.m_photoIntensity[0] = 0.1f;
  Advance(600);
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 2) << "no beam";
  t.m_photoIntensity[0] = 1.0f;
  Advance(499);
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 2) << "the beam must stay 500 ms";
  Advance(2);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 3);
  EXPECT_EQ(t.m_airTemperature, 25.0f);
  EXPECT_EQ(t.m_airPressure, 750.0f);
  // Worked: (254 - 0.5) * (1 + 5 * 12e-6) = 253.5 * 1.00006 = 253.51521, the 5 being 25 minus the
  // 20 degree reference.
  const float base = static_cast<float>((254.0 - 0.5) * (5.0 * 12.0 * 0.000001 + 1.0));
  EXPECT_FLOAT_EQ(t.m_distanceBase, base);
  EXPECT_FLOAT_EQ(static_cast<float>(fake->Log().LastArgs("SetTckInitTrackDistance")[0]), base);
  EXPECT_EQ(Count("TckResetLaser"), 1);

  Advance(101);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 4);
  Advance(11);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 5);
  EXPECT_EQ(Count("TckTrack"), 1);
  Tracking(true);
  t.m_beamBreakLatch = 1;
  ASSERT_FALSE(Go());
  EXPECT_EQ(t.m_beamBreakLatch, 0);
  EXPECT_EQ(step, 5);
  Advance(501);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 6);
  EXPECT_EQ(Count("TckResetLaser"), 2);
  // Step 6 is the call that returns true: it resets the laser a third time, returns the step byte
  // to 0 and releases the distance operation.
  EXPECT_TRUE(Go());
  EXPECT_EQ(step, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Count("TckResetLaser"), 3);
}

TEST_F(BirdBathTest, LostTrackingStartsAgainFromTheNestMove) {
  RunToTracking();
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 5) << "tracking may still start";
  Advance(501);
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 0);

  RunToTracking();
  Tracking(true);
  Advance(501);
  ASSERT_FALSE(Go());
  ASSERT_EQ(step, 6);
  t.m_rtLive.beamLost = 1;
  StandAt(t.m_elHomeOffset + 0.009, 0.0);  // inside the tolerance: still waits
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 6);
  StandAt(t.m_elHomeOffset + 0.02, 0.0);
  ASSERT_FALSE(Go());
  EXPECT_EQ(step, 0);
}

// With no parameter record the sequence returns false at once without moving, and a null step
// pointer is refused the same way.
TEST_F(BirdBathTest, WithoutParameterRecordNothingMoves) {
  delete[] t.m_pParams;
  t.m_pParams = nullptr;
  EXPECT_FALSE(Go());
  EXPECT_EQ(step, 0);
  EXPECT_EQ(Count("TckServoMoveTo"), 0);
  EXPECT_FALSE(t.GoToBirdBath(nullptr));
}

}  // namespace
