// The per-sample numerical corrections and the inverses the simulator runs for every sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "numeric/spline.h"

namespace {

using namespace kav::numeric;

// Degrees-to-radians factor (pi/180), used to turn the table and sample angles into radians before
// the sine and cosine calls.
constexpr double kDeg = 0.01745329251994;

// Builds interleaved pairs of angle and correction, 2 * pairs floats in all; angles run evenly
// from -275 to 275 degrees, so 100 pairs are about 5.56 degrees apart. The step divides by pairs -
// 1, so at least two pairs are needed.
std::vector<float> encoder_table(int pairs) {
  std::vector<float> table;
  for (int i = 0; i < pairs; ++i) {
    const double angle = -275.0 + 550.0 * i / (pairs - 1);
    table.push_back(static_cast<float>(angle));
    table.push_back(static_cast<float>(4.0 * std::sin(angle * kDeg) + 1.5 * std::cos(3 * angle * kDeg)));
  }
  return table;
}

// Angles spread over the table so that the search does not always take the same path.
std::vector<double> angles() {
  std::vector<double> a;
  // Because 97 is odd, (i * 97) % 256 visits each of 0 to 255 once, in scattered order; the angles
  // cover -270 up to just under 270 degrees, shifted by 0.013.
  for (int i = 0; i < 256; ++i) a.push_back(-270.0 + 540.0 * ((i * 97) % 256) / 256.0 + 0.013);
  return a;
}

void BM_CalibrateEncoder(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  const std::vector<float> table = encoder_table(pairs);
  const std::vector<double> a = angles();
  size_t i = 0;
  for (auto _ : state) {
    // Masking with 255 cycles through the 256 angles without a bounds check.
    benchmark::DoNotOptimize(calibrate_encoder(a[i++ & 255], pairs, table.data()));
  }
}
BENCHMARK(BM_CalibrateEncoder)->Arg(100)->Arg(255)->Arg(1000);

void BM_InvertEncoder(benchmark::State& state) {
  const int pairs = static_cast<int>(state.range(0));
  const std::vector<float> table = encoder_table(pairs);
  const std::vector<double> a = angles();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(invert_encoder(a[i++ & 255], pairs, table.data()));
  }
}
BENCHMARK(BM_InvertEncoder)->Arg(100)->Arg(1000);

// Zero-initialised once; the assignments rewrite the same values on each call, and the returned
// pointer stays valid for the whole run. Only the listed coefficients of the 24 are non-zero.
const float* geometric_model() {
  static float k[24] = {};
  k[2] = 0.035f;
  k[3] = 1.2e-5f;
  k[4] = 0.012f;
  k[5] = -0.021f;
  k[6] = 1.9e-5f;
  k[15] = 0.0006f;
  k[16] = -0.0004f;
  k[17] = 0.0005f;
  k[18] = 0.0007f;
  k[19] = 40.0f;
  k[20] = 35.0f;
  k[23] = -8e-6f;
  return k;
}

void BM_CalibrationProcedure(benchmark::State& state) {
  const float* k = geometric_model();
  const std::vector<double> a = angles();
  size_t i = 0;
  for (auto _ : state) {
    // The procedure corrects d, h and v in place, so they are reset on each iteration; v takes a
    // different angle, 77 steps on, and halves it to keep elevation within 135 degrees.
    float d = 5000.0f;
    double h = a[i & 255] * kDeg;
    double v = a[(i + 77) & 255] * 0.5 * kDeg;
    ++i;
    CalibrationProcedure(&d, &h, &v, k);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_CalibrationProcedure);

void BM_InvertCalibrationProcedure(benchmark::State& state) {
  const float* k = geometric_model();
  const std::vector<double> a = angles();
  size_t i = 0;
  for (auto _ : state) {
    // The inverse takes the distance as a double, unlike the forward procedure's float.
    double d = 5000.0;
    double h = a[i & 255] * kDeg;
    double v = a[(i + 77) & 255] * 0.5 * kDeg;
    ++i;
    benchmark::DoNotOptimize(InvertCalibrationProcedure(&d, &h, &v, k));
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(h);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_InvertCalibrationProcedure);

void BM_CalcSpline(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<float> x, y;
  // n + 1 knots from -2 to 2 give n intervals, and the coefficient buffer holds four values per
  // interval.
  for (int i = 0; i <= n; ++i) {
    x.push_back(-2.0f + 4.0f * i / n);
    y.push_back(static_cast<float>(std::sin(x.back())));
  }
  std::vector<double> coef(4 * n);
  CubicSplines(x.data(), y.data(), n, coef.data());
  x.insert(x.end(), {-1.0f, 1.0f, 2.0f});
  std::vector<float> values;
  // Query points over [-2, 2), visited in the same scattered order as the angles.
  for (int i = 0; i < 256; ++i) values.push_back(-2.0f + 4.0f * ((i * 97) % 256) / 256.0f);
  size_t i = 0;
  bool out = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(CalcSpline(true, x.data(), coef.data(), n, values[i++ & 255], &out));
  }
}
BENCHMARK(BM_CalcSpline)->Arg(10)->Arg(100);

}  // namespace
