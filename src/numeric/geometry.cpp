#include "numeric/geometry.h"

#include <algorithm>
#include <cmath>

namespace kav::numeric {
namespace {

// The elevation at which the distance term changes sign: slightly above pi/2, as the tracker has
// always used it (cos v is ~1e-14 there, so the two sides meet).
constexpr double kHalfPi = 1.570796326795;

// An eccentricity term over its scale. A zero scale means the file carries no eccentricity model:
// the term is then absent instead of turning every angle into NaN.
double scaled(float term, float scale) { return scale != 0.0f ? static_cast<double>(term) / scale : 0.0; }

// What the model subtracts from the raw elevation.
double elevation_error(double v, double d, const float* K) {
  return (1.0 - std::cos(2.0 * v)) * scaled(K[17], K[20]) + std::sin(2.0 * v) * scaled(K[18], K[20]) +
         (K[2] * std::sin(v) - K[5]) / d + K[23];
}

// The part of the azimuth error that depends on the azimuth itself (encoder eccentricity).
double azimuth_eccentricity(double h, const float* K) {
  return std::sin(2.0 * h) * scaled(K[16], K[19]) - (1.0 - std::cos(2.0 * h)) * scaled(K[15], K[19]);
}

// The part of the azimuth error that depends on elevation and distance (offsets, beam deviation,
// squareness).
double azimuth_axis_error(double v, double d, const float* K) {
  const double cos_v = std::cos(v);
  return K[4] / (d * cos_v) + K[6] / cos_v - K[3] * std::tan(v);
}

// What the model subtracts from the raw azimuth.
double azimuth_error(double h, double v, double d, const float* K) {
  return azimuth_eccentricity(h, K) + azimuth_axis_error(v, d, K);
}

// What the model adds to the raw distance: K2 |cos v| over the elevation range the tracker uses.
double distance_error(double v, const float* K) {
  const double term = K[2] * std::cos(v);
  return v <= kHalfPi ? term : -term;
}

bool settled(double step, double value, double relative) {
  return std::fabs(step) <= relative * std::max(1.0, std::fabs(value));
}

}  // namespace

void CalibrationProcedure(double* distance, double* h, double* v, const float* K) {
  const double d0 = *distance;
  const double h0 = *h;
  const double v0 = *v;
  const double v1 = v0 - elevation_error(v0, d0, K);
  const double h1 = h0 - azimuth_error(h0, v0, d0, K);
  const double d1 = d0 + distance_error(v0, K);
  *v = v1;
  *h = h1;
  *distance = d1;
}

void CalibrationProcedure(float* distance, double* h, double* v, const float* K) {
  double d = *distance;
  CalibrationProcedure(&d, h, v, K);
  *distance = static_cast<float>(d);
}

bool InvertCalibrationProcedure(double* distance, double* h, double* v, const float* K) {
  const double d_target = *distance;
  const double h_target = *h;
  const double v_target = *v;
  if (!std::isfinite(d_target) || !std::isfinite(h_target) || !std::isfinite(v_target)) return false;

  // Fixed-point iterations: every error term changes by a small fraction of a change in the raw
  // values (a few 1e-3 at worst for sub-millimetre offsets at 100 mm), so each step gains about
  // three digits. Elevation and distance depend on each other only, the azimuth on all three.
  constexpr int kMaxIterations = 64;
  constexpr double kAngleStep = 1e-14;  // relative; a few units of the last place
  constexpr double kDistanceStep = 1e-13;

  double v_raw = v_target;
  double d_raw = d_target;
  bool v_settled = false;
  for (int k = 0; k < kMaxIterations && !v_settled; ++k) {
    const double v_next = v_target + elevation_error(v_raw, d_raw, K);
    const double d_next = d_target - distance_error(v_next, K);
    v_settled = settled(v_next - v_raw, v_next, kAngleStep) && settled(d_next - d_raw, d_next, kDistanceStep);
    v_raw = v_next;
    d_raw = d_next;
  }

  const double axis_error = azimuth_axis_error(v_raw, d_raw, K);
  double h_raw = h_target + axis_error;
  bool h_settled = false;
  for (int k = 0; k < kMaxIterations && !h_settled; ++k) {
    const double h_next = h_target + azimuth_error(h_raw, v_raw, d_raw, K);
    h_settled = settled(h_next - h_raw, h_next, kAngleStep);
    h_raw = h_next;
  }

  *v = v_raw;
  *h = h_raw;
  *distance = d_raw;
  return v_settled && h_settled;
}

}  // namespace kav::numeric
