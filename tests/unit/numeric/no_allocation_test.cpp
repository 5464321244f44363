// The per-sample corrections run in the real-time cycle, where every heap allocation is a defect.
#include <gtest/gtest.h>

#include <vector>

#include "support/allocation_counter.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "numeric/spline.h"

namespace kav::numeric {
namespace {

TEST(RealTimeCorrections, DoNotAllocate) {
  // A skip, not a pass, when allocations cannot be counted.
  if (!kav::test::heap_allocations_counted()) GTEST_SKIP() << "operator new belongs to the sanitizer runtime";
  // Without this, equal counts before and after would prove nothing.
  ASSERT_TRUE(kav::test::counter_sees_allocations());
  std::vector<float> table;
  for (int i = 0; i < 1000; ++i) {
    table.push_back(-270.0f + 0.54f * i);
    table.push_back(static_cast<float>(i % 7) - 3.0f);
  }
  const std::vector<float> x = {-1.0f, 0.0f, 0.5f, 2.0f};
  const std::vector<float> y = {-2.0f, 0.1f, 1.0f, 3.5f};
  std::vector<double> coef(16);
  // Building the coefficients may allocate, so it runs before the count is taken.
  CubicSplines(x.data(), y.data(), 3, coef.data());
  std::vector<float> knots = x;
  // Level-table layout: the knots, then lowest valid output, highest valid output and divisor.
  knots.insert(knots.end(), {-3.0f, 4.0f, 2.0f});
  float k[24] = {};
  k[2] = 0.05f;
  k[19] = 40.0f;
  k[20] = 35.0f;

  const long before = kav::test::heap_allocations();
  volatile double sink = 0.0;  // keeps the results alive
  for (int i = 0; i < 100; ++i) {
    // Azimuth runs from -280 to about 274.4, past both ends of the table's -270 to 269.46.
    sink = sink + calibrate_encoder(-280.0 + 5.6 * i, 1000, table.data());
    bool out = false;
    // Inputs run from -1.5 to 2.46, so they hit below, inside and above the knots -1 to 2.
    sink = sink + CalcSpline(true, knots.data(), coef.data(), 3, -1.5f + 0.04f * i, &out);
    float d = 1000.0f + i;
    double h = 0.01 * i, v = 0.02 * i;
    CalibrationProcedure(&d, &h, &v, k);
    sink = sink + d + h + v;
  }
  EXPECT_EQ(kav::test::heap_allocations(), before);
}

}  // namespace
}  // namespace kav::numeric
