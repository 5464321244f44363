// Back-conversion of compensated angles into raw encoder angles, and the stored user frame.

#include <gtest/gtest.h>

#include <cmath>

#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

class RawAnglesTest : public ::testing::Test, public ReadyTracker {
 protected:
  void SetUp() override {
    t.m_pParams[78] = 12.5f;  // zero offsets
    t.m_pParams[79] = -33.0f;
  }
  // A tracker with encoder tables of tens of arc-seconds and a geometric model of sub-millimetre
  // offsets and a few arc-seconds of squareness, beam deviation and eccentricity.
  void Miscalibrate() {
    t.m_encTableEl = new float[6]{-90.0f, 20.0f, 0.0f, -15.0f, 120.0f, 30.0f};
    t.m_encCountEl = 3;
    t.m_encTableAz = new float[6]{-360.0f, 0.0f, 0.0f, 40.0f, 360.0f, -25.0f};
    t.m_encCountAz = 3;
    float* K = t.m_calParams;
    K[2] = 0.04f;   // T-V distance, mm
    K[3] = 2e-5f;   // squareness, rad
    K[4] = 0.05f;   // T-axis offset, mm
    K[5] = -0.03f;  // Z-axis offset, mm
    K[6] = 1.5e-5f;
    K[15] = 1e-5f;
    K[16] = -2e-5f;
    K[17] = 1.5e-5f;
    K[18] = 1e-5f;
    K[19] = 1.0f;
    K[20] = 1.0f;
    K[23] = 3e-5f;
  }
};

TEST_F(RawAnglesTest, WithoutCorrectionsOnlyTheZeroOffsetsAreAdded) {
  double el = 20.0, az = 45.0;
  EXPECT_TRUE(t.GetRawAngles(el, az, 3000.0f));
  // The truncated degree-radian factors leave a few 1e-11 degrees.
  EXPECT_NEAR(el, 32.5, 1e-9);
  EXPECT_NEAR(az, 12.0, 1e-9);
}

// The raw angles, fed through the real-time calculation, give back the compensated angles: one
// fixed-point step per correction is enough because every correction is small.
TEST_F(RawAnglesTest, RealTimeCalculationOfTheRawAnglesGivesTheAnglesBack) {
  Miscalibrate();
  t.m_smoothCount = 1;
  const struct {
    double el, az;
    float distance;
  } cases[] = {{20.0, 45.0, 3000.0f}, {-35.0, -120.0, 800.0f}, {60.0, 170.0, 12000.0f}, {0.0, 0.0, 150.0f}};
  std::uint32_t time = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "el " << c.el << " az " << c.az << " d " << c.distance);
    double el = c.el, az = c.az;
    ASSERT_TRUE(t.GetRawAngles(el, az, c.distance));
    // The corrections are large enough for a missing step to show.
    EXPECT_GT(std::fabs(el - (c.el + 12.5)), 2e-4);
    EXPECT_GT(std::fabs(az - (c.az - 33.0)), 2e-4);

    // The geometric model corrects the distance too; start the IFM where the raw distance lies.
    float d = c.distance;
    double h = c.az * 0.01745329251994, v = c.el * 0.01745329251994;
    t.CalibrationProcedure(&d, &h, &v, t.m_calParams);
    t.m_distanceBase = 2.0f * c.distance - d;
    Cycle(Tracking(++time, static_cast<float>(el), static_cast<float>(az), 0.0f));
    EXPECT_NEAR(t.m_rtLive.elevation, c.el, 2e-5);
    EXPECT_NEAR(t.m_rtLive.azimuth, c.az, 2e-5);
  }
}

TEST_F(RawAnglesTest, WithoutParameterRecordNothingIsConverted) {
  delete[] t.m_pParams;
  t.m_pParams = nullptr;
  double el = 20.0, az = 45.0;
  EXPECT_FALSE(t.GetRawAngles(el, az, 3000.0f));
  EXPECT_EQ(el, 20.0);
  EXPECT_EQ(az, 45.0);
}

TEST_F(RawAnglesTest, UserFrameIsStored) {
  const double rotation[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  t.UpdateRotationMatrix(D_VECTOR3{100.0, -200.0, 300.5}, rotation);
  EXPECT_EQ(t.m_translation[0], 100.0);
  EXPECT_EQ(t.m_translation[1], -200.0);
  EXPECT_EQ(t.m_translation[2], 300.5);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m_rotation[i / 3][i % 3], rotation[i]) << i;

  // Without a rotation only the translation changes.
  t.UpdateRotationMatrix(D_VECTOR3{1.0, 2.0, 3.0}, nullptr);
  EXPECT_EQ(t.m_translation[2], 3.0);
  EXPECT_EQ(t.m_rotation[0][1], -1.0);
}

}  // namespace
