#include "numeric/encoder.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>

namespace kav::numeric {
namespace {

constexpr double kSecondsPerDegree = 3600.0;
constexpr double kDegreesPerSecond = 0.0002777777777777778;

double table_angle(const float* table, int i) { return table[2 * static_cast<std::ptrdiff_t>(i)]; }
double table_error(const float* table, int i) { return table[2 * static_cast<std::ptrdiff_t>(i) + 1]; }

// Index of the first pair whose angle is >= angle; the caller guarantees angle <= the last angle,
// so the result is a valid pair. A plain int index: tables may hold any number of pairs.
int first_pair_at_or_above(double angle, int n, const float* table) {
  int lo = 0;
  int hi = n - 1;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (table_angle(table, mid) >= angle) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

bool has_table(int n, const float* table) { return n > 0 && table != nullptr; }

// Within the table's span (NaN is never within it).
bool within_table(double angle, int n, const float* table) {
  return angle >= table_angle(table, 0) && angle <= table_angle(table, n - 1);
}

}  // namespace

double calibrate_encoder_precise(double angle, int n, const float* table) {
  if (!has_table(n, table) || !within_table(angle, n, table)) return angle;
  const double seconds = angle * kSecondsPerDegree;
  const int i = first_pair_at_or_above(angle, n, table);
  const double x1 = table_angle(table, i);
  const double e1 = table_error(table, i);
  if (x1 == angle) return (seconds - e1) * kDegreesPerSecond;
  // angle > first angle and i is the first pair at or above it, so i >= 1 and x0 < angle < x1.
  const double x0 = table_angle(table, i - 1);
  const double e0 = table_error(table, i - 1);
  return (seconds - e0 - (e1 - e0) / (x1 - x0) * (angle - x0)) / kSecondsPerDegree;
}

float calibrate_encoder(double angle, int n, const float* table) {
  return static_cast<float>(calibrate_encoder_precise(angle, n, table));
}

double invert_encoder(double corrected, int n, const float* table) {
  if (!has_table(n, table) || !std::isfinite(corrected)) return corrected;
  double best = corrected;
  double best_residual = HUGE_VAL;
  const auto keep_if_closer = [&](double raw, double reading) {
    const double residual = std::fabs(reading - corrected);
    if (residual < best_residual) {
      best_residual = residual;
      best = raw;
    }
  };

  // raw = corrected + error(raw)/3600 is a strong contraction: the error changes by a few
  // arc-seconds per table step, a small fraction of the angle step.
  constexpr int kMaxIterations = 64;
  constexpr double kStep = 1e-12;  // degrees; far below the 1e-9 degree the model is inverted to
  double raw = corrected;
  for (int k = 0; k < kMaxIterations; ++k) {
    const double reading = calibrate_encoder_precise(raw, n, table);
    keep_if_closer(raw, reading);
    const double next = raw + (corrected - reading);
    if (std::fabs(next - raw) <= kStep) break;
    raw = next;
  }

  // The one place it cannot settle: a table whose end error is not zero leaves a step between the
  // last corrected angle and the uncorrected ones beyond it, and angles inside that step have no
  // raw angle. The closest readings are then at the two sides of the step.
  constexpr double kSettled = 1e-10;
  if (best_residual > kSettled) {
    for (const double end : {table_angle(table, 0), table_angle(table, n - 1)}) {
      for (const double side : {end, std::nextafter(end, -HUGE_VAL), std::nextafter(end, HUGE_VAL)}) {
        keep_if_closer(side, calibrate_encoder_precise(side, n, table));
      }
    }
  }
  return best;
}

}  // namespace kav::numeric
