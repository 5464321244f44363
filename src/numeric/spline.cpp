/*
 * Builds natural cubic splines from float knots at load time and evaluates them for each sample.
 * CubicSplines fills a tridiagonal system in the row layout that tridiag() reads, solves it for
 * the second-derivative halves, and turns these into four coefficients per interval. CalcSpline
 * finds the interval by binary search and evaluates it with PolyCalc. Its knot array must carry
 * three extra values after the n+1 abscissae.
 */
#include "numeric/spline.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "numeric/polynomial.h"

namespace kav::numeric {
namespace {

constexpr int kRowWidth = 4;
constexpr int kCoefficients = 4;
constexpr double kNegligibleMultiplier = 1e-20;

double& cell(double* rows, int row, TridiagColumn column) {
  return rows[kRowWidth * static_cast<std::ptrdiff_t>(row) + column];
}

// The four coefficients of interval i.
double* interval_coefficients(double* coef, int i) { return coef + kCoefficients * static_cast<std::ptrdiff_t>(i); }
const double* interval_coefficients(const double* coef, int i) {
  return coef + kCoefficients * static_cast<std::ptrdiff_t>(i);
}

// Largest interval i in [0, n-1] with x[i] <= value, for x[0] <= value <= x[n]: the first interval
// with x[i] <= value < x[i+1], and the last one for value == x[n].
int interval_of(const float* x, int n, double value) {
  int lo = 0;
  int hi = n - 1;
  while (lo < hi) {
    // Rounding mid up keeps the loop from stalling. With lo = 2 and hi = 3, mid is 3, so lo = mid
    // still makes progress.
    const int mid = lo + (hi - lo + 1) / 2;
    if (x[mid] <= value) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

// This reads y[0..n-1] and never x, so each interval is constant at its left knot value.
void write_flat(const float* y, int n, double* coef) {
  for (int i = 0; i < n; ++i) {
    double* c = interval_coefficients(coef, i);
    c[0] = y[i];
    c[1] = c[2] = c[3] = 0.0;
  }
}

}  // namespace

void tridiag(double* rows, int n, double* x) {
  if (n <= 0) return;
  for (int i = 2; i <= n; ++i) {
    // Subtracting m times the previous row zeroes this row's sub-diagonal entry, so the stored m
    // is no longer a matrix entry.
    const double m = cell(rows, i, kTridiagSub) / cell(rows, i - 1, kTridiagDiagonal);
    if (std::fabs(m) <= kNegligibleMultiplier) {
      cell(rows, i, kTridiagSub) = 0.0;
      continue;
    }
    cell(rows, i, kTridiagSub) = m;
    cell(rows, i, kTridiagDiagonal) -= m * cell(rows, i - 1, kTridiagSuper);
    cell(rows, i, kTridiagRhs) -= m * cell(rows, i - 1, kTridiagRhs);
  }
  x[n] = cell(rows, n, kTridiagRhs) / cell(rows, n, kTridiagDiagonal);
  for (int i = n - 1; i >= 1; --i) {
    x[i] = (cell(rows, i, kTridiagRhs) - x[i + 1] * cell(rows, i, kTridiagSuper)) / cell(rows, i, kTridiagDiagonal);
  }
}

bool spline_knots_valid(const float* x, int n) {
  if (n < 0 || x == nullptr) return false;
  for (int i = 0; i <= n; ++i) {
    if (!std::isfinite(x[i])) return false;
    if (i > 0 && !(x[i] > x[i - 1])) return false;
  }
  return true;
}

void CubicSplines(const float* x, const float* y, int n, double* coef) {
  if (n <= 0) return;
  if (!spline_knots_valid(x, n)) {
    write_flat(y, n, coef);
    return;
  }
  std::vector<double> h(n);
  for (int i = 0; i < n; ++i) h[i] = static_cast<double>(x[i + 1]) - x[i];

  // Second-derivative halves c[i] of the interior knots; the natural ends keep c[0] = c[n] = 0.
  std::vector<double> c(n + 1, 0.0);
  // A single interval has no interior knot: c stays zero, and the spline is the straight line
  // through its two knots.
  if (n > 1) {
    std::vector<double> rows(kRowWidth * static_cast<size_t>(n), 0.0);
    for (int i = 1; i < n; ++i) {
      double* row = rows.data();
      cell(row, i, kTridiagSub) = h[i - 1];
      cell(row, i, kTridiagDiagonal) = 2.0 * (h[i - 1] + h[i]);
      cell(row, i, kTridiagSuper) = h[i];
      // Example: for knots 0, 1, 2 with y values 0, 1, 0, row 1 has diagonal 4 and right-hand side
      // -6, so c[1] = -1.5. Interval 0 then gets b = 1.5, c = 0 and d = -0.5, which gives 1 at t =
      // 1.
      cell(row, i, kTridiagRhs) =
          3.0 * ((static_cast<double>(y[i + 1]) - y[i]) / h[i] - (static_cast<double>(y[i]) - y[i - 1]) / h[i - 1]);
    }
    // Rows 1..n-1 fill c[1..n-1], while c[0] and c[n] keep their natural-end zeros.
    tridiag(rows.data(), n - 1, c.data());
  }

  for (int i = 0; i < n; ++i) {
    double* s = interval_coefficients(coef, i);
    const double slope = (static_cast<double>(y[i + 1]) - y[i]) / h[i];
    s[0] = y[i];
    // The slope from the interval's own end values (rather than summed along from the first
    // interval) makes every cubic meet both of its knots to rounding.
    s[1] = slope - h[i] * (c[i + 1] + 2.0 * c[i]) / 3.0;
    s[2] = c[i];
    s[3] = (c[i + 1] - c[i]) / (3.0 * h[i]);
  }
}

float CalcSpline(bool enable, const float* knots, const double* coef, int n, float value, bool* outOfRange) {
  bool out = false;
  float result = value;
  if (enable && n >= 1 && knots != nullptr && coef != nullptr) {
    // The three trailing values are read by index: n+1 is the lowest valid output, n+2 the
    // highest, and n+3 the divisor.
    const double lowest = knots[n + 1];
    const double highest = knots[n + 2];
    const float divisor = knots[n + 3];
    // A NaN value fails both comparisons and takes the out-of-range branch.
    if (value >= knots[0] && value <= knots[n]) {
      const int i = interval_of(knots, n, value);
      const double y = PolyCalc(static_cast<double>(value) - knots[i], interval_coefficients(coef, i), 3);
      // The negated range test also marks a NaN result as out of range.
      out = !(y >= lowest && y <= highest);
      result = static_cast<float>(y);
    } else {
      out = true;
      if (divisor != 0.0f) result = value / divisor;
    }
  }
  // The flag is written on every path when asked for, so a call with the spline disabled reports
  // false.
  if (outOfRange != nullptr) *outOfRange = out;
  return result;
}

}  // namespace kav::numeric
