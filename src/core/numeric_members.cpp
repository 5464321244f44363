// The numerical helpers of the tracker object delegate to the shared free functions.

#include "kavtracker/tracker2.h"
#include "numeric/encoder.h"
#include "numeric/geometry.h"
#include "numeric/polynomial.h"
#include "numeric/spline.h"

// Each member here passes its arguments unchanged to the free function of the same name in
// kav::numeric and reads no member data. Results therefore do not depend on the object's state and
// are available before initialisation.
float CTracker2::calibrate_encoder(double angle, int n, float* table) {
  return kav::numeric::calibrate_encoder(angle, n, table);
}

void CTracker2::CalibrationProcedure(float* distance, double* h, double* v, float* params) {
  kav::numeric::CalibrationProcedure(distance, h, v, params);
}

void CTracker2::CubicSplines(float* x, float* y, int n, double* coef) { kav::numeric::CubicSplines(x, y, n, coef); }

float CTracker2::CalcSpline(bool enable, float* knots, double* coef, int n, float value, bool* outOfRange) {
  return kav::numeric::CalcSpline(enable, knots, coef, n, value, outOfRange);
}

void CTracker2::tridiag(double* rows, int n, double* x) { kav::numeric::tridiag(rows, n, x); }

double CTracker2::PolyCalc(double x, double* c, int n) { return kav::numeric::PolyCalc(x, c, n); }
