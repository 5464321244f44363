/*
 * Checks the tracker's geometric compensation. CalibrationProcedure corrects a distance, an
 * azimuth h and an elevation v in place from a 24-entry float parameter array.
 * InvertCalibrationProcedure maps compensated values back to raw ones. with() zeroes every entry
 * it is not given, so each case switches on only the terms it names. The forward tests compare
 * single terms and a full model with their closed forms. The inverse tests run
 * InvertCalibrationProcedure and then CalibrationProcedure over a grid of tracker positions,
 * require the starting sample back within fixed tolerances, and check that non-finite input is
 * refused and left as it was.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "numeric/geometry.h"

namespace kav::numeric {
namespace {

using Params = std::array<float, 24>;

// Degrees to radians. kArcsec is then one arc-second in radians, so 2.5 * kArcsec is about 1.2e-5
// rad.
constexpr double kDeg = 0.01745329251994;
constexpr double kArcsec = kDeg / 3600;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = kPi / 2;
// Round-trip tolerances: 1e-9 degree is about 1.7e-11 rad, and the distance tolerance is a
// picometre-scale 1e-9 mm.
constexpr double kAngleTolerance = 1e-9 * kDeg;  // 1e-9 degree
constexpr double kDistanceTolerance = 1e-9;      // mm

// Starts from an all-zero array, so any index not listed stays 0. A repeated index keeps the last
// value given.
Params with(std::initializer_list<std::pair<int, float>> entries) {
  Params k{};
  for (const auto& [index, value] : entries) k[index] = value;
  return k;
}

// A tracker in good adjustment: offsets of some tens of micrometres, a few arc-seconds.
const Params kTypical = with({{2, 0.035f},
                              {3, static_cast<float>(2.5 * kArcsec)},
                              {4, 0.012f},
                              {5, -0.021f},
                              {6, static_cast<float>(4 * kArcsec)},
                              {15, 0.0006f},
                              {16, -0.0004f},
                              {17, 0.0005f},
                              {18, 0.0007f},
                              {19, 40.0f},
                              {20, 35.0f},
                              {23, static_cast<float>(-1.6 * kArcsec)}});

// A tracker far out of adjustment: tenths of a millimetre, tens of arc-seconds.
const Params kLarge = with({{2, 0.4f},
                            {3, static_cast<float>(20 * kArcsec)},
                            {4, 0.3f},
                            {5, 0.25f},
                            {6, static_cast<float>(40 * kArcsec)},
                            {15, 0.004f},
                            {16, 0.003f},
                            {17, -0.003f},
                            {18, 0.004f},
                            {19, 40.0f},
                            {20, 35.0f},
                            {23, static_cast<float>(20 * kArcsec)}});

// No eccentricity model in the file: both scales are zero.
const Params kNoEccentricity = with({{2, 0.05f}, {3, 1e-5f}, {4, 0.02f}, {5, 0.03f}, {6, 2e-5f}, {23, -1e-5f}});

// A model term over its scale, in double as the model takes it.
double ratio(float term, float scale) { return static_cast<double>(term) / scale; }

// Distance in mm, azimuth and elevation in radians, all double, so forward() exercises the
// all-double overload.
struct Sample {
  double d, h, v;
};

// Takes the sample by value and returns the corrected copy, so one input can feed many cases.
Sample forward(Sample s, const Params& k) {
  CalibrationProcedure(&s.d, &s.h, &s.v, k.data());
  return s;
}

// Each case sets one term, or one eccentricity term with its scale, and checks it at d = 2000, h =
// 0.7, v = 0.5. Expected values use the same float constants as the parameters, so only rounding
// separates them and the tolerances can be tight.
TEST(CalibrationProcedure, EachTermActsOnItsOwnQuantity) {
  const double d = 2000.0, h = 0.7, v = 0.5;
  struct Case {
    const char* what;
    Params k;
    Sample expected;
  };
  // Eccentricity terms enter as term over scale: ratio(0.002f, 40.0f) is about 5e-5 rad and
  // ratio(0.002f, 35.0f) about 5.7e-5 rad. In the last case the scales at 19 and 20 are zero, so
  // terms of 1.0 must change nothing.
  const Case cases[] = {
      {"nothing to correct, zero scales included", Params{}, {d, h, v}},
      {"Z-axis beam deviation lowers v", with({{23, 1e-5f}}), {d, h, v - 1e-5f}},
      {"Z-axis offset over the distance", with({{5, 0.04f}}), {d, h, v + 0.04f / d}},
      {"T-V distance: v by K2 sin v / d, d by K2 cos v",
       with({{2, 0.1f}}),
       {d + 0.1f * std::cos(v), h, v - 0.1f * std::sin(v) / d}},
      {"T-axis offset over d cos v", with({{4, 0.02f}}), {d, h - 0.02f / (d * std::cos(v)), v}},
      {"T-axis beam deviation over cos v", with({{6, 3e-5f}}), {d, h - 3e-5f / std::cos(v), v}},
      {"squareness by tan v", with({{3, 2e-5f}}), {d, h + 2e-5f * std::tan(v), v}},
      {"azimuth eccentricity, sine term",
       with({{16, 0.002f}, {19, 40.0f}}),
       {d, h - std::sin(2 * h) * ratio(0.002f, 40.0f), v}},
      {"azimuth eccentricity, cosine term",
       with({{15, 0.002f}, {19, 40.0f}}),
       {d, h + (1 - std::cos(2 * h)) * ratio(0.002f, 40.0f), v}},
      {"elevation eccentricity, cosine term",
       with({{17, 0.002f}, {20, 35.0f}}),
       {d, h, v - (1 - std::cos(2 * v)) * ratio(0.002f, 35.0f)}},
      {"elevation eccentricity, sine term",
       with({{18, 0.002f}, {20, 35.0f}}),
       {d, h, v - std::sin(2 * v) * ratio(0.002f, 35.0f)}},
      {"eccentricity terms without their scale are absent",
       with({{15, 1.0f}, {16, 1.0f}, {17, 1.0f}, {18, 1.0f}}),
       {d, h, v}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Sample out = forward({d, h, v}, c.k);
    // 1e-12 on a 2000 mm distance is a relative error near 5e-16. The angles are of order 1, so
    // 1e-15 is of the same order.
    EXPECT_NEAR(out.d, c.expected.d, 1e-12);
    EXPECT_NEAR(out.h, c.expected.h, 1e-15);
    EXPECT_NEAR(out.v, c.expected.v, 1e-15);
  }
}

TEST(CalibrationProcedure, DistanceTermIsSymmetricAboutTheZenith) {
  // Through the zenith the beam leaves on the other side of the standing axis: the distance grows
  // by K2 |cos v| on both sides, and by K2 cos v = 0 exactly at pi/2.
  const Params k = with({{2, 0.1f}});
  struct Case {
    double v;
    double added;
  };
  // v = pi - 1 has cos v = -cos 1, yet the expected gain is +0.1 cos 1. Past the zenith, v = pi/2
  // + 0.3 has |cos v| = sin 0.3.
  const Case cases[] = {{-1.0, 0.1f * std::cos(1.0)},
                        {1.0, 0.1f * std::cos(1.0)},
                        {kPi - 1.0, 0.1f * std::cos(1.0)},
                        {kHalfPi, 0.0},
                        {kHalfPi + 0.3, 0.1f * std::sin(0.3)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    const Sample out = forward({1000.0, 0.2, c.v}, k);
    EXPECT_NEAR(out.d, 1000.0 + c.added, 1e-12);
    // The azimuth terms use cos v, which is at or near zero in this sweep. h must come out finite
    // even though only entry 2 is set.
    EXPECT_TRUE(std::isfinite(out.h));
  }
}

TEST(CalibrationProcedure, EveryTermUsesTheEntryValues) {
  // The azimuth term uses the elevation and distance on entry, not the corrected ones.
  const Sample in{150.0, -1.2, 1.1};
  const Sample out = forward(in, kLarge);
  const double cos_v = std::cos(in.v);
  // Sum of all five azimuth terms from the large set, each formed with in.h, in.v and in.d. With
  // corrections of tens of arc-seconds, using the corrected v or d would move h far more than
  // 1e-14.
  const double expected_h = in.h - (std::sin(2 * in.h) * ratio(kLarge[16], kLarge[19]) -
                                    (1 - std::cos(2 * in.h)) * ratio(kLarge[15], kLarge[19]) +
                                    kLarge[4] / (in.d * cos_v) + kLarge[6] / cos_v - kLarge[3] * std::tan(in.v));
  EXPECT_NEAR(out.h, expected_h, 1e-14);
  EXPECT_NEAR(out.d, in.d + kLarge[2] * cos_v, 1e-12);
}

// The float-distance overload fed the same float distance must match the double path. The distance
// must agree once rounded to float, and the angles must agree exactly.
TEST(CalibrationProcedure, FloatDistanceAgreesWithDouble) {
  for (const double d : {100.0, 4321.5, 99999.0}) {
    float fd = static_cast<float>(d);
    double fh = 1.0, fv = 0.3;
    CalibrationProcedure(&fd, &fh, &fv, kLarge.data());
    // The double path starts from the float-rounded distance, so both calls see the same input.
    const Sample out = forward({static_cast<float>(d), 1.0, 0.3}, kLarge);
    EXPECT_EQ(fd, static_cast<float>(out.d));
    EXPECT_EQ(fh, out.h);
    EXPECT_EQ(fv, out.v);
  }
}

// The grid the tracker covers: azimuth +-270 degrees, elevation -60 to 250 degrees through the
// zenith, 100 mm to 100 m.
std::vector<Sample> tracker_grid() {
  std::vector<Sample> grid;
  // Five distances from 100 mm to 100 m. Azimuth runs over 25 values in 22.5-degree steps, which
  // add exactly in double. Elevation runs over 63 values in 5-degree steps.
  for (const double d : {100.0, 187.3, 1000.0, 12345.6, 100000.0}) {
    for (double h = -270.0; h <= 270.0; h += 22.5) {
      // The main sweep shifts azimuth by 0.137 degree, so it avoids the exact multiples used for
      // the zenith rows below.
      for (double v = -60.0; v <= 250.0; v += 5.0) grid.push_back({d, (h + 0.137) * kDeg, v * kDeg});
      // Four extra elevations at the zenith per azimuth. kDeg has 14 digits, so 90 * kDeg and
      // kHalfPi need not be equal, and both are tried. With ±0.001 degree around them this gives
      // 67 samples per azimuth and 8375 in all.
      grid.push_back({d, h * kDeg, 90.0 * kDeg});
      grid.push_back({d, h * kDeg, kHalfPi});
      grid.push_back({d, h * kDeg, 89.999 * kDeg});
      grid.push_back({d, h * kDeg, 90.001 * kDeg});
    }
  }
  return grid;
}

TEST(InvertCalibrationProcedure, RoundTripsOverTheTrackerRange) {
  struct Case {
    const char* what;
    const Params* k;
  };
  const Case cases[] = {{"typical", &kTypical}, {"large", &kLarge}, {"no eccentricity", &kNoEccentricity}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Sample& compensated : tracker_grid()) {
      Sample raw = compensated;
      // ASSERT stops at the first bad sample, so a broken inverse reports one position instead of
      // thousands.
      ASSERT_TRUE(InvertCalibrationProcedure(&raw.d, &raw.h, &raw.v, c.k->data()));
      const Sample back = forward(raw, *c.k);
      ASSERT_NEAR(back.v, compensated.v, kAngleTolerance)
          << compensated.d << " " << compensated.h << " " << compensated.v;
      ASSERT_NEAR(back.h, compensated.h, kAngleTolerance)
          << compensated.d << " " << compensated.h << " " << compensated.v;
      ASSERT_NEAR(back.d, compensated.d, kDistanceTolerance)
          << compensated.d << " " << compensated.h << " " << compensated.v;
      // The raw elevation and distance stay close to the compensated ones.
      ASSERT_NEAR(raw.v, compensated.v, 0.01);
      // The large set's biggest distance term, 0.4 cos v, stays under 0.5 mm, so raw and
      // compensated distances may differ by at most that.
      ASSERT_NEAR(raw.d, compensated.d, 0.5);
    }
  }
}

TEST(InvertCalibrationProcedure, RefusesNonFiniteInputAndLeavesIt) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN compares unequal to itself, so two NaNs count as the same value here.
  const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  // Each case makes exactly one coordinate non-finite.
  const Sample cases[] = {{nan, 0.1, 0.2}, {1000.0, inf, 0.2}, {1000.0, 0.1, nan}};
  for (const Sample& c : cases) {
    Sample s = c;
    EXPECT_FALSE(InvertCalibrationProcedure(&s.d, &s.h, &s.v, kTypical.data()));
    EXPECT_TRUE(same(s.d, c.d) && same(s.h, c.h) && same(s.v, c.v));
  }
}

}  // namespace
}  // namespace kav::numeric
