// The two-face check against the scripted controller: the averages of both faces, their
// differences, the four angles, the way back to the front face, and averages that a lost target
// starts again.

#include <cmath>

#include "unit/facing/face_fixture.h"

namespace {

using kavtest::FaceTest;

class CheckingTest : public FaceTest {
 protected:
  // Calls until the check's own step byte reads `step`, playing the gimbal through the face
  // change: in servo mode once commanded, on the goal, the beam seen, then tracking at the
  // compensated angles (v, h) and holding. Averages see a new call every 100 ms.
  void Drive(unsigned char seconds, int step, double v, double h) {
    for (int i = 0; i < 400 && t.m_busy[kChecking] != step; ++i) {
      ASSERT_TRUE(Checking(seconds)) << "error " << err;
      if (t.m_busy[kChecking] < 3) continue;
      switch (t.m_faceStep) {
        case 1:
        case 7:
          Advance(100);
          break;
        case 3:
          Servo();
          break;
        case 4:
          StandOnGoal();
          break;
        case 5:
          Advance(501);
          break;
        case 6:
          TrackAt(t.m_faceGoal[0] - kElZero, t.m_faceGoal[1] - kAzZero, v, h);
          Advance(501);
          break;
        default:
          break;
      }
    }
    ASSERT_EQ(t.m_busy[kChecking], step);
  }
  // From the start to the face change with the target at (v, h) in the front face.
  void Start(unsigned char seconds, double v, double h) {
    TrackAt(10.0, 30.0, v, h);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Checking(seconds)) << "error " << err;
    ASSERT_EQ(t.m_busy[kChecking], 3);
  }
};

