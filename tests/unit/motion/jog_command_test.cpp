// What the jogs command: the servo vector in controller axis order (elevation, azimuth, second
// elevation, second azimuth), absolute moves from the home position, relative moves by offsets.

#include <cmath>

#include "unit/motion/jog_fixture.h"

namespace {

using kavtest::JogTest;

void ExpectVector(const std::vector<double>& got, double el, double az, double el2, double az2, double tol = 0.0) {
  ASSERT_EQ(got.size(), 4u);
  EXPECT_NEAR(got[0], el, tol);
  EXPECT_NEAR(got[1], az, tol);
  EXPECT_NEAR(got[2], el2, tol);
  EXPECT_NEAR(got[3], az2, tol);
}

TEST_F(JogTest, DirectJogCommandsAtOnce) {
  Live(0, 7.0, 3.0);
  TARGET absolute = {true, 30.0f, 5.0f};
  int error = -1;
  ASSERT_TRUE(t.TrackerJoggingMotion(&absolute, &error));
  EXPECT_EQ(error, 0);
  ExpectVector(MovedTo(), kHomeEl + 5.0, kHomeAz + 30.0, 0.0, 0.0);
  TARGET relative = {false, -2.0f, 1.5f};
  ASSERT_TRUE(t.TrackerJoggingMotion(&relative, &error));
  ExpectVector(MovedBy(), 1.5, -2.0, 0.0, 0.0);
  EXPECT_EQ(fake->Log().Count("TckServo"), 2);
  t.m_rtLive.status = 1;
  ASSERT_TRUE(t.TrackerJoggingMotion(&relative, &error));
  EXPECT_EQ(fake->Log().Count("TckServo"), 2) << "already in servo mode";

  t.m_systemState = 0;
  EXPECT_FALSE(t.TrackerJoggingMotion(&absolute, &error));
  EXPECT_EQ(error, 5);
  EXPECT_EQ(Moves(), 3);
}

TEST_F(JogTest, IncrementalJogsCommandInControllerAxisOrder) {
  Live(0, 7.0, 3.0);
  t.m_curEl2 = 1.0f;
  t.m_curAz2 = 2.0f;
  t.m_jogAzOffset = 1.5f;
  const struct {
    const char* name;
    JogCall jog;
    bool absolute;
    double el, az, el2, az2;  // commanded
    double waitEl, waitAz;    // in-position target relative to home
  } cases[] = {
      {"extended absolute", Extended(true, false, 30.0f, 5.0f), true, 15.0, 50.0, 0, 0, 5.0, 30.0},
      {"extended relative", Extended(false, false, -2.0f, 1.5f), false, 1.5, -2.0, 0, 0, 8.5, 1.0},
      {"offset flag, absolute", ExtendedOffset(true, false, 30.0f, 5.0f), true, 15.0, 51.5, 0, 0, 5.0, 31.5},
      {"offset flag, relative", ExtendedOffset(false, false, -2.0f, 1.5f), false, 1.5, -2.0, 0, 0, 8.5, 1.0},
      {"four axes, absolute", Ex(true, false, 30.0f, 5.0f, 12.0f, -4.0f), true, 15.0, 50.0, -4.0, 12.0, 5.0, 30.0},
      {"four axes, relative", Ex(false, false, -2.0f, 1.5f, 3.0f, 0.5f), false, 1.5, -2.0, 0.5, 3.0, 8.5, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->Log().Clear();
    done = false;
    RunTo(c.jog, 4);
    EXPECT_EQ(Moves(), 1);
    ExpectVector(c.absolute ? MovedTo() : MovedBy(), c.el, c.az, c.el2, c.az2, 1e-5);
    EXPECT_NEAR(t.m_jogWaitTarget[0], c.waitEl, 1e-5);
    EXPECT_NEAR(t.m_jogWaitTarget[1], c.waitAz, 1e-5);
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, AzimuthOffsetIsZeroUntilSomebodySetsIt) {
  kavtest::TrackerProbe fresh;
  EXPECT_EQ(fresh.m_jogAzOffset, 0.0f);
  kavtest::TrackerProbe light(0ul);
  EXPECT_EQ(light.m_jogAzOffset, 0.0f);
}

// The polar target and the Cartesian point of the same direction command the same angles while the
// frame is the identity; the point itself comes from the real-time calculation's coordinates.
TEST_F(JogTest, PolarAndCartesianTargetsOfOneDirectionCommandTheSameAngles) {
  t.m_smoothCount = 1;
  t.m_distanceBase = 3000.0f;
  const struct {
    float az, el;
    double expectAz;
  } cases[] = {{30.0f, 10.0f, 30.0}, {-120.0f, -25.0f, -120.0}, {200.0f, 5.0f, -160.0}, {0.0f, 0.0f, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "az " << c.az << " el " << c.el);
    // Where the gimbal would see a reflector in that direction.
    Cycle(Tracking(1, kHomeEl + c.el, kHomeAz + c.az, 0.0f));
    const float x = t.m_rtLive.x, y = t.m_rtLive.y, z = t.m_rtLive.z;

    fake->Log().Clear();
    done = false;
    RunTo(Polar(false, c.az, c.el, 3000.0f, 4.0f, -3.0f), 4);
    const std::vector<double> polarMove = MovedTo();
    ExpectVector(polarMove, kHomeEl + c.el, kHomeAz + c.expectAz, -3.0, 4.0, 1e-4);
    EXPECT_NEAR(t.m_jogConverted[2], 3000.0f, 1e-2);
    t.m_busy[kStepByte] = 0;

    fake->Log().Clear();
    done = false;
    RunTo(Cartesian(false, x, y, z, 4.0f, -3.0f), 4);
    ExpectVector(MovedTo(), polarMove[0], polarMove[1], polarMove[2], polarMove[3], 1e-4);
    t.m_busy[kStepByte] = 0;
  }
}

TEST_F(JogTest, FrameThatCannotBeInvertedFailsThePointJog) {
  for (double& cell : t.m_jogFrame) cell = 0.0;
  const JogCall jog = Cartesian(true, 0.0f, 1000.0f, 0.0f);
  Call(jog);
  EXPECT_FALSE(Call(jog));
  EXPECT_EQ(err, 36);
  EXPECT_TRUE(done);
  EXPECT_EQ(Moves(), 0);
}

TEST_F(JogTest, PointJogUsesTheInverseOfTheFrame) {
  // The frame maps tracker coordinates into its own (v = F p). A quarter turn about z makes the
  // tracker's +y (azimuth 0) the frame's -x; with the identity that point would be azimuth 90.
  const double turn[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) t.m_jogFrame[i] = turn[i];
  RunTo(Cartesian(false, -1000.0f, 0.0f, 0.0f), 4);
  ExpectVector(MovedTo(), kHomeEl + 0.0, kHomeAz + 0.0, 0.0, 0.0, 1e-4);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m_jogFrame[i], turn[i]) << "only the work copy is inverted";
}

// TrackerJogEx commands the raw angle 2E - c(E) so that the encoder-corrected angle lands on the
// target, and then waits for that raw position.
TEST_F(JogTest, JogExCommandsTheEncoderCorrectedTarget) {
  // 36 arc-seconds of error at 100 degrees, interpolated from 0 at 0 degrees: 18" (0.005 deg) at 50.
  t.m_encTableEl = new float[4]{0.0f, 0.0f, 100.0f, 36.0f};
  t.m_encCountEl = 2;
  t.m_encTableAz = new float[4]{0.0f, 0.0f, 100.0f, -72.0f};
  t.m_encCountAz = 2;
  t.m_elTolerance = 0.001;
  t.m_azTolerance = 0.001;
  Live(0, 0.0, 0.0);
  const JogCall jog = JogEx(true, true, 30.0f, 40.0f);  // E = 50, A = 50
  RunTo(jog, 4);
  const std::vector<double> to = MovedTo();
  ExpectVector(to, 50.005, 49.99, 0.0, 0.0, 1e-5);
  EXPECT_NEAR(t.calibrate_encoder(to[0], t.m_encCountEl, t.m_encTableEl), 50.0, 1e-5) << "lands on the target";
  EXPECT_NEAR(t.calibrate_encoder(to[1], t.m_encCountAz, t.m_encTableAz), 50.0, 1e-5);

  // The gimbal stands at the corrected target: the raw angles are where they were commanded.
  const double rawEl = to[0] - kHomeEl;
  const double rawAz = to[1] - kHomeAz;
  EXPECT_NEAR(t.m_jogWaitTarget[0], rawEl, 1e-9);
  EXPECT_NEAR(t.m_jogWaitTarget[1], rawAz, 1e-9);
  RunTo(jog, 5);
  Advance(11);
  Call(jog);
  ASSERT_EQ(Step(), 6);
  std::uint32_t time = 0;
  for (int pass = 1; pass <= 4; ++pass) {
    Live(time += 10, rawEl, rawAz);
    Call(jog);
  }
  EXPECT_EQ(Step(), 7) << "settled on the commanded raw position";
}

}  // namespace
