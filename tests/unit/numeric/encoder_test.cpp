#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numeric/encoder.h"

namespace kav::numeric {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EncoderCase {
  const char* what;
  double angle;
  double expected;
};

// Pairs (angle in degrees, error in arc-seconds).
const std::vector<float> kSmallTable = {-10.0f, 2.0f, 0.0f, -4.0f, 10.0f, 6.0f, 20.0f, 0.0f};

TEST(CalibrateEncoder, CorrectsInsideTheTableAndPassesOutside) {
  const EncoderCase cases[] = {
      {"below the first angle", -10.5, -10.5},
      {"above the last angle", 20.25, 20.25},
      {"at the first angle: its own error, no interpolation", -10.0, -10.0 - 2.0 / 3600},
      {"at an inner table angle", 0.0, 0.0 + 4.0 / 3600},
      {"at the last angle", 20.0, 20.0},
      {"half way, error -4..6 gives 1", 5.0, 5.0 - 1.0 / 3600},
      {"half way, error 2..-4 gives -1", -5.0, -5.0 + 1.0 / 3600},
      {"quarter way, error 6..0 gives 4.5", 12.5, 12.5 - 4.5 / 3600},
  };
  const int n = static_cast<int>(kSmallTable.size() / 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(calibrate_encoder_precise(c.angle, n, kSmallTable.data()), c.expected, 1e-12);
    EXPECT_FLOAT_EQ(calibrate_encoder(c.angle, n, kSmallTable.data()), static_cast<float>(c.expected));
  }
}

TEST(CalibrateEncoder, OnePairTableCorrectsOnlyItsOwnAngle) {
  const float table[] = {30.0f, 5.0f};
  const EncoderCase cases[] = {
      {"the table angle", 30.0, 30.0 - 5.0 / 3600},
      {"just below", 29.999, 29.999},
      {"just above", 30.001, 30.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(calibrate_encoder_precise(c.angle, 1, table), c.expected, 1e-12);
  }
}

TEST(CalibrateEncoder, WithoutTableOrForNaNTheAngleIsUnchanged) {
  EXPECT_EQ(calibrate_encoder_precise(12.5, 0, kSmallTable.data()), 12.5);
  EXPECT_EQ(calibrate_encoder_precise(12.5, 4, nullptr), 12.5);
  EXPECT_TRUE(std::isnan(calibrate_encoder_precise(kNaN, 4, kSmallTable.data())));
}

// A reference that looks the pair up the slow way: the first pair whose angle is >= the angle.
double reference_correction(double angle, const std::vector<float>& table) {
  const int n = static_cast<int>(table.size() / 2);
  if (angle < table[0] || angle > table[2 * (n - 1)]) return angle;
  int i = 0;
  while (table[2 * i] < angle) ++i;
  if (table[2 * i] == angle) return angle - table[2 * i + 1] / 3600.0;
  const double x0 = table[2 * (i - 1)], x1 = table[2 * i];
  const double e0 = table[2 * (i - 1) + 1], e1 = table[2 * i + 1];
  return angle - (e0 + (e1 - e0) * (angle - x0) / (x1 - x0)) / 3600.0;
}

// Uneven spacing and errors of a few arc-seconds; more pairs than an 8-bit index reaches.
std::vector<float> make_table(int pairs, double from, double to) {
  std::vector<float> table;
  const double span = to - from;
  for (int i = 0; i < pairs; ++i) {
    const double u = static_cast<double>(i) / (pairs - 1);
    const double angle = from + span * (u + 0.3 * u * (1 - u) * std::sin(7 * u));
    const double error =
        4.0 * std::sin(angle * 0.0174533) + 1.5 * std::cos(3 * angle * 0.0174533) + 0.5 * std::sin(11 * u + 1);
    table.push_back(static_cast<float>(angle));
    table.push_back(static_cast<float>(error));
  }
  return table;
}

TEST(CalibrateEncoder, SearchesTablesOfManyPairs) {
  for (int pairs : {256, 400, 1000}) {
    SCOPED_TRACE(pairs);
    const std::vector<float> table = make_table(pairs, -270.0, 270.0);
    std::vector<double> angles;
    for (int i = 0; i < pairs; ++i) angles.push_back(table[2 * i]);  // every table angle
    for (int i = 1; i < pairs; ++i) angles.push_back(0.3 * table[2 * (i - 1)] + 0.7 * table[2 * i]);
    for (double angle : angles) {
      ASSERT_NEAR(calibrate_encoder_precise(angle, pairs, table.data()), reference_correction(angle, table), 1e-11)
          << "angle " << angle;
    }
    // The far end of the table, past pair 255, is corrected (an 8-bit search never gets there).
    const double last = table[2 * (pairs - 1)];
    EXPECT_NEAR(calibrate_encoder_precise(last, pairs, table.data()), last - table[2 * pairs - 1] / 3600.0, 1e-11);
  }
}

TEST(InvertEncoder, RoundTripsOverTheWholeRange) {
  // Errors that vanish at the table's ends, so that the correction is continuous there.
  for (int pairs : {100, 361, 1000}) {
    SCOPED_TRACE(pairs);
    std::vector<float> table = make_table(pairs, -275.0, 275.0);
    table[1] = 0.0f;
    table[2 * pairs - 1] = 0.0f;
    for (double corrected = -290.0; corrected <= 290.0; corrected += 0.731) {
      const double raw = invert_encoder(corrected, pairs, table.data());
      ASSERT_NEAR(calibrate_encoder_precise(raw, pairs, table.data()), corrected, 1e-9) << "angle " << corrected;
      ASSERT_NEAR(raw, corrected, 10.0 / 3600) << "angle " << corrected;
    }
    for (int i = 0; i < pairs; ++i) {  // the kinks of the correction
      const double corrected = calibrate_encoder_precise(table[2 * i], pairs, table.data());
      const double raw = invert_encoder(corrected, pairs, table.data());
      ASSERT_NEAR(calibrate_encoder_precise(raw, pairs, table.data()), corrected, 1e-9) << "pair " << i;
    }
  }
}

TEST(InvertEncoder, WithoutTableReturnsTheAngle) {
  EXPECT_EQ(invert_encoder(42.0, 0, nullptr), 42.0);
  EXPECT_TRUE(std::isnan(invert_encoder(kNaN, 4, kSmallTable.data())));
}

TEST(InvertEncoder, AtAStepAtTheTableEndReturnsTheClosestRawAngle) {
  // An end error of 36 arc-seconds: raw 10 reads 9.99 and raw just above 10 reads just above 10, so
  // nothing reads 9.995. Either side of the step is as close as can be.
  const float table[] = {0.0f, 0.0f, 10.0f, 36.0f};
  const double raw = invert_encoder(9.995, 2, table);
  EXPECT_NEAR(raw, 10.0, 0.006);
  EXPECT_LE(std::fabs(calibrate_encoder_precise(raw, 2, table) - 9.995), 0.005 + 1e-9);
}

}  // namespace
}  // namespace kav::numeric
