#pragma once
// Natural cubic splines: the calibration curves of the two level (tilt) channels.
//
// A spline of n intervals has n+1 knots x[0..n] and n sets of four doubles (a, b, c, d); on interval
// i it is a + b t + c t^2 + d t^3 with t = x - x[i]. The knot array of a level table holds the n+1
// abscissae followed by three values: the lowest valid output, the highest valid output and the
// divisor applied to inputs outside the knots.

namespace kav::numeric {

// Offsets of the one row layout that tridiag() reads: four doubles per row.
enum TridiagColumn { kTridiagDiagonal = 0, kTridiagSuper = 1, kTridiagRhs = 2, kTridiagSub = 3 };

// Solves the tridiagonal system held in rows 1..n of `rows` (four doubles each, row 0 unused) into
// x[1..n]; x[0] is not touched. Elimination without pivoting (meant for diagonally dominant
// systems); a multiplier of magnitude at most 1e-20 leaves its row alone. The rows are overwritten:
// each sub-diagonal ends up holding its multiplier (0 where the row was left alone). Nothing for n<=0.
void tridiag(double* rows, int n, double* x);

// True when the n+1 abscissae are finite and strictly ascending, which a spline needs.
bool spline_knots_valid(const float* x, int n);

// Natural cubic spline through (x[0], y[0]) ... (x[n], y[n]); writes n sets of (a, b, c, d) into
// coef. Nothing happens for n <= 0. Knots that are not strictly ascending (or not finite) have no
// spline: every interval then holds its left knot value (b = c = d = 0), so that no NaN reaches
// the readings; spline_knots_valid() tells the loader about such a table. Builds at load time and
// allocates its working arrays.
void CubicSplines(const float* x, const float* y, int n, double* coef);

// Evaluates the spline of n intervals at `value`. Disabled, or no intervals: `value` unchanged and
// not out of range. Inside [x0, xn] (xn itself belongs to the last interval): the spline's value,
// out of range when it lies outside the table's valid outputs or is not a number. Outside the knots
// (and for NaN): out of range, `value` over the table's divisor (undivided when the divisor is 0).
// Never allocates: it runs once per sample.
float CalcSpline(bool enable, const float* knots, const double* coef, int n, float value, bool* outOfRange);

}  // namespace kav::numeric
