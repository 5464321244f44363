// The backsight, step by step against the scripted controller: where it sends the gimbal, when it
// waits, what it commands in the other face, and how it ends.

#include <cmath>
#include <functional>

#include "unit/facing/face_fixture.h"

namespace {

using kavtest::FaceTest;

constexpr double kRadToDeg = 57.29577951308;

class BacksightTest : public FaceTest {
 protected:
  // Calls until the backsight's own step byte reads `step`; every call must go well.
  void RunTo(int step) {
    for (int i = 0; i < 10 && t.m_busy[kBacksight] != step; ++i) ASSERT_TRUE(Backsight()) << "error " << err;
    ASSERT_EQ(t.m_busy[kBacksight], step);
  }
  // Calls until the face change reads `step`.
  void FaceTo(int step) {
    for (int i = 0; i < 10 && t.m_faceStep != step; ++i) ASSERT_TRUE(Backsight()) << "error " << err;
    ASSERT_EQ(t.m_faceStep, step);
  }
};

TEST_F(BacksightTest, StepsTurnToTheOtherFaceAndEndTracking) {
  fake->Log().Clear();
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_busy[kBacksight], 1);
  EXPECT_EQ(t.m_distanceOpActive, 1);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_busy[kBacksight], 2);

  // Started without a tracked target: it waits in step 2 and commands nothing.
  Lose();
  for (int i = 0; i < 5; ++i) {
    Advance(1000);
    ASSERT_TRUE(Backsight());
  }
  EXPECT_EQ(t.m_busy[kBacksight], 2);
  EXPECT_FALSE(done);
  EXPECT_TRUE(Names().empty());

  Track(10.0, 30.0);
  ASSERT_TRUE(Backsight());
  ASSERT_EQ(t.m_busy[kBacksight], 3);
  // Back face of elevation 10, azimuth 30: elevation 180 - 10, azimuth 30 - 180, plus the zeros.
  EXPECT_FLOAT_EQ(t.m_faceGoal[0], 170.5f);
  EXPECT_FLOAT_EQ(t.m_faceGoal[1], -149.0f);
  EXPECT_EQ(t.m_faceGoal[2], 0.0f);
  EXPECT_EQ(t.m_faceGoal[3], 0.0f);
  EXPECT_DOUBLE_EQ(t.m_faceTolerance, std::atan2(0.8, 5000.0) * kRadToDeg);

  ASSERT_TRUE(Backsight());  // face change step 0: no averaging
  EXPECT_EQ(t.m_faceStep, 2);
  t.m_distanceBase = 1.0f;
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(Count("TckServo"), 1);
  EXPECT_FLOAT_EQ(t.m_distanceBase, 5000.0f) << "the distance to carry over";
  Servo();
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(Last("TckServoMoveTo"), (std::vector<double>{170.5, -149.0, 0.0, 0.0}));

  StandAt(100.0, -60.0);  // on the way
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 4);
  StandOnGoal();
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 5);

  // The beam counts only 500 ms after arriving, and only while both photosensors see it.
  Advance(500);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(Count("TckTrack"), 0);
  BeamOn(false);
  Advance(100);
  ASSERT_TRUE(Backsight());
  BeamOn(true);
  Advance(10);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(Count("TckTrack"), 0) << "a beam seen again must stay more than 10 ms";
  Advance(1);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 6);
  EXPECT_EQ(Last("SetTckInitTrackDistance"), (std::vector<double>{5000.0}));

  // Tracking in the back face: counted 500 ms after the track command.
  t.m_beamBreakLatch = 1;
  TrackAt(169.5, -150.0, 170.0, -150.0);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 6);
  Advance(501);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 7);
  EXPECT_EQ(t.m_beamBreakLatch, 0);

  // Held for 500 ms, then the face change is done and the backsight ends while tracked.
  Advance(499);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_busy[kBacksight], 3);
  Advance(1);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_busy[kBacksight], 4);
  EXPECT_EQ(t.m_faceStep, 0);
  EXPECT_EQ(t.m_faceDone, 1);
  EXPECT_FALSE(done);
  ASSERT_TRUE(Backsight());
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_busy[kBacksight], 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"TckServo", "TckServoMoveTo", "TckResetLaser", "SetTckInitTrackDistance",
                                               "TckTrack", "TckResetLaser"}));
}

