// Latched data: the controller's latched sample converted into a compensated position and its text
// line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "links_probe.h"
#include "platform/clock.h"
#include "support/fake_controller.h"

namespace {

using kavtest::FakeController;
using linkstest::LinksProbe;

constexpr double kDegToRad = 0.01745329251994;

class LatchedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::Clock::Instance().SetManual(1000);
    fake = FakeController::last;
    t.m_pParams = new float[125]();
    t.m_pParams[78] = 10.0f;  // elevation zero
    t.m_pParams[79] = 20.0f;  // azimuth zero
    t.m_pParams[108] = 1.0f;  // beam positions in mm
    t.m_pParams[110] = 1.0f;
    t.m_distanceBase = 500.0f;
  }
  void TearDown() override { plat::Clock::Instance().SetReal(); }

  // A latched sample at raw angles (degrees), IFM displacement and beam offsets.
  void Latch(std::uint32_t time, float el, float az, float ifm, float beamX, float beamY, std::uint8_t status) {
    LATCHED_RAW raw{};
    raw.valid = 1;
    raw.timeStamp = time;
    raw.w[0] = 7.0f;  // w2, unused
    raw.w[1] = beamX;
    raw.w[2] = 8.0f;  // w4, unused
    raw.w[3] = beamY;
    raw.w[4] = el;
    raw.w[5] = az;
    raw.w[6] = ifm;
    raw.status = status;
    fake->latched = raw;
  }

  kavtest::ScopedFakeFactory factory;
  LinksProbe t;
  FakeController* fake = nullptr;
};

TEST_F(LatchedTest, ConvertsTheSampleIntoAPositionAndKeepsItsRawValues) {
  Latch(4242, 40.0f, 65.0f, 1000.0f, 0.0f, 0.0f, 1);
  LATCHED_DATA d{};
  ASSERT_TRUE(t.TrackerGetLatchedData(&d));
  EXPECT_EQ(d.timeStamp, 4242u);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.beamOffsetRaw, 0.0);
  EXPECT_EQ(d.elevationRaw, 40.0);
  EXPECT_EQ(d.azimuthRaw, 65.0);
  // No geometric error and no encoder table: a plain spherical point at elevation 30, azimuth 45
  // (counted from the y axis towards -x), 1500 mm away.
  const double v = 30.0 * kDegToRad;
  const double h = 45.0 * kDegToRad;
  EXPECT_NEAR(d.x, -1500.0 * std::cos(v) * std::sin(h), 1e-6);
  EXPECT_NEAR(d.y, 1500.0 * std::cos(v) * std::cos(h), 1e-6);
  EXPECT_NEAR(d.z, 1500.0 * std::sin(v), 1e-6);
  EXPECT_FLOAT_EQ(d.distance, 1500.0f);
}

TEST_F(LatchedTest, BeamOffsetsTurnTheBeamWithinTwoMillimetresOnly) {
  struct Case {
    float beamX, beamY;
    bool corrected;
  };
  for (const Case& c : {Case{0.4f, -0.6f, true}, Case{2.0f, 2.0f, true}, Case{-2.0f, 0.5f, true},
                        Case{2.01f, 0.0f, false}, Case{0.0f, -2.5f, false}}) {
    Latch(1, 10.0f, 20.0f, 500.0f, c.beamX, c.beamY, 1);  // v = h = 0, d = 1000
    LATCHED_DATA d{};
    ASSERT_TRUE(t.TrackerGetLatchedData(&d));
    double dh = 0.0, dv = 0.0, dist = 1000.0;
    if (c.corrected) {
      // The azimuth turn uses the distance before the correction, the elevation turn the one after.
      dh = std::atan(c.beamX / 2000.0);
      dist = std::sqrt(1000.0 * 1000.0 + (double(c.beamX) * c.beamX + double(c.beamY) * c.beamY) * 0.25);
      dv = std::asin(c.beamY / (2.0 * dist));
    }
    const double theta = dh + 1.570796326795;
    EXPECT_NEAR(d.distance, dist, 1e-4) << c.beamX << " " << c.beamY;
    EXPECT_NEAR(d.x, dist * std::cos(dv) * std::cos(theta), 1e-9) << c.beamX << " " << c.beamY;
    EXPECT_NEAR(d.y, dist * std::cos(dv) * std::sin(theta), 1e-9) << c.beamX << " " << c.beamY;
    EXPECT_NEAR(d.z, dist * std::sin(dv), 1e-9) << c.beamX << " " << c.beamY;
  }
}

