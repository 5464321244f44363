// Conversion of a point in the tracker frame to azimuth, elevation and distance.

#include <gtest/gtest.h>

#include <cmath>

#include "support/ready_tracker.h"

namespace {

using kavtest::ReadyTracker;

class ConversionTest : public ::testing::Test, public ReadyTracker {
 protected:
  // Converts in place: afterwards x holds the azimuth, y the elevation and z the distance, as the
  // cases below read them. The reference flag goes in true so a case can see that it comes back
  // unchanged.
  RESET_CARTESIAN Convert(float x, float y, float z) {
    RESET_CARTESIAN p = {x, y, z, true};
    t.ConvertCartesianToSphericalCoordinates(&p);
    return p;
  }
};

// The elevation angle is rounded to a 32-bit float before it is used: along the horizon that leaves
// 90 - float(pi/2) * 57.29577951308 = -2.5e-6 degrees.
const double kHorizonElevation = 90.0 - static_cast<double>(static_cast<float>(std::atan2(1.0, 0.0))) * 57.29577951308;

// The points lie 1000 from the origin on each axis: +y gives azimuth 0, -x gives 90 and +x gives
// -90, and at the poles the expected azimuth is -90. The wrapping point lies just past the -x axis
// at y = -1, which gives 90 + atan(0.001) = 90.0573 degrees and a distance of sqrt(1000^2 + 1) =
// 1000.0005.
TEST_F(ConversionTest, CasesAroundTheAxes) {
  const struct {
    float x, y, z;
    double az, el, distance;
    double tolAz, tolEl;
  } cases[] = {
      {0, 1000, 0, 0.0, kHorizonElevation, 1000.0, 1e-11, 1e-9},
      {-1000, 0, 0, 90.0, kHorizonElevation, 1000.0, 1e-5, 1e-9},
      {1000, 0, 0, -90.0, kHorizonElevation, 1000.0, 1e-5, 1e-9},
      {0, -1000, 0, -180.0, kHorizonElevation, 1000.0, 1e-5, 1e-9},  // -pi/2 is not below the wrap threshold
      {-1000, -1, 0, 90.0 + std::atan(0.001) * 57.29577951308, kHorizonElevation, 1000.0005, 1e-5, 1e-9},  // wraps
      {0, 0, 1000, -90.0, 90.0, 1000.0, 1e-5, 1e-5},
      {0, 0, -1000, -90.0, -90.0, 1000.0, 1e-5, 1e-5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ", " << c.z << ")");
    const RESET_CARTESIAN p = Convert(c.x, c.y, c.z);
    EXPECT_NEAR(p.x, c.az, c.tolAz);
    EXPECT_NEAR(p.y, c.el, c.tolEl);
    EXPECT_NEAR(p.z, c.distance, 1e-4);
    EXPECT_TRUE(p.reference) << "the flag is left alone";
  }
  // The horizon cases check to 1e-9, so they would not show whether the rounding is kept if the
  // constant were zero.
  EXPECT_LT(kHorizonElevation, -2e-6) << "the rounding is visible, not lost";
}

// Each direction goes through the real-time calculation, and the Cartesian x, y and z it produces
// must convert back to the azimuth, elevation and distance it stored. Azimuths of 179 and -179
// test both sides of the wrap.
TEST_F(ConversionTest, InvertsTheCoordinatesOfTheRealTimeCalculation) {
  t.m_smoothCount = 1;
  t.m_distanceBase = 4321.0f;
  const struct { float el, az; } directions[] = {{0, 0}, {35, 20}, {-20, 150}, {60, -100}, {10, 179}, {-45, -179}};
  std::uint32_t time = 0;
  for (const auto& d : directions) {
    SCOPED_TRACE(testing::Message() << "el " << d.el << " az " << d.az);
    Cycle(Tracking(++time, d.el, d.az, 0.0f));
    const RESET_CARTESIAN p = Convert(t.m_rtLive.x, t.m_rtLive.y, t.m_rtLive.z);
    EXPECT_NEAR(p.x, t.m_rtLive.azimuth, 1e-4);
    EXPECT_NEAR(p.y, t.m_rtLive.elevation, 1e-4);
    // Near a distance of 4321 one float step is 2^-11, about 4.9e-4, so 2e-3 allows for a few
    // steps of rounding in x, y and z.
    EXPECT_NEAR(p.z, t.m_rtLive.distance, 2e-3);
  }
}

}  // namespace