TEST_F(BacksightTest, BackFaceFollowsTheLimitsAndTheSideOfTheAzimuth) {
  struct Case {
    const char* name;
    double maxEl, minEl;
    double el, az;  // front face, relative to home
    float goalEl, goalAz;
  };
  const Case cases[] = {
      {"through the zenith", 250.0, -60.0, 10.0, 30.0, 170.5f, -149.0f},
      {"max elevation just short of 200", 199.9, -60.0, 10.0, 30.0, -189.5f, -149.0f},
      {"min elevation at -75", 250.0, -75.0, 10.0, 30.0, 170.5f, -149.0f},
      {"min elevation below -75", 250.0, -75.5, 10.0, 30.0, -189.5f, -149.0f},
      {"azimuth 0 turns negative", 250.0, -60.0, 10.0, 0.0, 170.5f, -179.0f},
      {"negative azimuth turns positive", 250.0, -60.0, 10.0, -0.25, 170.5f, 180.75f},
      {"from the back face back to the front", 250.0, -60.0, 170.0, -150.0, 10.5f, 31.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    t.m_busy[kBacksight] = 0;
    done = false;
    t.m_softLimits[2] = c.maxEl;
    t.m_softLimits[3] = c.minEl;
    Track(c.el, c.az);
    RunTo(3);
    EXPECT_FLOAT_EQ(t.m_faceGoal[0], c.goalEl);
    EXPECT_FLOAT_EQ(t.m_faceGoal[1], c.goalAz);
  }
}

TEST_F(BacksightTest, TargetIsMovedByTheEncoderErrorSoTheCorrectedReadingLandsOnIt) {
  // Constant encoder errors: elevation reads 36 arc-seconds (0.01 degrees) low, azimuth 72 high.
  t.m_encTableEl = new float[4]{-360.0f, 36.0f, 360.0f, 36.0f};
  t.m_encCountEl = 2;
  t.m_encTableAz = new float[4]{-360.0f, -72.0f, 360.0f, -72.0f};
  t.m_encCountAz = 2;
  RunTo(3);
  EXPECT_NEAR(t.m_faceGoal[0], 170.51, 2e-5);
  EXPECT_NEAR(t.m_faceGoal[1], -149.02, 2e-5);
}

TEST_F(BacksightTest, ToleranceIsTheAngleOfEightTenthsOfAMillimetre) {
  t.m_lastDistance = 10000.0f;
  RunTo(3);
  EXPECT_NEAR(t.m_faceTolerance, 0.00458366, 1e-8);
  FaceTo(4);
  const double el = t.m_faceGoal[0] - kElZero;
  const double az = t.m_faceGoal[1] - kAzZero;
  StandAt(el + 0.0046, az);
  ASSERT_TRUE(Backsight());
  StandAt(el, az - 0.0046);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 4) << "0.0046 degrees off is not there yet";
  StandAt(el + 0.0045, az - 0.0045);
  ASSERT_TRUE(Backsight());
  EXPECT_EQ(t.m_faceStep, 5);
}

TEST_F(BacksightTest, AbortEndsTheRunWhereverItIsAndTheNextRunStartsAfresh) {
  RunTo(3);
  FaceTo(4);
  const int moves = Count("TckServoMoveTo");
  ASSERT_TRUE(Backsight(true));
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_busy[kBacksight], 0);
  EXPECT_EQ(t.m_faceStep, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Count("TckServoMoveTo"), moves);

  done = false;
  Track(20.0, 40.0);
  RunTo(3);
  EXPECT_EQ(t.m_faceStep, 0) << "the face change starts from its first step";
  FaceTo(4);
  EXPECT_EQ(Last("TckServoMoveTo"), (std::vector<double>{160.5, -139.0, 0.0, 0.0}));
}

TEST_F(BacksightTest, AbortOfARunThatNeverStartedLeavesOtherOperationsAlone) {
  t.m_distanceOpActive = 1;  // somebody else's run
  ASSERT_TRUE(Backsight(true));
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_distanceOpActive, 1);
}

// Errors of both operations: the run ends with the completion flag set and its steps cleared.
TEST_F(FaceTest, ErrorsEndEitherOperation) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int error;
    int callsBefore;  // calls that go well before the failing one
  };
  float* params = t.m_pParams;
  const Case cases[] = {
      {"completion flag left true", [this] { done = true; }, 27, 0},
      {"not initialised", [this] { t.m_systemState = 0; }, 5, 0},
      {"laser warming up", [this] { t.m_rtLive.notInPosition = 1; }, 11, 1},
      {"no parameter record", [this] { t.m_pParams = nullptr; }, 6, 1},
  };
  for (bool checking : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(checking ? "checking: " : "backsight: ") + c.name);
      done = false;
      t.m_systemState = 1;
      t.m_rtLive.notInPosition = 0;
      t.m_pParams = params;
      t.m_distanceOpActive = 0;
      c.arrange();
      const auto call = [&] { return checking ? Checking(1) : Backsight(); };
      for (int i = 0; i < c.callsBefore; ++i) {
        ASSERT_TRUE(call());
        EXPECT_FALSE(done);
      }
      EXPECT_FALSE(call());
      EXPECT_EQ(err, c.error);
      EXPECT_TRUE(done);
      EXPECT_EQ(t.m_busy[checking ? kChecking : kBacksight], 0);
      EXPECT_EQ(t.m_distanceOpActive, 0);
    }
  }
  t.m_pParams = params;
  EXPECT_TRUE(Names().empty()) << "nothing commanded";
  EXPECT_FALSE(t.TrackerBacksightOperation(nullptr, false, &err));
  EXPECT_EQ(err, 36);
}

TEST_F(FaceTest, RefusedStartDoesNotDisturbAnotherRun) {
  t.m_distanceOpActive = 1;
  done = true;
  EXPECT_FALSE(Backsight());
  EXPECT_EQ(err, 27);
  EXPECT_EQ(t.m_distanceOpActive, 1);
}

}  // namespace