TEST_F(CheckingTest, AveragesBothFacesReportsTheirDifferencesAndReturns) {
  Start(2, 10.002, 29.997);
  // The back face of the compensated direction (no geometric model here: only the zeros added).
  EXPECT_NEAR(t.m_faceGoal[0], 170.498, 2e-5);
  EXPECT_NEAR(t.m_faceGoal[1], -149.003, 2e-5);

  // Two seconds of front face: the call that starts it and one sample every 100 ms, 20 in all.
  ASSERT_TRUE(Checking(2));
  ASSERT_EQ(t.m_faceStep, 1);
  for (int k = 1; k < 20; ++k) {
    Advance(100);
    TrackAt(10.0, 30.0, 10.002 + k * 1e-4, 29.997 - k * 1e-4);
    ASSERT_TRUE(Checking(2));
    ASSERT_EQ(t.m_faceStep, 1);
  }
  Advance(100);
  TrackAt(10.0, 30.0, 50.0, 50.0);  // not a sample any more: the average is over
  ASSERT_TRUE(Checking(2));
  ASSERT_EQ(t.m_faceStep, 2);
  EXPECT_EQ(Count("TckServo"), 0) << "the face change starts after the average";

  // Back face at vertical 169.996, horizontal -150.004.
  Drive(2, 4, 169.996, -150.004);
  ASSERT_EQ(Count("TckServoMoveTo"), 1);
  // Front averages 10.002 + 0.00095 and 29.997 - 0.00095.
  EXPECT_NEAR(diff[0], (29.997 - 0.00095) - (-150.004 + 180.0), 1e-6);
  EXPECT_NEAR(diff[1], (10.002 + 0.00095) - (180.0 - 169.996), 1e-6);

  // The way back goes to the encoder position the front face was measured at.
  Drive(2, 0, 10.0, 30.0);
  EXPECT_TRUE(done);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(t.m_faceStep, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_EQ(Count("TckServoMoveTo"), 2);
  EXPECT_EQ(Last("TckServoMoveTo"), (std::vector<double>{10.5, 31.0, 0.0, 0.0}));
  EXPECT_FLOAT_EQ(angles[0], 29.997f);
  EXPECT_FLOAT_EQ(angles[1], 10.002f);
  EXPECT_FLOAT_EQ(angles[2], -150.004f);
  EXPECT_FLOAT_EQ(angles[3], 169.996f);
}

TEST_F(CheckingTest, WithoutSecondsItChangesFaceTwiceAndLeavesTheDifferencesAlone) {
  struct Case {
    const char* name;
    double maxEl;
    float backElevationSign;
  };
  for (const Case& c : {Case{"through the zenith", 250.0, 1.0f}, Case{"the other way round", 190.0, -1.0f}}) {
    SCOPED_TRACE(c.name);
    fake->Log().Clear();
    done = false;
    diff[0] = diff[1] = 123.0f;
    t.m_softLimits[2] = c.maxEl;
    Start(0, 10.0, 30.0);
    ASSERT_TRUE(Checking(0));
    EXPECT_EQ(t.m_faceStep, 2) << "no front-face average";
    Drive(0, 4, 170.0, -150.0);
    Drive(0, 0, 10.0, 30.0);
    EXPECT_TRUE(done);
    EXPECT_EQ(Count("TckServoMoveTo"), 2);
    EXPECT_EQ(diff[0], 123.0f);
    EXPECT_EQ(diff[1], 123.0f);
    EXPECT_FLOAT_EQ(angles[2], -150.0f);
    EXPECT_FLOAT_EQ(angles[3], 170.0f * c.backElevationSign);
  }
}

TEST_F(CheckingTest, LostTargetStartsAnAverageAgainForItsFullDuration) {
  Start(1, 10.0, 30.0);
  ASSERT_TRUE(Checking(1));  // the front average starts with (10, 30)
  for (int k = 1; k <= 5; ++k) {
    Advance(100);
    ASSERT_TRUE(Checking(1));
  }
  Advance(100);
  Lose();
  ASSERT_TRUE(Checking(1));
  Advance(100);
  TrackAt(10.0, 30.0, 11.0, 31.0);  // the target again, seen elsewhere
  ASSERT_TRUE(Checking(1));
  for (int k = 1; k < 10; ++k) {
    Advance(100);
    ASSERT_TRUE(Checking(1));
    ASSERT_EQ(t.m_faceStep, 1) << "a full second from the return of the target, at " << k;
  }
  Advance(100);
  ASSERT_TRUE(Checking(1));
  ASSERT_EQ(t.m_faceStep, 2);

  // In the back face the target is lost after half a second; what was summed before is dropped.
  while (t.m_faceStep != 7) {
    ASSERT_TRUE(Checking(1));
    if (t.m_faceStep == 4) StandOnGoal();
    if (t.m_faceStep == 5 || t.m_faceStep == 6) {
      TrackAt(t.m_faceGoal[0] - kElZero, t.m_faceGoal[1] - kAzZero, 160.0, -140.0);
      Advance(501);
    }
  }
  for (int k = 1; k <= 5; ++k) {
    Advance(100);
    ASSERT_TRUE(Checking(1));
  }
  Lose();
  Advance(100);
  ASSERT_TRUE(Checking(1));
  TrackAt(t.m_faceGoal[0] - kElZero, t.m_faceGoal[1] - kAzZero, 169.0, -149.0);
  Advance(100);
  ASSERT_TRUE(Checking(1));
  for (int k = 1; k < 10; ++k) {
    Advance(100);
    ASSERT_TRUE(Checking(1));
    ASSERT_EQ(t.m_busy[kChecking], 3) << "a full second from the return of the target, at " << k;
  }
  Advance(100);
  ASSERT_TRUE(Checking(1));
  ASSERT_EQ(t.m_busy[kChecking], 4);
  // Only what was seen after each loss counts: front (11, 31), back (169, -149).
  EXPECT_NEAR(diff[0], 0.0f, 1e-6);
  EXPECT_NEAR(diff[1], 0.0f, 1e-6);
}

TEST_F(CheckingTest, BackFaceTargetInvertsTheGeometricModel) {
  // A beam deviation and an elevation offset of a few arc-seconds.
  t.m_calParams[6] = 5e-5f;
  t.m_calParams[23] = -1.5e-5f;
  Start(0, 10.0, 30.0);
  double el = 170.0;
  double az = -150.0;
  ASSERT_TRUE(t.GetRawAngles(el, az, 5000.0f));
  EXPECT_NEAR(t.m_faceGoal[0], el, 2e-5);
  EXPECT_NEAR(t.m_faceGoal[1], az, 2e-5);
  EXPECT_GT(std::fabs(t.m_faceGoal[1] - (-149.0f)), 1e-3) << "the model moved the target";
}

TEST_F(CheckingTest, AbortOnTheWayBackEndsTheRun) {
  Start(0, 10.0, 30.0);
  Drive(0, 5, 170.0, -150.0);
  ASSERT_TRUE(Checking(0, true));
  EXPECT_TRUE(done);
  EXPECT_EQ(t.m_busy[kChecking], 0);
  EXPECT_EQ(t.m_faceStep, 0);
  EXPECT_EQ(t.m_distanceOpActive, 0);
  EXPECT_FLOAT_EQ(angles[0], -1.0f) << "no angles from an aborted check";
}

}  // namespace
