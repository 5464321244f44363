#pragma once
// Polynomial evaluation shared by the spline corrections.

namespace kav::numeric {

// c[0] + c[1]*x + ... + c[n]*x^n by Horner's scheme; 0 when n < 0.
double PolyCalc(double x, const double* c, int n);

}  // namespace kav::numeric