TEST_F(LatchedTest, AppliesTheEncoderTablesAndTheGeometricModel) {
  // Encoder tables of (angle, error in arc-seconds) pairs and a model with offsets and squareness.
  t.m_encTableEl = new float[4]{0.0f, 0.0f, 90.0f, 36.0f};
  t.m_encTableAz = new float[4]{0.0f, 0.0f, 180.0f, -72.0f};
  t.m_encCountEl = t.m_encCapacityEl = 2;
  t.m_encCountAz = t.m_encCapacityAz = 2;
  t.m_calParams[2] = 0.3f;
  t.m_calParams[3] = 2e-5f;
  t.m_calParams[4] = 0.05f;
  t.m_calParams[5] = -0.02f;
  Latch(1, 55.0f, 110.0f, 2500.0f, 0.0f, 0.0f, 1);
  LATCHED_DATA d{};
  ASSERT_TRUE(t.TrackerGetLatchedData(&d));
  float distance = 3000.0f;
  double v = (t.calibrate_encoder(55.0, 2, t.m_encTableEl) - 10.0) * kDegToRad;
  double h = (t.calibrate_encoder(110.0, 2, t.m_encTableAz) - 20.0) * kDegToRad;
  t.CalibrationProcedure(&distance, &h, &v, t.m_calParams);
  EXPECT_NE(v, 45.0 * kDegToRad) << "the corrections are not empty";
  EXPECT_NEAR(d.z, distance * std::sin(v), 1e-6);
  EXPECT_NEAR(std::atan2(-d.x, d.y), h, 1e-9);
}

TEST_F(LatchedTest, ADistanceOutsideTheRangeGivesAZeroPositionNotNaN) {
  for (float ifm : {-500.5f, 49500.5f, std::nanf("")}) {
    Latch(1, 30.0f, 40.0f, ifm, 0.1f, 0.1f, 0);
    LATCHED_DATA d{};
    ASSERT_TRUE(t.TrackerGetLatchedData(&d));
    EXPECT_EQ(d.distance, 0.0f) << ifm;
    EXPECT_EQ(d.x, 0.0) << ifm;
    EXPECT_EQ(d.y, 0.0) << ifm;
    EXPECT_EQ(d.z, 0.0) << ifm;
  }
}

TEST_F(LatchedTest, WritesOneLinePrefixedByItsLineBreak) {
  // Elevation 0 and azimuth -90: the point lies on the x axis.
  Latch(123456, 10.0f, -70.0f, 1000.0f, 0.0f, 0.0f, 1);
  LATCHED_DATA d{};
  ASSERT_TRUE(t.TrackerGetLatchedData(&d));
  EXPECT_STREQ(t.m_sendBuf, "\r\n123456\t 1500.0000\t    0.0000\t    0.0000\t0x00000000\t");
  EXPECT_EQ(t.m_pSendPos, t.m_sendBuf);

  // Status bit 0 clear reads 0x00000001; time stamps beyond 31 bits stay positive.
  Latch(0x80000000u, 10.0f, -70.0f, 1000.0f, 0.0f, 0.0f, 0xFE);
  ASSERT_TRUE(t.TrackerGetLatchedData(&d));
  EXPECT_STREQ(t.m_sendBuf, "\r\n2147483648\t 1500.0000\t    0.0000\t    0.0000\t0x00000001\t");
}

TEST_F(LatchedTest, NothingLatchedOrAFailedFetchLeavesRecordAndLineAsTheyWere) {
  Latch(77, 10.0f, 20.0f, 500.0f, 0.0f, 0.0f, 1);
  LATCHED_DATA d{};
  ASSERT_TRUE(t.TrackerGetLatchedData(&d));
  const std::string line = t.m_sendBuf;
  const LATCHED_DATA before = d;

  fake->latched.valid = 0;
  fake->latched.timeStamp = 78;
  EXPECT_FALSE(t.TrackerGetLatchedData(&d)) << "nothing latched";
  fake->latched.valid = 1;
  fake->Log().SetResult("getLatchedData", 0);
  EXPECT_FALSE(t.TrackerGetLatchedData(&d)) << "the controller fails";
  EXPECT_EQ(std::memcmp(&before, &d, sizeof d), 0);
  EXPECT_EQ(t.m_sendBuf, line);
  EXPECT_FALSE(t.TrackerGetLatchedData(nullptr));
}

}  // namespace
